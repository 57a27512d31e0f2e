// Relinking the staff lines of the current printed system to other staves of its part, and merging it with
// the printed system before or after it: the score side of the Re-link parts dialog.
#include <vector>

#include "platform/MessageBox.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/structure/RelinkModel.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kLabelMergeSystems = 44101;
constexpr uint32_t kLabelRelinkParts = 44102;

// Shows the merge's refusal as an error.
class CMergeNotifier : public ILayoutNotifier {
public:
    void ShowMessage(int32_t stringId) override {
        MessageBoxId(uint32_t(stringId), 0, MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
    }
};

// The passes the part's system manager runs after a relink: an update of every staff, then the removal of
// the ossia staves that no longer fit their staff.
void RunPassesAfterRelink(CSystemManager& grid, COperationTransaction* transaction) {
    grid.RelinkUpdateStaves();
    grid.RemoveDetachedOssias(transaction);
}

// The page (score-wide index) and the index on it of the printed system whose columns hold the system.
bool FindLineOf(const CScore& score, const CPart& part, const CSystem* system, int32_t& pageIndex,
                int32_t& lineIndex) {
    const CSystemLine* line = system != nullptr ? part.FindPrintedSystemOf(system) : nullptr;
    const CScorePage* page = line != nullptr ? line->GetPage() : nullptr;
    if (page == nullptr)
        return false;
    pageIndex = score.GetPageIndex(page);
    lineIndex = page->GetLineIndex(line);
    return pageIndex >= 0 && lineIndex >= 0;
}

} // namespace

void CScoreEditor::LoadRelinkModel(CRelinkModel& model) {
    CheckLayoutGeneration();
    std::vector<CRelinkModel::SRow> rows;
    std::vector<int> linked;
    const CSystemManager* grid = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    if (grid != nullptr && m_systemLine != nullptr) {
        for (int i = 0; i < grid->GetRegularStaffCount(); ++i) {
            const CStaff* staff = grid->GetRegularStaff(i);
            rows.push_back({staff != nullptr ? staff->GetName() : std::string(),
                            staff != nullptr ? staff->GetAbbreviation() : std::string()});
        }
        for (int n = 0; n < m_systemLine->CountNonOssiaStaves(); ++n) {
            const CStaffLine* line = m_systemLine->GetNonOssiaStaffLine(n);
            if (line != nullptr && line->GetStaff() != nullptr)
                linked.push_back(line->GetStaff()->GetRegularIndex());
        }
    }
    model.Load(std::move(rows), linked);
}

bool CScoreEditor::RelinkCurrentSystem(const std::vector<int32_t>& staves, int32_t scope) {
    CheckLayoutGeneration();
    CSystemManager* grid = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    if (grid == nullptr || m_systemLine == nullptr || staves.empty() ||
        int(staves.size()) != m_systemLine->CountNonOssiaStaves())
        return false;
    if (m_transaction != nullptr)
        m_transaction->Begin(kLabelRelinkParts);
    m_systemLine->RelinkParts(staves.data(), int(staves.size()), m_transaction, scope);
    RunPassesAfterRelink(*grid, m_transaction);
    if (m_transaction != nullptr)
        m_transaction->End();
    EnsureLayoutCurrent();
    return true;
}

bool CScoreEditor::MergeCurrentSystem(bool withNext) {
    CheckLayoutGeneration();
    if (m_score == nullptr || m_part == nullptr || m_systemLine == nullptr)
        return false;
    CMergeNotifier notifier;
    if (!(withNext ? m_systemLine->CanMergeWithNext(&notifier)
                   : m_systemLine->CanMergeWithPrevious(&notifier)))
        return false;
    // The earlier of the two printed systems receives the later one's staves: its first column stays and
    // marks the merged system afterwards.
    const CSystemLine* upper = withNext ? m_systemLine : m_systemLine->GetPrevLine();
    const CSystem* kept = upper != nullptr ? upper->GetFirstSystem() : nullptr;
    if (m_transaction != nullptr)
        m_transaction->Begin(kLabelMergeSystems);
    const bool merged = withNext ? m_systemLine->MergeWithNext(m_transaction)
                                 : m_systemLine->MergeWithPrevious(m_transaction);
    if (m_transaction != nullptr) {
        if (merged)
            m_transaction->End();
        else
            m_transaction->Rollback();
    }
    EnsureLayoutCurrent();
    int32_t pageIndex = 0;
    int32_t lineIndex = 0;
    if (merged && FindLineOf(*m_score, *m_part, kept, pageIndex, lineIndex))
        ShowNavigationTarget(pageIndex, lineIndex);
    return merged;
}
