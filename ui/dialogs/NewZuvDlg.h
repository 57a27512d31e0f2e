#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/layout/PageTemplate.h"
#include "score/layout/PageTemplateSet.h"
#include "score/structure/SystemTemplates.h"

class CScore;
class IPropertiesOwner;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// What the new-score dialog shows and does, without a window: the system-type list, the six numbers of the
// systems with their ranges, which controls are enabled, the custom type's remembered values (program
// settings 224 to 230), and what OK hands to the new-score code: the settings record, the staff layout, the
// page template and the page-template set.
//
// Two modes: a new score, and a new part of an open score (only the types marked for parts among the first
// eight are offered, and the title and composer are the score's).
class CNewZuvDlgModel {
public:
    // The six numbers of the systems, in the order of their edits.
    enum EValue { Staves, Systems, Measures, StaffSpacing, SystemSpacing, LineSpacing, ValueCount };
    struct SRange {
        int32_t minimum;
        int32_t maximum;
    };
    // Staves are capped at the size of the settings' per-staff tables.
    static constexpr std::array<SRange, ValueCount> kRanges{
        {{1, CNewScoreSettings::kStaffTableSize}, {1, 32}, {1, 16}, {72, 720}, {120, 1200}, {18, 180}}};
    // Program settings: the last type chosen, and the custom type's six numbers in the order of EValue.
    static constexpr int32_t kSettingLastType = 224;
    static constexpr std::array<int32_t, ValueCount> kCustomSettings{225, 226, 230, 227, 228, 229};
    static constexpr int kCustomType = CSystemTemplates::kCustomIndex;
    // New-part mode offers only types among the first eight.
    static constexpr int kPartTypeLimit = 8;
    // The system types, in the order of "SysTempl.dat", each after its five-character code: '+' when the
    // type is offered for a new part, the staff count, 'T' for tablature, 'P' for percussion.
    static constexpr int kTypeCount = CSystemTemplates::kTypeCount;
    static constexpr const auto& kTypeEntries = CSystemTemplates::kTypeNames;

    // The templates are the dialog's own list (read from "SysTempl.dat"); the settings are the program's and
    // may be null (every remembered value is then its default and nothing is stored).
    CNewZuvDlgModel(const CSystemTemplates& templates, IPropertiesOwner* programSettings, bool newScore);

    bool IsNewScore() const { return m_newScore; }
    // New-part mode: the score's title and composer, shown and kept.
    void SetScoreTexts(const std::string& title, const std::string& composer);

    // Opening: the remembered type and numbers, the type list for the mode, the page template and the
    // chosen type's values.
    void Init();

    // The combo's rows and the chosen one.
    const std::vector<std::string>& GetTypeNames() const { return m_typeNames; }
    int GetComboIndex() const { return m_comboIndex; }
    // The system type a combo row stands for: the row itself for a new score; for a new part the k-th type
    // offered for parts among the first eight (0 when there is none).
    int TemplateIndexOf(int comboIndex) const;
    // A type chosen in the combo: the edits are read first (false, with nothing changed, when one holds no
    // whole number), then the type's values are shown; the custom type shows its remembered numbers.
    bool ChooseType(int comboIndex);

    // The six edits' texts as shown or typed, and whether they (with their spins and "Insert Clef Signs
    // Automatically") can be edited: only for the custom type.
    const std::string& GetText(EValue value) const { return m_texts[size_t(value)]; }
    void SetText(EValue value, const std::string& text) { m_texts[size_t(value)] = text; }
    bool AreValuesEnabled() const { return TemplateIndexOf(m_comboIndex) == kCustomType; }
    // A spin button: one up or down within the range; a text that is no number steps from the minimum.
    void Step(EValue value, int32_t delta);

    // OK: reads the edits (false when one holds no whole number; badValue names it), lets the system spacing
    // be at least the staff spacing, completes the custom type's staff layout and stores its numbers, and
    // gives the settings record the template index the chosen row stands for.
    bool Accept(EValue* badValue = nullptr);

    // The texts and flags the dialog exchanges directly, and what OK hands on.
    CNewScoreSettings& GetSettings() { return m_settings; }
    const CNewScoreSettings& GetSettings() const { return m_settings; }
    const TStaffLayout& GetStaffLayout() const { return m_layout; }
    const CPageTemplate& GetPageTemplate() const { return m_pageTemplate; }
    CPageTemplateSet& GetPageTemplateSet() { return m_pageSet; }
    const CPageTemplateSet& GetPageTemplateSet() const { return m_pageSet; }
    const CSystemTemplates& GetTemplates() const { return m_templates; }

private:
    // The staff-layout fill's variant for the page template's paper: 1 for A4, 0 otherwise.
    int PaperVariant() const;
    // Takes a template's values into the settings record, unless it is the custom type and not forced;
    // a custom type only fills the staff layout.
    void ApplyTemplate(int type, bool force);
    void LoadCustomValues();
    // The edits from the settings record, and back (false when a text is not a whole number).
    void ShowValues();
    bool ReadValues(EValue* badValue);
    int32_t& ValueField(EValue value);

    const CSystemTemplates& m_templates;
    IPropertiesOwner* m_programSettings;
    bool m_newScore;
    std::string m_scoreTitle;
    std::string m_scoreComposer;
    CNewScoreSettings m_settings;
    TStaffLayout m_layout;
    CPageTemplate m_pageTemplate;
    CPageTemplateSet m_pageSet;
    // The rows shown, and for each the system type it stands for.
    std::vector<std::string> m_typeNames;
    std::vector<int> m_rowTypes;
    int m_comboIndex = 0;
    std::array<std::string, ValueCount> m_texts;
};

// The modal "New Quillora Document" dialog (template 153) over CNewZuvDlgModel: title, composer and part
// name, the system type, the six numbers of the systems with their spin buttons, "Insert Clef Signs
// Automatically", and the "Page Setup..." and "Tempo..." buttons.
//
// A scripted answerer (tests) is asked in place of the user once the dialog shows its values: the question
// names the caption, the combo's rows as its rows and the chosen row's text as its text. Each of the
// answer's paths is an action, in order: "<label>=<text>" types into the edit of that label ("Title",
// "Composer", "Part Name", "Staves per System", "Number of Systems", "Measures in System", "Staff Spacing",
// "System Spacing", "Line Spacing") or chooses a row ("System Type in Score" or "System Type in Part"); a
// bare label clicks a check box or a button ("Title", "Composer", "Insert Clef Signs Automatically", "Page
// Setup", "Tempo"). Its button 1 is OK.
class CNewZuvDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 153;

    // Reads the system templates from the program folder; the program settings may be null.
    explicit CNewZuvDlg(IPropertiesOwner* programSettings, QWidget* parent = nullptr);
    // The same over a given template list (tests and tools).
    CNewZuvDlg(const CSystemTemplates& templates, IPropertiesOwner* programSettings,
               QWidget* parent = nullptr);
    ~CNewZuvDlg() override;

    // New-score mode; true on OK.
    virtual bool DoModal();
    // New-part mode on the score (its title and composer are shown and kept); true on OK.
    bool DoModalForPart(const CScore* score);

    CNewZuvDlgModel& GetModel() { return *m_model; }
    int TemplateIndexOf(int comboIndex) const { return m_model->TemplateIndexOf(comboIndex); }
    const CNewScoreSettings& GetSettings() const { return m_model->GetSettings(); }
    const TStaffLayout& GetStaffLayout() const { return m_model->GetStaffLayout(); }
    const CPageTemplate& GetPageTemplate() const { return m_model->GetPageTemplate(); }
    const CPageTemplateSet& GetPageTemplateSet() const { return m_model->GetPageTemplateSet(); }
    const CSystemTemplates& GetTemplates() const { return *m_templates; }

    void accept() override;

private:
    void Construct(IPropertiesOwner* programSettings);
    void BuildControls();
    // Opening: the model's Init, then the mode's captions and enabling.
    void OnInitDialog();
    int RunModal();
    void ShowModel();
    // The title, composer, part name and check boxes into the settings record.
    void ReadTexts();
    bool TakeValues();
    void OnTypeChosen(int row);
    void OnPageSetup();
    void OnTempo();
    QLineEdit* ValueEdit(const std::string& label) const;

    IPropertiesOwner* m_programSettings = nullptr;
    std::unique_ptr<CSystemTemplates> m_ownTemplates;
    const CSystemTemplates* m_templates = nullptr;
    std::unique_ptr<CNewZuvDlgModel> m_model;
    bool m_showing = false;
    QCheckBox* m_titleCheck = nullptr;
    QLineEdit* m_title = nullptr;
    QCheckBox* m_composerCheck = nullptr;
    QLineEdit* m_composer = nullptr;
    QLineEdit* m_partName = nullptr;
    QLabel* m_typeLabel = nullptr;
    QComboBox* m_type = nullptr;
    std::array<QLineEdit*, CNewZuvDlgModel::ValueCount> m_values{};
    std::array<QToolButton*, 2 * CNewZuvDlgModel::ValueCount> m_spins{};
    QCheckBox* m_insertClefs = nullptr;
    QPushButton* m_pageSetup = nullptr;
    QPushButton* m_tempo = nullptr;
};
