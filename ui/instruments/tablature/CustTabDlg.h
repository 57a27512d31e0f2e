#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "score/instruments/TabTemplate.h"
#include "ui/dialogs/TemplateNameDlgs.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

// What the custom tablature dialog shows and does, without a window: the tuning being edited, which string
// rows are shown, and the name of the stored template the tuning equals.
class CCustTabDlgModel {
public:
    static constexpr int kMaxStrings = tagTabTuning::kMaxStrings;

    explicit CCustTabDlgModel(const tagTabTuning& tuning = {});

    const tagTabTuning& GetTuning() const { return m_tuning; }
    void SetTuning(const tagTabTuning& tuning);

    // The pitch lists name keys 127 down to 0: line k of a list is key 127 - k.
    static int LineOfPitch(int32_t pitch);
    static int32_t PitchOfLine(int line);
    // The note names the pitch lists hold, line 0 first ("G-10" .. "C-0").
    static const std::vector<std::string>& PitchNames();

    // The string count typed or spun; false (nothing changes) outside 1..20.
    bool SetCount(int32_t count);
    // The pitch of string 1..20; false for a string or pitch out of range. Strings beyond the count keep
    // their pitch, so raising the count again shows them as they were.
    bool SetPitch(int string, int32_t pitch);
    bool IsRowShown(int string) const { return string >= 1 && string <= m_tuning.count; }

    // The templates read from the program's and the user's files.
    void LoadTemplates();
    const CTabTemplateMap& GetTemplates() const { return m_templates; }
    CTabTemplateMap& GetTemplates() { return m_templates; }
    // The display name of the first template equal to the tuning, or "".
    const std::string& GetTemplateName() const { return m_templateName; }
    void UpdateTemplateName();

    // Takes a template's count and its pitches; strings beyond them keep theirs.
    void ApplyTemplate(const CTabTemplate& tabTemplate);
    // Stores the tuning as a user template under the display name in a freshly read map and writes the
    // user's file, then reloads the templates. False when the name is refused or the file is not written.
    bool SaveTemplate(const std::string& displayName);

private:
    tagTabTuning m_tuning;
    CTabTemplateMap m_templates;
    std::string m_templateName;
};

// The modal "Custom tabulature" dialog (template 366): the number of strings (edit 2172 with up-down 2173,
// 1 to 20), a pitch list per string (12101 to 12120) with its label (12201 to 12220), the name of the
// stored template the tuning equals (static 1172), and "Load template" (2178) and "Save as template" (2174).
//
// The caller sets the staff's tuning, runs the dialog and, on OK, reads the tuning back:
//     CCustTabDlg dialog(parent);
//     dialog.SetTuning(staffTuning);
//     if (dialog.DoModal()) staffTuning = dialog.GetTuning();
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and lists the
// shown strings' note names as its rows; each of the answer's paths is an action, in order:
// "Number of Strings=<n>", "String <i>=<note name>", or a click on "Load template" or "Save as template"
// (each asks its own name dialog in turn). Its button 1 is OK.
class CCustTabDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 366;
    static constexpr int32_t kCountId = 2172;
    static constexpr int32_t kCountSpinId = 2173;
    static constexpr int32_t kFirstPitchListId = 12101;
    static constexpr int32_t kFirstLabelId = 12201;
    static constexpr int32_t kTemplateNameId = 1172;
    static constexpr int32_t kLoadTemplateId = 2178;
    static constexpr int32_t kSaveTemplateId = 2174;
    // How long after a pitch change the template name is looked up again.
    static constexpr int kPitchTimerMs = 200;

    explicit CCustTabDlg(QWidget* parent = nullptr);
    ~CCustTabDlg() override;

    // The tuning record: set before running; after OK it holds the edited tuning, after Cancel it is as set.
    void SetTuning(const tagTabTuning& tuning);
    const tagTabTuning& GetTuning() const { return m_tuning; }

    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();
    CCustTabDlgModel& GetModel() { return m_model; }

    void OnLoadTemplate();
    void OnSaveTemplate();

    void accept() override;
    void reject() override;

private:
    void OnInitDialog();
    void BuildControls();
    void ShowStringRows();
    void ShowTemplateName();
    void OnCountEdited();
    void OnPitchTimer();
    void Act(const std::string& label, const std::string& value, bool clicked);
    void Commit();

    tagTabTuning m_tuning;
    CCustTabDlgModel m_model;
    QSpinBox* m_count = nullptr;
    std::array<class QComboBox*, tagTabTuning::kMaxStrings> m_pitchLists{};
    std::array<QLabel*, tagTabTuning::kMaxStrings> m_labels{};
    QLabel* m_templateName = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_save = nullptr;
    QTimer* m_pitchTimer = nullptr;
    bool m_initialised = false;
    bool m_showing = false;
};

// "Select template to load" over the tablature templates: every display name in map order, the first
// selected. The caller takes the chosen template from GetTemplates().
class CCustTabLoadTemplateDlg : public CLoadTemplateDlg {
    Q_OBJECT
public:
    explicit CCustTabLoadTemplateDlg(QWidget* parent = nullptr);
    const CTabTemplateMap& GetTemplates() const { return m_templates; }

protected:
    void OnInitDialog() override;

private:
    CTabTemplateMap m_templates;
};

// "Save as template" offering the names of the tablature templates.
class CCustTabSaveTemplateDlg : public CSaveTemplateDlg {
    Q_OBJECT
public:
    explicit CCustTabSaveTemplateDlg(QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
};
