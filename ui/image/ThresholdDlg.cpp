/*
 * Lets the user pick a threshold level and end with OK, Cancel or Preview. The fields hold the
 * values between runs: ShowFields copies them to the controls, and ReadFields copies the controls
 * back on OK and Preview, so Cancel leaves them as they were. Run shows the dialog or hands it to
 * the installed answerer. ConfirmThresholdLevel wraps one such run for a single level.
 */
#include "ui/image/ThresholdDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// An empty function means that no answerer is installed, and Run then shows the dialog.
CThresholdDlg::Answerer& AnswererHook() {
    static CThresholdDlg::Answerer answerer;
    return answerer;
}

} // namespace

CThresholdDlg::CThresholdDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Thresholding");
    auto* layout = new QHBoxLayout(this);
    auto* fields = new QVBoxLayout;
    m_note =
        new QLabel("This image was scanned and saved as a gray image and need to be converted to black and "
                   "white.",
                   this);
    m_note->setObjectName("note");
    m_note->setWordWrap(true);
    fields->addWidget(m_note);
    fields->addWidget(new QLabel("Please select threshold level:", this));
    auto* sliderRow = new QGridLayout;
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName("level");
    m_slider->setRange(0, 255);
    m_slider->setMinimumWidth(220);
    sliderRow->addWidget(m_slider, 0, 0, 1, 3);
    sliderRow->addWidget(new QLabel("Darkest", this), 1, 0, Qt::AlignLeft);
    m_percent = new QLabel(this);
    m_percent->setObjectName("percent");
    sliderRow->addWidget(m_percent, 1, 1, Qt::AlignHCenter);
    sliderRow->addWidget(new QLabel("Lightest", this), 1, 2, Qt::AlignRight);
    fields->addLayout(sliderRow);
    m_applyAllBox = new QCheckBox("Apply to all pages", this);
    m_applyAllBox->setObjectName("applyAll");
    fields->addWidget(m_applyAllBox);
    fields->addStretch(1);
    layout->addLayout(fields, 1);

    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    auto* preview = new QPushButton("Preview", this);
    ok->setDefault(true);
    preview->setObjectName("preview");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(preview);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CThresholdDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(preview, &QPushButton::clicked, this, &CThresholdDlg::Preview);
    // The label follows the slider while it is dragged as well as when it is set.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { m_percent->setText(PercentText(value)); });
    ShowFields();
}

QString CThresholdDlg::PercentText(int level) {
    // Whole-number division cuts the fraction off: 128 gives 50, 254 gives 99, and only 255 gives
    // 100.
    return QString::number(level * 100 / 255) + "%";
}

QString CThresholdDlg::GetPercentLabelText() const {
    return m_percent->text();
}

void CThresholdDlg::SetLevel(int level) {
    // Values outside the slider's range are moved to its ends, so 300 becomes 255.
    m_level = std::clamp(level, 0, 255);
    ShowFields();
}

void CThresholdDlg::SetApplyToAll(bool on) {
    m_applyToAll = on ? 1 : 0;
    ShowFields();
}

void CThresholdDlg::ShowFields() {
    m_note->setVisible(m_showNote != 0);
    m_applyAllBox->setVisible(m_showCheckBox != 0);
    m_slider->setValue(m_level);
    m_applyAllBox->setChecked(m_applyToAll != 0);
    // Set directly as well, because the slider sends no valueChanged when the level equals its
    // present value, as with level 0 on a new slider.
    m_percent->setText(PercentText(m_level));
}

void CThresholdDlg::ReadFields() {
    m_level = m_slider->value();
    m_applyToAll = m_applyAllBox->isChecked() ? 1 : 0;
}

void CThresholdDlg::showEvent(QShowEvent* event) {
    // A default QRect has left 0 and right -1, so it passes the first test and isNull is what
    // rejects it; Qt then places the window itself.
    if (m_savedRect.left() != m_savedRect.right() && !m_savedRect.isNull())
        setGeometry(m_savedRect);
    QDialog::showEvent(event);
}

void CThresholdDlg::Preview() {
    ReadFields();
    // Taken before the dialog ends, while the window is still where the user left it.
    m_savedRect = geometry();
    done(kPreview);
}

void CThresholdDlg::accept() {
    // The fields must be current before the base class ends the dialog, since callers read them
    // right after Run returns.
    ReadFields();
    QDialog::accept();
}

void CThresholdDlg::SetAnswerer(Answerer answerer) {
    AnswererHook() = std::move(answerer);
}

int CThresholdDlg::Run() {
    // Overwrites the controls with the fields, so values set on the controls before Run are lost.
    ShowFields();
    if (AnswererHook()) {
        const int result = AnswererHook()(*this);
        // The answerer may only set controls and return a code, without calling accept or Preview,
        // so the fields are read here too.
        if (result == QDialog::Accepted || result == kPreview)
            ReadFields();
        return result;
    }
    return exec();
}

int ConfirmThresholdLevel(int level) {
    CThresholdDlg dialog;
    dialog.SetShowNote(true);
    dialog.SetShowCheckBox(false);
    dialog.SetLevel(level);
    // Preview also reads the slider into the dialog's level, so the result must be checked: level
    // 100 moved to 140 and ended with Preview still returns 100.
    return dialog.Run() == QDialog::Accepted ? dialog.GetLevel() : level;
}
