/*
 * Asks for a rotation angle and a clip or expand mode. The setters push values into both the
 * fields and the controls; the way back goes through ReadFields, which stores the pair only once
 * the angle parses. OK reaches it through accept, while a scripted answer reaches it from Run, so
 * both routes validate alike.
 */
#include "ui/image/RotateDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/MessageBox.h"

namespace {

// The answerer sits in a function-local static, created on first use; while it is empty, Run shows
// the real dialog.
CRotateDlg::Answerer& AnswererHook() {
    static CRotateDlg::Answerer answerer;
    return answerer;
}

} // namespace

CRotateDlg::CRotateDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Rotate");
    auto* layout = new QHBoxLayout(this);
    auto* fields = new QVBoxLayout;
    fields->addWidget(new QLabel("Angle in degrees", this));
    m_angleEdit = new QLineEdit(this);
    m_angleEdit->setObjectName("angle");
    fields->addWidget(m_angleEdit);
    auto* modeBox = new QGroupBox("Mode", this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    m_modes = new QButtonGroup(this);
    auto* clip = new QRadioButton("&Clip image", modeBox);
    auto* expand = new QRadioButton("E&xpand image", modeBox);
    m_modes->addButton(clip, 0);
    m_modes->addButton(expand, 1);
    modeLayout->addWidget(clip);
    modeLayout->addWidget(expand);
    fields->addWidget(modeBox);
    layout->addLayout(fields);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRotateDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 0, Qt::AlignTop);
    SetAngle(m_angle);
    SetMode(m_mode);
}

void CRotateDlg::SetAngle(double angle) {
    m_angle = angle;
    m_angleEdit->setText(QString::number(angle, 'g', 10));
}

// A mode without a button, such as 5, changes m_mode but leaves the checked button alone.
void CRotateDlg::SetMode(int mode) {
    m_mode = mode;
    if (QAbstractButton* button = m_modes->button(mode))
        button->setChecked(true);
}

void CRotateDlg::SetAngleText(const QString& text) {
    m_angleEdit->setText(text);
}

bool CRotateDlg::ReadFields() {
    bool ok = false;
    const double angle = m_angleEdit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(angle)) {
        MessageBoxText("Please enter a number.", "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        m_angleEdit->setFocus();
        m_angleEdit->selectAll();
        return false;
    }
    m_angle = angle;
    m_mode = m_modes->checkedId();
    return true;
}

void CRotateDlg::accept() {
    if (ReadFields())
        QDialog::accept();
}

void CRotateDlg::SetAnswerer(Answerer answerer) {
    AnswererHook() = std::move(answerer);
}

int CRotateDlg::Run() {
    if (AnswererHook()) {
        const int result = AnswererHook()(*this);
        // A scripted answer does not pass through accept, so an Accepted one is checked here;
        // unreadable text turns it into Rejected.
        return result == QDialog::Accepted && !ReadFields() ? int(QDialog::Rejected) : result;
    }
    return exec();
}
