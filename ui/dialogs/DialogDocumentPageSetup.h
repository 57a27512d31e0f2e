#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "score/layout/PageTemplateSet.h"
#include "ui/dialogs/PagePresets.h"

class IPropertiesOwner;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

// What the page set-up dialog shows and does, without a window: the layout mode, paper and orientation
// lists, the presets of the chosen paper and orientation (in the list and in the four slot combos), which
// controls are shown and enabled, the library edits, and the read-back into the edited set.
//
// The combos hold values (modes, paper kinds, orientations) whose texts come from the string table; the
// layout list and the slot combos hold the presets' display names, by which a preset is found again (the
// first with that name).
class CDocumentPageSetupModel {
public:
    // The separator of the mode list.
    static constexpr int32_t kSeparator = -1;
    // Program settings: paper kind and orientation of a set that has none, the paper list's index (stored).
    static constexpr int32_t kSettingPaperKind = 50;
    static constexpr int32_t kSettingOrientation = 51;
    static constexpr int32_t kSettingPaperIndex = 1536;
    // The slot combos, by slot: 0 the common page ("Page Alignment"), 1 the front page, 2 the left page, 3
    // the right page.
    static constexpr int kSlotCount = CPageTemplateSet::kFixedCount;

    // The settings may be null: then every setting reads 0 and nothing is stored.
    explicit CDocumentPageSetupModel(IPropertiesOwner* programSettings = nullptr);

    // The caller's copy of the part's set and the number of parts, before Init.
    void SetTemplateSet(const CPageTemplateSet& set) { m_set = set; }
    const CPageTemplateSet& GetTemplateSet() const { return m_set; }
    void SetPartCount(int count) { m_partCount = count; }
    bool IsAllPartsShown() const { return m_partCount > 1; }
    bool GetAllParts() const { return m_allParts; }
    void SetAllParts(bool all) { m_allParts = all; }

    // Start-up: fills the combos from the set, loads the presets from the file (the result says whether it
    // was damaged), fills the layout lists and selects in each slot combo the set's template of that slot.
    CPagePresets::ELoadResult Init(const std::filesystem::path& presetsPath);
    // Init with the presets already in place (tests, and the windowless Center on Page).
    void InitWithPresets();

    // 2 when the set holds templates of recognised pages (the modes "From Recognition" and "Center on
    // Page" are offered), else 1.
    int HasRecognizedTemplates() const;

    // ---- The controls' contents
    const std::vector<int32_t>& GetModes() const { return m_modes; }
    const std::vector<int32_t>& GetPapers() const { return m_papers; }
    const std::vector<int32_t>& GetOrientations() const { return m_orientations; }
    const std::vector<std::string>& GetLayouts() const { return m_layouts; }
    int GetModeIndex() const { return m_modeIndex; }
    int GetPaperIndex() const { return m_paperIndex; }
    int GetOrientationIndex() const { return m_orientationIndex; }
    int GetListIndex() const { return m_listIndex; }
    int GetSlotIndex(int slot) const { return m_slotIndex[size_t(slot)]; }
    bool IsSlotShown(int slot) const { return m_slotShown[size_t(slot)]; }
    // The mode, paper kind or orientation selected; kSeparator or -1 for none.
    int32_t GetSelectedMode() const;
    int32_t GetSelectedPaper() const;
    int32_t GetSelectedOrientation() const;
    // Paper and orientation combos with their groups.
    bool IsPaperEnabled() const { return m_paperEnabled; }
    // The available-layouts group, its list and Add.
    bool IsLayoutListEnabled() const { return m_layoutListEnabled; }
    bool IsSlotGroupEnabled() const { return m_slotGroupEnabled; }
    bool IsEditEnabled() const { return m_editEnabled; }
    bool IsRemoveEnabled() const { return m_editEnabled; }
    // The title of the available-layouts group.
    const std::string& GetLayoutsTitle() const { return m_layoutsTitle; }

    // The texts of the combos' values.
    static std::string ModeText(int32_t mode);
    static std::string PaperText(int32_t paperKind);
    static std::string OrientationText(int32_t orientation);

    // ---- The user's actions
    // A mode chosen: the separator selects the first entry; paper and orientation return to the set's.
    void ChooseMode(int index);
    void ChoosePaper(int index);
    void ChooseOrientation(int index);
    void SelectLayout(int index);
    void SelectSlot(int slot, int index);

    // Add: the new template offered to the margins dialog (paper and orientation of the combos, named
    // "New Layout"); after OK AddLayout appends the edited one (false when the library is full).
    CPageTemplate NewLayout() const;
    bool AddLayout(const CPageTemplate& layout);
    // Edit: the index of the preset the list's selection names, or none.
    std::optional<int> FindSelectedPreset() const;
    void StoreEditedLayout(int index, const CPageTemplate& layout);
    // Remove: the question to ask, or none without a selection or a preset; then RemoveSelected removes
    // every preset equal to the one named.
    std::optional<std::string> RemoveQuestion() const;
    void RemoveSelected();
    // Any library action ends with the lists filled again (Add and Edit cancelled too).
    void RefreshLayouts();

    // OK and Apply: the slot combos, mode, paper and orientation back into the set.
    void ReadBack();
    // The windowless "Center on Page": mode 5 with the set's paper and orientation, read back.
    void CenterOnPage();

    CPagePresets& GetPresets() { return m_presets; }
    const IPropertiesOwner* GetProgramSettings() const { return m_settings; }

private:
    void FillModeCombo();
    void FillPaperCombo();
    void FillOrientationCombo();
    void UpdateLayoutControls();
    void FillLayoutLists();
    void UpdateEditButtons();
    // The mode change without choosing: paper and orientation from the set, controls, lists, buttons.
    void OnModeChanged();
    void StorePaperIndex();
    // Selects the paper and orientation entries of the template when present.
    void SelectPaperOf(const CPageTemplate& layout);
    std::string Caption(const CPageTemplate& layout) const;

    IPropertiesOwner* m_settings;
    CPageTemplateSet m_set;
    CPagePresets m_presets;
    int m_partCount = 1;
    bool m_allParts = false;

    std::vector<int32_t> m_modes, m_papers, m_orientations;
    std::vector<std::string> m_layouts;
    int m_modeIndex = -1, m_paperIndex = -1, m_orientationIndex = -1, m_listIndex = -1;
    std::array<int, kSlotCount> m_slotIndex{-1, -1, -1, -1};
    std::array<bool, kSlotCount> m_slotShown{true, true, true, true};
    bool m_paperEnabled = true, m_layoutListEnabled = true, m_slotGroupEnabled = true, m_editEnabled = false;
    std::string m_layoutsTitle;
};

// The page set-up dialog (template 336, "Document Page Setup") over CDocumentPageSetupModel. The caller
// copies a part's page-template set in and sets the part count; after OK or Apply it takes the set and the
// all-parts choice back out. OK and Apply save the presets library.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and the layout
// list's entries as its rows; each of the answer's paths is an action, in order: "Mode=<text>",
// "Paper=<text>", "Orientation=<text>", "Layouts=<text>", "Page Alignment=<text>", "Front Page=<text>",
// "Left Page=<text>", "Right Page=<text>", "All parts=<0|1>", or the buttons "Add", "Edit", "Remove" and
// "Format Score". Its button is 1 for OK, 20900 for Apply; any other cancels.
class CDialogDocumentPageSetup : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 336;
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kResultApply = 20900;
    // The command the Format Score button posts to the main window.
    static constexpr uint32_t kFormatScoreCommand = 32947;

    explicit CDialogDocumentPageSetup(QWidget* parent = nullptr, IPropertiesOwner* programSettings = nullptr);
    ~CDialogDocumentPageSetup() override;

    // Before DoModal.
    void SetTemplateSet(const CPageTemplateSet& set) { m_model.SetTemplateSet(set); }
    void SetPartCount(int count) { m_model.SetPartCount(count); }
    // Where the presets library is read and written (the per-user file unless set).
    void SetPresetsPath(const std::filesystem::path& path) { m_presetsPath = path; }
    // Runs when the Format Score button closes the dialog (the caller posts the command).
    void SetFormatScoreHandler(std::function<void()> handler) { m_onFormatScore = std::move(handler); }

    // 1 OK, 20900 Apply, 2 Cancel (and the Format Score button).
    int DoModal();
    // Without showing anything: "Center on Page" on the set, then OK (the presets file is rewritten).
    void CenterOnPage();
    int HasRecognizedTemplates() const { return m_model.HasRecognizedTemplates(); }

    // After OK or Apply.
    const CPageTemplateSet& GetTemplateSet() const { return m_model.GetTemplateSet(); }
    bool GetAllParts() const { return m_model.GetAllParts(); }

    // The presets file's three entry points: the list from the file (or the built-ins), the list written.
    CPagePresets::ELoadResult LoadPresets();
    bool SavePresets();
    void BuiltInPresets() { m_model.GetPresets().BuiltIns(); }

    CDocumentPageSetupModel& GetModel() { return m_model; }

private:
    void BuildControls();
    // Initialises the model and shows it; reports a damaged presets file.
    void InitDialog();
    void ShowModel();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnFormatScore();
    // OK or Apply: read back, save the presets, close with the code.
    void Commit(int code);
    // One scripted action; false when it closed the dialog.
    bool RunAction(const std::string& label, const std::string& value, bool clicked);

    CDocumentPageSetupModel m_model;
    IPropertiesOwner* m_settings;
    std::filesystem::path m_presetsPath;
    std::function<void()> m_onFormatScore;
    bool m_showing = false;

    QComboBox* m_mode = nullptr;
    QComboBox* m_paper = nullptr;
    QComboBox* m_orientation = nullptr;
    QGroupBox* m_paperGroup = nullptr;
    QGroupBox* m_orientationGroup = nullptr;
    QGroupBox* m_layoutsGroup = nullptr;
    QGroupBox* m_slotGroup = nullptr;
    QListWidget* m_list = nullptr;
    std::array<QComboBox*, CDocumentPageSetupModel::kSlotCount> m_slots{};
    std::array<QLabel*, CDocumentPageSetupModel::kSlotCount> m_slotLabels{};
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    QCheckBox* m_allParts = nullptr;
};
