#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/structure/RelinkModel.h"
#include "ui/dialogs/structure/ZudPrevNextDialog.h"

class QCheckBox;
class QComboBox;
class QPushButton;

// The Re-link parts dialog: for the current printed system, which staves of the part its staff lines belong
// to. The list shows the part's regular staves; ten check boxes beside it stand for the rows from the list's
// top row and tick the staves the system's lines are linked to. Apply and OK relink (one undo step each);
// with "Merge with" ticked, "<< Prev System" and "Next System >>" merge the current system with that
// neighbour instead of moving to it.
//
// Scripted actions (besides the navigation buttons of the base): "Box k" clicks box k (0..9), "Top=n"
// scrolls the list to row n, "Apply To=System +" chooses the scope, "Merge with" toggles that box, "Apply"
// presses Apply.
class CRelinkDlg : public CZudPrevNextDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 183;
    static constexpr int kApplyId = 1028;
    static constexpr int kFirstBoxId = 1040;
    static constexpr int kListId = 1120;
    static constexpr int kScopeId = 1136;
    static constexpr int kMergeId = 1165;

    explicit CRelinkDlg(QWidget* parent = nullptr);
    ~CRelinkDlg() override;

    const CRelinkModel& GetModel() const { return m_model; }
    CScrollListBox* GetList() const { return m_list; }
    QCheckBox* GetBox(int k) const { return m_boxes[size_t(k)]; }

    // The count check (messages 78 and 79, nothing changed on failure), then the editor's relink of the
    // current system with the ticked staves and the chosen scope; the pending flag is cleared. True when the
    // relink ran.
    bool Relink();

    std::string GetListItemText(int index) override;
    bool PrepareToLeave() override;
    // Re-reads the rows and links from the editor's current printed system.
    void ReloadFromScore() override;
    // Apply: the relink, then the views updated and the dialog reloaded.
    void ApplyChanges() override;
    // "<< Prev System" and "Next System >>" merge while "Merge with" is ticked.
    bool Navigate(ENavigationButton button) override;

protected:
    bool OnInitDialog() override;
    // OK relinks and closes; a wrong count keeps the dialog open.
    void OnOK() override;
    std::vector<std::string> GetScriptRows() const override;
    void ActScripted(const SDialogAction& action) override;
    void OnListScrolled(CScrollListBox& list, int code) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The list's rows again from the model.
    void FillList();
    // Box k beside the list's row top + k, checked by that row's flag; boxes past the last row hidden.
    void LayoutBoxes();
    void OnBoxClicked(int k);
    // The model's state of the controls the user changed directly.
    void ReadScope();

    CRelinkModel m_model;
    CScrollListBox* m_list = nullptr;
    QWidget* m_boxColumn = nullptr;
    std::array<QCheckBox*, CRelinkModel::kBoxCount> m_boxes{};
    QComboBox* m_scope = nullptr;
    QCheckBox* m_merge = nullptr;
    QPushButton* m_apply = nullptr;
};
