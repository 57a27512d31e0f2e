#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class IPropertiesOwner;
class QPushButton;

// The choices of the PDF driver configuration dialog, without widgets. Program preference 8336 names the PDF
// output: 0 none, 1 to 3 one of the three PDF printer drivers, 4 a printer chosen in the preferences. The
// three drivers are outside programs with no counterpart here, so they are never installed and their
// buttons are not offered; the program's own PDF output is chosen as "another printer" (4).
class CConfigPDFExportModel {
public:
    static constexpr int kTemplateId = 361;
    // The dialog's buttons.
    static constexpr int IdCutePdf = 2012, IdPdf995 = 2016, IdPdfCreator = 2017, IdPreferences = 2129;
    static constexpr int32_t kPreferenceDriver = 8336;
    static constexpr int32_t kDriverNone = 0, kDriverOther = 4;
    // The preferences dialog's page of the PDF output ("ZUD-PDF").
    static constexpr int32_t kPreferencesPage = 50049;
    // Whether each driver 1..3 is installed.
    using Installed = std::array<bool, 3>;

    explicit CConfigPDFExportModel(Installed installed = {}) : m_installed(installed) {}

    // Whether the preference names an output that can print: another printer always, a driver only when it
    // is installed.
    static bool IsUsable(int32_t driver, const Installed& installed);
    // The driver a button chooses (1..3); 0 for the preferences button and unknown ids.
    static int32_t DriverOf(int button);
    // A driver button is offered only for an installed driver; the preferences button always.
    bool IsEnabled(int button) const;
    // "Use CutePDF", "Use PDF995", "Use PDFCreator" (with " (not available)" when not installed), and
    // "Open preferences for more options...".
    std::string GetButtonText(int button) const;

    // What a press does: the preference value to store (-1: none) and whether the preferences dialog opens
    // at its PDF page. A driver that is not installed stores nothing.
    struct SResult {
        int32_t driver = -1;
        bool openPreferences = false;
    };
    SResult Press(int button) const;

private:
    Installed m_installed;
};

// "PDF driver configuration..." (template 361): a prompt and four buttons, each of which closes the dialog
// after doing its part of the model on the program's settings. Esc closes it with nothing changed.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the prompt as
// its text and the four button texts; an answer of button 1 presses the button whose text is the answer's
// text, anything else closes the dialog with Esc.
class CConfigPDFExportDlg : public QDialog {
    Q_OBJECT
public:
    CConfigPDFExportDlg(IPropertiesOwner& settings, CConfigPDFExportModel::Installed installed,
                        QWidget* parent = nullptr);
    ~CConfigPDFExportDlg() override;

    const CConfigPDFExportModel& GetModel() const { return m_model; }
    QPushButton* GetButton(int id) const;
    // Runs the dialog through the user-interface thread; 1 when a button closed it, 2 for Esc.
    int DoModal();
    // A button's press: the preference stored or the preferences dialog shown, then the dialog closes.
    void OnButton(int id);

private:
    IPropertiesOwner& m_settings;
    CConfigPDFExportModel m_model;
    std::array<QPushButton*, 4> m_buttons{};
};
