/*
 * Asks for a name in a single edit, filled by typing or by a scripted "Name" action, and copies
 * the text to m_name only when DoModal ends with OK, so that after Cancel GetName still returns
 * its earlier value.
 */
#include "ui/instruments/TextStylesNewDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

CTextStylesNewDlg::CTextStylesNewDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kCaption);
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("&Name of the new text style:", this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kNameId));
    m_edit->setMinimumWidth(DialogUnitsToPixels(*this, 160));
    // The buddy lets the label's mnemonic, Alt+N, move the focus to the edit.
    label->setBuddy(m_edit);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(CreateOkCancelButtons(*this));
}

bool CTextStylesNewDlg::DoModal() {
    SUiQuestion question;
    question.caption = kCaption;
    const bool ok = RunModelDialog(
        *this, question,
        [this](const SDialogAction& action) {
            if (action.label == "Name")
                m_edit->setText(QString::fromStdString(action.value));
        },
        [] {}, [] {});
    // Both ways end with the edit holding what was typed.
    if (ok)
        m_name = m_edit->text().toStdString();
    return ok;
}
