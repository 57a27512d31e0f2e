#pragma once

#include <QDialog>
#include <string>
#include <vector>

class IPropertiesOwner;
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

// Asks for the PDF output by name; on OK preference 8336 becomes 4 ("Other") and 8337 the chosen name.
// False, with the preferences unchanged, when cancelled or when no name was chosen.
bool ChoosePdfPrinter(IPropertiesOwner& preferences, std::vector<std::string> printers,
                      QWidget* parent = nullptr);
// The same over the PDF outputs of this system (CQuillora4App::FillPrinterList).
bool ChoosePdfPrinter(IPropertiesOwner& preferences, QWidget* parent = nullptr);
