#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/structure/StructureDialogModel.h"

class CScoreEditor;
class CScrollListBox;
class IPropertiesOwner;
class QHBoxLayout;
class QPushButton;
class QRect;
struct SDialogAction;

// The base of the score-structure dialogs (System Manager, Spacing, Re-link). It walks the score one printed
// system at a time with six buttons, decides what happens to unapplied changes when the user walks away
// from a system (preference 769), and lays an in-place editor over one cell of a CScrollListBox.
//
// The dialog works on the score view's editor, set by the caller before DoModal; the view's
// RunStructureDialog raises the editor's dialog flags around the run. Controls are found by their dialog
// control id, which derived dialogs give as the widget's object name (see GetDlgItem).
//
// A scripted answerer (tests) is asked in place of the user, round after round while the dialog stays
// open: the question names the caption and lists the list rows (GetScriptRows); each path of the answer is an
// action (SDialogAction): a click on a navigation button by its text without "&" ("<< Prev System", "Next
// Page >>", ...) or an action of the derived dialog (ActScripted); then the answer's button is pressed, 1 OK
// and 2 Cancel (any other presses nothing). A dialog still open after 64 rounds is cancelled.
class CZudPrevNextDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxScriptRounds = 64;

    CZudPrevNextDialog(int32_t templateId, QWidget* parent = nullptr);
    ~CZudPrevNextDialog() override;

    void SetEditor(CScoreEditor* editor) { m_editor = editor; }
    CScoreEditor* GetEditor() const { return m_editor; }
    int32_t GetTemplateId() const { return m_templateId; }
    // The program settings of the editor's view (null without one).
    IPropertiesOwner* GetProgramSettings() const;

    // Runs the dialog modally on the user-interface thread: opening (InitDialog), then the user or the
    // scripted answerer; the code EndDialog gave (1 OK, 2 Cancel, or a dialog's own code).
    int DoModal();
    // The opening steps, once: OnInitDialog.
    bool InitDialog();
    // Ends a modal run with the code (also before a run: DoModal then returns at once).
    void EndDialog(int result);
    bool HasEnded() const { return m_ended; }
    int GetResult() const { return m_result; }

    // ---- Navigation
    // Enables each button by its test of the editor's position, or disables all six.
    void EnableNavigation(bool enable);
    QPushButton* GetNavigationButton(ENavigationButton button) const { return m_navigation[size_t(button)]; }
    // One navigation step: PrepareToLeave, the editor's move, a repaint of the view, ReloadFromScore and the
    // buttons enabled again. Does nothing (false) when PrepareToLeave refuses. A dialog that gives a button
    // another meaning (the Re-link dialog's merges) overrides it; the buttons and scripted clicks come here.
    virtual bool Navigate(ENavigationButton button);
    bool HasChangesPending() const { return m_changesPending; }
    void SetChangesPending(bool pending) { m_changesPending = pending; }

    // ---- Controls and the in-place editor
    // The child control whose object name is the id in decimal; null when there is none.
    QWidget* GetDlgItem(int id) const;
    // The cell under the point (dialog coordinates), or of the column when column >= 0, of the list's current
    // row, cut at the column right edges (dialog units), placed for an in-place editor; item -1 without a
    // current row.
    SCellHit HitTestCell(const CScrollListBox& list, const std::vector<int>& edges, const QPoint& point,
                         int column = -1) const;

    // Moves the control onto the cell rectangle (dialog coordinates), shows it with all its text selected
    // and no undo history, gives it the focus, then disables the list and removes its selection; a click on
    // the list then reaches the dialog (OnLButtonDown).
    virtual void ShowInPlaceEditor(CScrollListBox& list, int controlId, const QRect& cell);
    // Puts the row's text (GetListItemText) in again, hides the editor control, selects the row and enables
    // the list.
    virtual void RefreshListItem(CScrollListBox& list, int editorId, int column, int index);
    // The text of one list row; the base has none.
    virtual std::string GetListItemText(int index);
    // Before every navigation step; false stops the step. The base allows it.
    virtual bool PrepareToLeave();
    // Unapplied changes when the user navigates: preference 769, asking with the three-button box when it
    // says so. False stops the navigation.
    virtual bool ConfirmPendingChanges();
    // Reads the dialog's data from the editor's current system; the base has none.
    virtual void ReloadFromScore();
    // Applies the pending changes without closing; the base has none.
    virtual void ApplyChanges();

    void accept() override;
    void reject() override;

protected:
    // The opening: enables the navigation buttons. Derived dialogs call it first.
    virtual bool OnInitDialog();
    // OK and Cancel (the buttons, Enter and Esc); the base ends the dialog with 1 or 2.
    virtual void OnOK();
    virtual void OnCancel();
    // A button press on the dialog or reported by a list (dialog coordinates); the base does nothing.
    virtual void OnLButtonDown(const QPoint& point);
    // The rows a scripted question lists, and one scripted action; the base lists none and does nothing.
    virtual std::vector<std::string> GetScriptRows() const;
    virtual void ActScripted(const SDialogAction& action);
    // Connects a list's posted reports: button presses to OnLButtonDown, scrolls to OnListScrolled.
    void WatchList(CScrollListBox& list);
    // A list's scroll report (the list reads its new top index); the base does nothing.
    virtual void OnListScrolled(CScrollListBox& list, int code);

    // The six navigation buttons in a row, for the derived dialog's layout.
    QHBoxLayout* MakeNavigationRow();

    void mousePressEvent(QMouseEvent* event) override;

    std::array<QPushButton*, kNavigationButtonCount> m_navigation{};
    CScoreEditor* m_editor = nullptr;
    bool m_changesPending = false;

private:
    int RunScripted();

    int32_t m_templateId;
    bool m_initialised = false;
    bool m_ended = false;
    int m_result = 2;
};
