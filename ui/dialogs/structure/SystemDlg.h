#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs/structure/SystemDlgModel.h"
#include "ui/dialogs/structure/ZudPrevNextDialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The System Manager (template 141, "System Manager") over CSystemDlgModel: one list row per staff of the
// score, the row check boxes beside the visible rows, the voice boxes of the selected row, the in-place
// editors of names, abbreviations and voice instruments, and the buttons that apply, insert and remove.
// It works on the editor's current part and printed system and walks the score with the base's buttons.
//
// Scripted actions (tests), besides the base's navigation: "Controlling System=Active|Super",
// "Apply To=<scope>", "Select=<list row>", "Cell=<list row>,<column>" (a click on a cell),
// "Editor=<text>" (typed into the open editor, a voice editor takes a program number), "Row=<list row>" (a
// click on that row's box), "Voice <1..4>" (a click on a voice box), "Visibility", "Part names", "Voices",
// and the buttons by their texts without "&": "Insert Above", "Insert Below", "Remove", "Apply",
// "Apply to New", "Add Part", "Open Instrument Templates", "Format Score".
class CZudSystemDlg : public CZudPrevNextDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 141;
    static constexpr int kRowBoxes = 8;
    static constexpr int kResultNewDocument = 6;
    static constexpr uint32_t kFormatScoreCommand = 32947;
    // The list's tab stops (dialog units): the column edges of the cell hit test.
    static const std::vector<int> kTabStops;

    // superMode: opened from "Insert..." (the Super mode), else the Active mode.
    explicit CZudSystemDlg(bool superMode, QWidget* parent = nullptr);
    ~CZudSystemDlg() override;

    // Posts a command to the main window ("Format Score"); none by default.
    void SetCommandPoster(std::function<void(uint32_t)> poster) { m_postCommand = std::move(poster); }

    CSystemDlgModel* GetModel() const { return m_model.get(); }
    // After result 6: the plan for the new document.
    const SSystemManagerPlan& GetNewDocumentPlan() const { return m_newDocumentPlan; }
    CScrollListBox* GetList() const { return m_list; }
    // The open in-place editor, or NoEditor.
    CSystemDlgModel::Editor GetOpenEditor() const { return m_openEditor; }

    // ---- Base operations
    void ShowInPlaceEditor(CScrollListBox& list, int controlId, const QRect& cell) override;
    std::string GetListItemText(int index) override;
    bool PrepareToLeave() override;
    void ReloadFromScore() override;
    void ApplyChanges() override;

    // ---- What the controls do
    void SetMode(CSystemDlgModel::Mode mode);
    void SetScope(int index);
    // A click on a cell of the list (list row, column): commits an open editor, then opens the column's.
    void ClickCell(int listRow, int column);
    // Commits the open editor into the model (nothing without one).
    void CommitEditor();
    // Closes the open editor without storing it.
    void CancelEditor();
    void ClickRowBox(int box);
    void ClickVoiceBox(int voice);
    // Apply without closing; false when the apply stopped (message 167, or an open editor was committed).
    bool Apply(bool fromOk);
    void InsertStaff(bool below);
    void RemoveStaff();
    // "Open Instrument Templates": the score's templates edited in their dialog, OK one undo step 44091.
    void OpenInstrumentTemplates();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnLButtonDown(const QPoint& point) override;
    std::vector<std::string> GetScriptRows() const override;
    void ActScripted(const SDialogAction& action) override;
    void OnListScrolled(CScrollListBox& list, int code) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    // Fills the list from the model and scrolls the current part's first row to the top.
    void FillList();
    // Rebuilds one row's text and brings the controls up to date.
    void RefreshRow(int listRow);
    // The row boxes beside the visible rows, the voice boxes, the apply boxes and the buttons.
    void UpdateControls();
    void LayOutRowBoxes();
    // Result 6: the new-document plan is taken and the dialog ends.
    void EndWithNewDocument();
    void ShowStartInformation();

    std::unique_ptr<CSystemDlgModel> m_model;
    bool m_superAtOpening;
    bool m_informationShown = false;
    SSystemManagerPlan m_newDocumentPlan;
    std::function<void(uint32_t)> m_postCommand;

    CScrollListBox* m_list = nullptr;
    QComboBox* m_modeCombo = nullptr;
    QComboBox* m_scopeCombo = nullptr;
    std::array<QCheckBox*, kRowBoxes> m_rowBoxes{};
    std::array<QCheckBox*, 4> m_voiceBoxes{};
    QCheckBox* m_visibilityBox = nullptr;
    QCheckBox* m_namesBox = nullptr;
    QCheckBox* m_voicesBox = nullptr;
    QFrame* m_separator = nullptr;
    QWidget* m_headRow = nullptr;
    std::vector<QLabel*> m_heads;
    QPushButton* m_insertAbove = nullptr;
    QPushButton* m_insertBelow = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_applyToNew = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_addPart = nullptr;
    QPushButton* m_templates = nullptr;
    QPushButton* m_formatScore = nullptr;
    QComboBox* m_nameEditor = nullptr;
    QLineEdit* m_abbreviationEditor = nullptr;
    QComboBox* m_voiceEditor = nullptr;
    CSystemDlgModel::Editor m_openEditor = CSystemDlgModel::NoEditor;
    int m_editRow = -1;
    int m_editColumn = -1;
    bool m_updating = false;
};
