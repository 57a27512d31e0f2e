/*
 * Paints a strip of colour swatches beside a list and turns clicks on it into row numbers.
 * Painting and hit testing both use the scroll bar's value as the first row, the list's row height
 * and RowOffset, and they must keep doing so alike or a click would hit another row than the one
 * drawn there. Until a list with a model is set, only the frame is painted and RowAt gives -1.
 */
#include "ui/instruments/VoiceColorsStatic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "ui/instruments/InstrumentTemplatesModel.h"
#include "ui/instruments/QLColorDlg.h"
#include "ui/instruments/VoiceColorsListBox.h"

CVoiceColorsStatic::CVoiceColorsStatic(QWidget* parent) : QFrame(parent) {
    setObjectName(QString::number(kControlId));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

int CVoiceColorsStatic::RowOffset() const {
    if (m_list == nullptr || window() == nullptr)
        return 0;
    // The window is the common reference for the two widgets: a viewport at y 42 and a strip at y
    // 40 give an offset of 2.
    return m_list->viewport()->mapTo(window(), QPoint(0, 0)).y() - mapTo(window(), QPoint(0, 0)).y();
}

int CVoiceColorsStatic::RowAt(int y) const {
    if (m_list == nullptr || m_list->GetModel() == nullptr)
        return -1;
    const int offset = RowOffset();
    return VoiceColorsGeometry::StripRowAt(y - offset, std::max(0, m_list->verticalScrollBar()->value()),
                                           m_list->GetRowHeight(), m_list->GetModel()->GetRowCount(),
                                           height() - offset);
}

void CVoiceColorsStatic::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (m_list != nullptr && m_list->GetModel() != nullptr) {
        const CInstrumentTemplatesModel& model = *m_list->GetModel();
        const int top = std::max(0, m_list->verticalScrollBar()->value());
        // Swatches stand level with the list's rows, whose first one starts below the list's frame.
        const int offset = RowOffset();
        painter.translate(0, offset);
        for (int k = 0; top + k < model.GetRowCount(); ++k) {
            const SVoiceColorsRect swatch =
                VoiceColorsGeometry::SwatchRect(k, m_list->GetRowHeight(), width(), height() - offset);
            if (swatch.Width() <= 0)
                break;
            painter.fillRect(QRect(swatch.left, swatch.top, swatch.Width(), swatch.Height()),
                             CQLColorDlg::ToQColor(model.GetRowColour(top + k)));
        }
    }
    // The painter must end before QFrame::paintEvent opens its own on this widget. Drawing the
    // frame last also keeps the swatches from covering it.
    painter.end();
    QFrame::paintEvent(event); // the sunken edge
}

void CVoiceColorsStatic::mousePressEvent(QMouseEvent* event) {
    // A click beside the rows is reported as well, with -1, so the receiver must expect it; a
    // double click is reported only on a row.
    if (event->button() == Qt::LeftButton)
        emit rowClicked(RowAt(int(event->position().y())));
}

void CVoiceColorsStatic::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        if (const int row = RowAt(int(event->position().y())); row >= 0)
            emit rowDoubleClicked(row);
}
