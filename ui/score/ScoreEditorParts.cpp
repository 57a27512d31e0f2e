// The score editor's part commands: inserting a part made with the new-score dialog, and removing the
// current part.

#include <algorithm>
#include <memory>

#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePage.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "ui/dialogs/NewZuvDlg.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

void CScoreEditor::MakePartCurrent(CPart* part) {
    int32_t pageIndex = 0;
    if (part != nullptr && m_score != nullptr && part->GetPageCount() > 0)
        pageIndex = std::max(0, m_score->GetPageIndex(part->GetFirstPage()));
    // The indices are set without forgetting the generation seen, so the refresh after a part was inserted
    // or removed also drops the selections that pointed into the old layout.
    m_pageIndex = pageIndex;
    m_systemIndex = 0;
    m_staffIndex = 0;
    RefreshLayoutState();
}

void CScoreEditor::ScrollToCurrentSystemInView() {
    if (m_view == nullptr)
        return;
    const tagLayoutRect visible = GetVisibleCanvas();
    ScrollToCurrentSystem(0, &visible, true);
}

bool CScoreEditor::InsertPart(int32_t index) {
    if (m_score == nullptr || m_transaction == nullptr)
        return false;
    index = std::clamp(index, 0, m_score->GetPartCount());
    CNewZuvDlg dialog(m_view != nullptr ? m_view->GetProgramSettings() : nullptr);
    m_dialogOpen = true;
    const bool accepted = dialog.DoModalForPart(m_score);
    m_dialogOpen = false;
    if (!accepted)
        return false;
    CPart* part = m_score->CreatePart(index, m_transaction, dialog.GetPageTemplate(), dialog.GetSettings(),
                                      dialog.GetStaffLayout(), dialog.GetPageTemplateSet());
    if (part == nullptr)
        return false;
    MakePartCurrent(part);
    ScrollToCurrentSystemInView();
    return true;
}

bool CScoreEditor::RemovePart() {
    if (m_score == nullptr || m_score->GetPartCount() < 2)
        return false;
    CPart* current = m_part != nullptr ? m_part : m_score->GetPart(0);
    const int index = m_score->GetPartIndex(current);
    if (index < 0)
        return false;
    // The part before the removed one, or the one that becomes first.
    CPart* target = m_score->GetPart(index > 0 ? index - 1 : 1);
    // Every pointer into the old layout goes before the part and its pages do.
    m_hitRect = nullptr;
    m_staffLine = nullptr;
    m_systemLine = nullptr;
    m_page = nullptr;
    m_part = nullptr;
    if (!m_score->DeletePart(current, m_transaction)) {
        // A refused deletion leaves the part in the score (only its pointer is compared here).
        MakePartCurrent(m_score->GetPartIndex(current) >= 0 ? current : target);
        return false;
    }
    MakePartCurrent(target);
    ScrollToCurrentSystemInView();
    return true;
}
