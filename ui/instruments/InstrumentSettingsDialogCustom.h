#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "ui/instruments/InstrumentSettingsDialogModel.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;
struct SDialogAction;

// The modal "Custom Instrument Names" dialog (template 255) over CCustomNamesModel: the tabs "Instruments"
// and "Drums", the list of 128 numbered names, the in-place name editor, and the buttons Edit, Clear,
// Clear All and "Take names from:" with its list of the tab's six sets.
//
// Editing a name starts with Edit, Enter in the list, a double click, or a click on a line while another is
// being edited; Up and Down move the editor to the neighbouring line, Enter (OK) commits and Escape (Cancel)
// drops the text, both keeping the dialog open. A click outside the list while editing commits.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and lists the
// tab's six set names as its rows; each of the answer's paths is an action, in order: "Instruments" or
// "Drums" (a tab), "Line=<n>" (selects line n, counted from 1), "Click=<n>" (a click on line n), the buttons
// "Edit", "Clear", "Clear All" and "Take names from:", "Names from=<set>" (the list beside it),
// "Name=<text>" (typed into the open editor), "Up", "Down", "Enter" and "Escape" (keys in the editor). Its
// button 1 is OK; an OK that only commits an open editor leaves the dialog cancelled, as a scripted user
// cannot press it again.
class CInstrumentSettingsDialogCustom : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 255;
    static constexpr int kTabId = 1148;
    static constexpr int kListId = 1120;
    static constexpr int kEditorId = 1152;
    static constexpr int kEditId = 1024;
    static constexpr int kClearId = 1025;
    static constexpr int kClearAllId = 1026;
    static constexpr int kTakeId = 1027;
    static constexpr int kSetListId = 1136;

    explicit CInstrumentSettingsDialogCustom(QWidget* parent = nullptr);
    ~CInstrumentSettingsDialogCustom() override;

    CCustomNamesModel& GetModel() { return m_model; }
    // The working names from the custom tables, shown on the instruments tab.
    void Open();
    // Opens the model and runs the dialog modally (or the scripted user); true on OK, the custom tables then
    // hold the working names.
    bool DoModal();

    QTreeWidget* GetList() const { return m_list; }
    QLineEdit* GetEditor() const { return m_editor; }

    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void BuildControls();
    // The list's lines again, keeping its top line and selection, and the set list of the tab.
    void FillList();
    void RebuildLine(int line);
    void UpdateEnabling();
    // Shows the editor over the selected line's name, focused with its text selected.
    void StartEdit(int line);
    void EndEdit(bool commit);
    void MoveEdit(int step);
    void Act(const SDialogAction& action);

    CCustomNamesModel m_model;
    QTabBar* m_tabs = nullptr;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_editor = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_clearAll = nullptr;
    QPushButton* m_take = nullptr;
    QComboBox* m_sets = nullptr;
    bool m_filling = false;
    // Scripted runs: whether the last accept closed the dialog.
    bool m_accepted = false;
};
