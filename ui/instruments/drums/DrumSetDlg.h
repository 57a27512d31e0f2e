#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "score/model/DrumKitTable.h"
#include "ui/instruments/drums/DrumSetDlgModel.h"

class CDrumStatic;
struct SDialogAction;
class QLabel;
class QPushButton;
class QTabBar;

// The modal percussion map dialog (template 102, "Percussion map"): the drum-kit table of a percussion staff,
// one tab per kit (1 to 5 staff lines), edited by linking staff positions to drum sounds in the grid, with
// "Default", "Load template" and "Save as template".
//
// The caller sets the table to edit and the kit (the staff's number of lines) before DoModal and reads the
// table back after it returned true:
//
//     CDrumSetDlg dialog(parent);
//     dialog.SetTable(staffTable);
//     dialog.SetKit(lineCount);
//     if (dialog.DoModal())
//         staffTable = dialog.GetTable();
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and lists the
// tab texts as its rows; each of the answer's paths is an action, in order: "Tab=<tab text>",
// "Drag=<field>,<field>" (a field is "note <n>" or "position <p>"), "Right=<field>", "Sound=<field>" (a
// Shift+click), or a click on "Default", "Load template" or "Save as template". Its button 1 is OK.
class CDrumSetDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 102;
    static constexpr int32_t kGridId = 1088, kTabsId = 2015, kTemplateNameId = 2189, kHintId = 1090;
    static constexpr int32_t kDefaultId = 1024, kLoadTemplateId = 1025, kSaveTemplateId = 1026;

    explicit CDrumSetDlg(QWidget* parent = nullptr);
    ~CDrumSetDlg() override;

    // The table to edit; after OK the edited result.
    void SetTable(const CDrumKitTable& table) { m_model.SetEditedTable(table); }
    const CDrumKitTable& GetTable() const { return m_model.GetEditedTable(); }
    // The kit shown first: the staff's number of lines (clamped to 1..5 when the dialog opens).
    void SetKit(int lineCount) { m_model.SetKit(lineCount); }
    int GetKit() const { return m_model.GetKit(); }

    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();

    CDrumSetDlgModel& GetModel() { return m_model; }
    CDrumStatic* GetGrid() const { return m_grid; }
    QTabBar* GetTabs() const { return m_tabs; }
    QLabel* GetTemplateNameLabel() const { return m_templateName; }

    void accept() override;

private:
    void BuildControls();
    void OnInitDialog();
    void OnTabChange(int index);
    void OnGridChange();
    void OnDefault();
    void OnLoadTemplate();
    void OnSaveTemplate();
    void ShowTemplateName();
    void Act(const SDialogAction& action);

    CDrumSetDlgModel m_model;
    CDrumStatic* m_grid = nullptr;
    QTabBar* m_tabs = nullptr;
    QLabel* m_templateName = nullptr;
    QPushButton* m_default = nullptr;
    QPushButton* m_loadTemplate = nullptr;
    QPushButton* m_saveTemplate = nullptr;
    bool m_initialised = false;
};
