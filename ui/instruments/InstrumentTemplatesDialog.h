#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/instruments/InstrumentTable.h"
#include "ui/instruments/InstrumentTemplatesModel.h"

class CVoiceColorsListBox;
class CVoiceColorsStatic;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct SDialogAction;

// "Instrument Templates" (template 137): edits a copy of an instrument table. One list row per template
// (name, abbreviation, instrument, transposition) with the voice-colour strip beside it; cells are edited in
// place by clicking them; Add, Default, Reset Default, Instrument Settings and the instrument set. Enter
// with a cell editor open commits the cell and the dialog stays; Escape closes the editor only. On OK the
// strip's colours go into the table, and with the check box ticked the table becomes the user's
// "instemp.def".
//
// The caller puts its table in (SetTable), may ask for Add on opening and an initial row, runs DoModal and
// reads the table back after OK.
//
// Scripted answers (tests): "Select=<row>" (-1 clears the selection), "Cell=<row>,<column>" (a click on a
// cell), "Editor=<text>" (typed into the open edit, or the item chosen in the open list by its text or
// position), "Enter" and "Escape" (with an editor open), "Strip=<row>" (a click on the strip),
// "Strip color=<row>" (a double click on the strip, which opens the colour picker), "Instrument Set=<item>",
// "Drum Set=<item>", "Add", "Default", "Reset Default", "Instrument Settings", and the check box by its text.
// The scripted OK presses OK until the dialog closes: an open editor is committed first.
class CInstrumentTemplatesDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 137;
    static constexpr int kListId = 1120, kStripId = 1088, kInstrumentSetId = 1138, kDrumSetId = 1143,
                         kDrumSetLabelId = 1089, kEditId = 1153, kProgramListId = 1137, kDrumListId = 1144,
                         kTransposeListId = 1142, kAddId = 1025, kDefaultId = 1026, kResetDefaultId = 1027,
                         kInstrumentSettingsId = 1035, kSaveAsUserId = 1168;
    static constexpr int kNameLabelId = 1172, kAbbreviationLabelId = 2119, kInstrumentLabelId = 2120,
                         kTransposeLabelId = 2121;
    // Shown when a typed name or abbreviation holds characters the template's field cannot store.
    static constexpr uint32_t kTextNameNotStored = 24795;

    explicit CInstrumentTemplatesDialog(QWidget* parent = nullptr);
    ~CInstrumentTemplatesDialog() override;

    void SetTable(const CInstrumentTable& table);
    const CInstrumentTable& GetTable() const { return m_table; }
    void SetAddOnOpening(bool add) { m_addOnOpening = add; }
    void SetInitialRow(int row) { m_initialRow = row; }
    // After OK: the template selected then.
    bool HasSelectedTemplate() const { return m_hasSelected; }
    const std::string& GetSelectedTemplateName() const { return m_selectedName; }

    // Runs the dialog modally (through the scripted answers when a test installed them); 1 for OK, 2 for
    // Cancel. After OK GetTable holds the edited table.
    int DoModal();

    // Fills the controls from the table; DoModal calls it (tests that show the dialog themselves too).
    void OnInitDialog();
    CInstrumentTemplatesModel* GetModel() const { return m_model.get(); }
    CVoiceColorsListBox* GetList() const { return m_list; }
    CVoiceColorsStatic* GetStrip() const { return m_strip; }
    QWidget* GetDlgItem(int id) const;
    // The open cell editor's control, or null.
    QWidget* GetOpenEditorControl() const;

    // ---- What the controls do
    // A click at a point of the dialog: commits an open editor, then opens the cell under it or selects the
    // strip's row under it.
    void OnLButtonDown(const QPoint& point);
    // Opens the cell's editor (after committing an open one).
    void ClickCell(int row, int column);
    // Commits the open editor; false when its text was refused (the editor stays open).
    bool CommitEditor();
    void CancelEditor();
    void ClickStrip(int row);
    void DoubleClickStrip(int row);
    void Add();
    void LoadDefault();
    void ResetDefault();
    void InstrumentSettings();
    void ChangeInstrumentSet(int position);
    void ChangeDrumSet(int position);

    // Enter and the OK button; Escape and the Cancel button.
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    // The rows from the model, keeping the top row and the selection.
    void RebuildRows();
    // The header labels at the column edges; the list learns where they stand.
    void PlaceHeaders();
    void FillProgramList();
    void FillDrumList();
    // Shows the model's open editor over its cell.
    void ShowEditor();
    // Hides the editors and brings the list, the selection, Add and the strip up to date.
    void EndEdit();
    void UpdateControls();
    bool FinishOk();
    void ActScripted(const SDialogAction& action);
    std::vector<std::string> GetScriptRows() const;
    std::array<int, 3> ColumnEdges() const;

    CInstrumentTable m_table;
    std::unique_ptr<CInstrumentTemplatesModel> m_model;
    bool m_addOnOpening = false;
    int m_initialRow = 0;
    bool m_hasSelected = false;
    std::string m_selectedName;
    bool m_updating = false;

    CVoiceColorsListBox* m_list = nullptr;
    CVoiceColorsStatic* m_strip = nullptr;
    QWidget* m_headRow = nullptr;
    std::array<QLabel*, 4> m_heads{};
    QComboBox* m_instrumentSet = nullptr;
    QComboBox* m_drumSet = nullptr;
    QLabel* m_drumSetLabel = nullptr;
    QLineEdit* m_edit = nullptr;
    QComboBox* m_programList = nullptr;
    QComboBox* m_drumList = nullptr;
    QComboBox* m_transposeList = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_default = nullptr;
    QPushButton* m_resetDefault = nullptr;
    QPushButton* m_instrumentSettings = nullptr;
    QCheckBox* m_saveAsUser = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
