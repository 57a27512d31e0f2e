/*
 * Bridges a packed colour with red in its low byte and Qt's colour dialog. The constructor masks
 * and presets the colour; DoModal copies the shared custom colours into the dialog, runs it, and
 * on OK updates m_colour and the shared table. A cancelled run leaves both as they were.
 */
#include "ui/instruments/QLColorDlg.h"

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/instruments/CustomColourTable.h"

CQLColorDlg::CQLColorDlg(uint32_t colour, uint32_t flags, QWidget* parent)
    : QColorDialog(parent), m_colour(colour & 0x00FFFFFF) {
    setObjectName("CQLColorDlg");
    setOptions(QColorDialog::ColorDialogOptions(int(flags)) | QColorDialog::DontUseNativeDialog);
    setCurrentColor(ToQColor(m_colour));
}

// Red is the low byte: 0x00FF8000 gives red 0, green 128 and blue 255.
QColor CQLColorDlg::ToQColor(uint32_t colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

uint32_t CQLColorDlg::FromQColor(const QColor& colour) {
    return uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) | (uint32_t(colour.blue()) << 16);
}

int CQLColorDlg::DoModal() {
    // The picker shows the shared custom colours; an empty slot shows as white.
    const CCustomColourTable& table = CCustomColourTable::Shared();
    for (int slot = 0; slot < CCustomColourTable::kSlots; ++slot) {
        const uint32_t colour = table.Get(slot);
        QColorDialog::setCustomColor(slot, colour == CCustomColourTable::kEmpty ? QColor(Qt::white)
                                                                                : ToQColor(colour));
    }
    SUiQuestion question;
    question.caption = "Color";
    const bool ok = RunModelDialog(
        *this, question,
        [this](const SDialogAction& action) {
            if (action.label != "Color")
                return;
            // A value that QColor cannot parse gives an invalid colour, and the selection then
            // stays as it is.
            const QColor chosen(QString::fromStdString(action.value));
            if (chosen.isValid())
                setCurrentColor(chosen);
        },
        [] {}, [] {});
    if (!ok)
        return 2;
    m_colour = FromQColor(currentColor());
    CCustomColourTable::Shared().Remember(m_colour);
    return 1;
}
