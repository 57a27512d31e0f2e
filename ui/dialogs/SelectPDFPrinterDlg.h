#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;

// The "PDF Printer" dialog: a combo box of the PDF outputs to choose from (the program's own first, then
// every printer), whose text is the chosen name on OK. A scripted answerer (tests) is asked in place of the
// user and names the printer in its text.
class CSelectPDFPrinterDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSelectPDFPrinterDlg(std::vector<std::string> printers, QWidget* parent = nullptr);

    // Shows the dialog modally through the user-interface thread; true on OK.
    bool DoModal();
    const std::string& GetPrinterName() const { return m_printerName; }
    QComboBox* GetComboBox() const { return m_combo; }

private:
    std::vector<std::string> m_printers;
    std::string m_printerName;
    QComboBox* m_combo = nullptr;
};

// Asks for the PDF output by name among the printers; true with the chosen name on OK (the preferences
// dialog then sets 8336 to "Other" and 8337 to the name). False when cancelled or no name was chosen.
bool AskPdfPrinterName(std::vector<std::string> printers, std::string& name, QWidget* parent = nullptr);
