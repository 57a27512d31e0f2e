#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;
class QWidget;

// A small modal dialog of texts and buttons in which each button ends the dialog with its own id (Esc and
// the close box end it with 2, Cancel). A scripted answerer (tests) is asked in place of the user: it sees
// the caption, the texts, the button labels and the check box, and answers with the id of the button.
class CScanChoiceDlg : public QDialog {
    Q_OBJECT
public:
    struct SButton {
        int id;
        const char* label;
    };

    // Runs the dialog and answers the id of the button that ended it.
    int DoModal();
    bool IsChecked() const;
    // A button that cannot be pressed (the scripted answer of a disabled button is taken as Cancel).
    void SetButtonEnabled(int id, bool enabled);
    QPushButton* GetButton(int id) const;

protected:
    CScanChoiceDlg(QWidget* parent, const char* caption, const std::vector<std::string>& texts,
                   const std::vector<SButton>& buttons, const char* checkText = nullptr);
    void reject() override;

private:
    std::vector<std::string> m_texts;
    std::vector<SButton> m_buttons;
    std::vector<QPushButton*> m_pushButtons;
    QCheckBox* m_check = nullptr;
};

// Advice before the scanner list: "Select Scanner" (1) or Cancel (2), and "Never show this again".
class CSelectScannerDlg : public CScanChoiceDlg {
    Q_OBJECT
public:
    explicit CSelectScannerDlg(QWidget* parent = nullptr);
    bool IsNeverShowChecked() const { return IsChecked(); }
};

// After the Scan dialog: save and recognise (1), open the pages in the image editor (1024), Cancel (2).
class CPostScanDlg : public CScanChoiceDlg {
    Q_OBJECT
public:
    explicit CPostScanDlg(QWidget* parent = nullptr);
};

// After a page of the quick scan: the choices of CPostScanDlg and "Scan Next Page" (1025).
class CPostScanUIDlg : public CScanChoiceDlg {
    Q_OBJECT
public:
    explicit CPostScanUIDlg(QWidget* parent = nullptr);
};

// Select Scanner: the scanner advice first (while setting 214 asks for it; any answer but "Select Scanner"
// ends the command), then grey scanning (setting 216 = 8) and the device list. The result of
// SelectScanSource, or -1 when the advice was cancelled.
int SelectScannerCommand(QWidget* mainWindow);
