/*
 * Lets the user, or a scripted answerer standing in for one, pick a printer by name.
 * AskPdfPrinterName builds the dialog, DoModal runs it and leaves the choice in m_printerName, and
 * the name is handed on only after OK.
 */
#include "ui/dialogs/SelectPDFPrinterDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/UiRequests.h"

namespace {

constexpr const char* kCaption = "PDF Printer";
constexpr const char* kPrompt = "Please select printer for use with \"Save as PDF\" option";

} // namespace

CSelectPDFPrinterDlg::CSelectPDFPrinterDlg(std::vector<std::string> printers, QWidget* parent)
    : QDialog(parent), m_printers(std::move(printers)) {
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(kPrompt), this));
    m_combo = new QComboBox(this);
    m_combo->setObjectName("2036");
    // Reads the member because the parameter has been moved from by now.
    for (const std::string& name : m_printers)
        m_combo->addItem(QString::fromStdString(name));
    layout->addWidget(m_combo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool CSelectPDFPrinterDlg::DoModal() {
    // Both ways of asking return 1 for OK and 2 for Cancel, matching the order of the buttons in
    // the question. m_printerName is filled after Cancel too, so the result must be checked before
    // the name is used.
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.text = kPrompt;
            question.filters = m_printers;
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            m_printerName = answer.text;
            return answer.button;
        }
        const int shown = exec() == QDialog::Accepted ? 1 : 2;
        m_printerName = m_combo->currentText().toStdString();
        return shown;
    });
    return result == 1;
}

// Leaves name unchanged when it returns false. An empty printer list ends that way even on OK, as
// the combo box then has no text.
bool AskPdfPrinterName(std::vector<std::string> printers, std::string& name, QWidget* parent) {
    CSelectPDFPrinterDlg dialog(std::move(printers), parent);
    if (!dialog.DoModal() || dialog.GetPrinterName().empty())
        return false;
    name = dialog.GetPrinterName();
    return true;
}
