#pragma once

#include <QDialog>
#include <cstdint>
#include <map>
#include <memory>

class CPasteManager;
class QAbstractButton;

// What the paste options dialog shows and changes, without a window: the check marks and enabled states of
// its controls, and the paste manager's options and show-dialog flag that each click changes at once.
class CPasteOptionsModel {
public:
    // Control ids of the dialog template 308.
    enum Control : int32_t {
        IdShowDialog = 2041,
        IdBefore = 2042,
        IdAfter = 2043,
        IdInsert = 2044,
        IdMerge = 2045,
        IdReplace = 2099
    };

    explicit CPasteOptionsModel(CPasteManager& manager) : m_manager(manager) {}

    // Sets the controls from the manager's options (the dialog opens with the show-dialog box ticked).
    void Init();
    // A click on a control: a radio button becomes the checked one of its group, the check box toggles, and
    // the control's handler updates the options. Unknown ids change nothing.
    void Click(int32_t id);
    bool IsChecked(int32_t id) const;
    bool IsEnabled(int32_t id) const;

private:
    void OnBarMode();
    void OnSide();
    void OnShowDialog();

    CPasteManager& m_manager;
    std::map<int32_t, bool> m_checked;
    std::map<int32_t, bool> m_enabled;
};

// The modal paste options dialog (template 308, "Paste options dialog") over CPasteOptionsModel: three
// radio buttons for insert, merge or replace, two for the side of the barline, and the show-dialog check
// box. OK pastes; Cancel pastes nothing, and the options stay as the clicks left them either way.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the checked
// bar mode as its text and the control texts as its rows; the answer's paths are the texts of the
// controls it clicks, in order (the show-dialog box among them toggles), and its button 1 is OK.
class CDialogPaste : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 308;

    explicit CDialogPaste(QWidget* parent = nullptr);
    ~CDialogPaste() override;

    // The manager whose options the dialog edits; set before DoModal.
    void SetManager(CPasteManager* manager);
    // Shows the dialog modally through the user-interface thread; true on OK. False without a manager.
    bool DoModal();

    CPasteOptionsModel* GetModel() const { return m_model.get(); }
    QAbstractButton* GetControl(int32_t id) const;

private:
    void BuildControls();
    // The widgets take the model's check marks and enabled states.
    void ShowModel();

    CPasteManager* m_manager = nullptr;
    std::unique_ptr<CPasteOptionsModel> m_model;
    std::map<int32_t, QAbstractButton*> m_controls;
};

// Runs the paste options dialog on the manager's options; true on OK.
bool RunPasteOptionsDialog(CPasteManager& manager);
