// The score editor's percussion map: the dialog on the current part's first percussion staff and the worker
// that gives the part's percussion staves the edited drum kits.
#include <algorithm>

#include "platform/ProgressDlg.h"
#include "score/model/DrumKitTable.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "ui/instruments/drums/DrumSetDlg.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/TransactionGroupScope.h"

namespace {

constexpr uint32_t kLabelStaffProperties = 44151;

} // namespace

CStaff* CScoreEditor::FindPercussionStaff() const {
    CSystemManager* grid = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    if (grid == nullptr)
        return nullptr;
    for (int i = 0; i < grid->GetStaffCount(); ++i)
        if (CStaff* staff = grid->GetStaff(i); staff != nullptr && staff->IsPercussion())
            return staff;
    return nullptr;
}

bool CScoreEditor::RunPercussionMapDialog(CDrumKitTable& table, int lineCount) {
    CDrumSetDlg dialog;
    dialog.SetTable(table);
    dialog.SetKit(lineCount);
    const bool wasOpen = m_dialogOpen;
    m_dialogOpen = true;
    const bool ok = dialog.DoModal();
    m_dialogOpen = wasOpen;
    if (ok)
        table = dialog.GetTable();
    return ok;
}

void CScoreEditor::PercussionMap() {
    if (m_score == nullptr)
        return;
    RefreshLayoutState();
    CStaff* staff = FindPercussionStaff();
    if (staff == nullptr)
        return;
    // The kit shown first is the one the staff's first measure plays with.
    const CMeasure* first = staff->GetMeasure(0);
    const int lineCount = first != nullptr ? first->GetVisibleLineCount() : CMeasure::kDefaultLineCount;
    CDrumKitTable table = staff->GetDrumKits();
    if (!RunPercussionMapDialog(table, std::max(1, CDrumKitTable::KitForLineCount(lineCount))))
        return;
    RunBusyWorker([&](CProgressDlg& progress) { ApplyPercussionMap(&progress, table); });
    EnsureLayoutCurrent();
    if (m_view != nullptr)
        m_view->UpdateAllViews();
}

void CScoreEditor::ApplyPercussionMap(CProgressDlg* progress, const CDrumKitTable& table) {
    CPart* part = m_part;
    CSystemManager* grid = part != nullptr ? part->GetSystemManager() : nullptr;
    if (grid == nullptr)
        return;
    const int count = grid->GetStaffCount();
    if (progress != nullptr) {
        progress->BeginPhase(count);
        progress->SetStatusTextId(kLabelStaffProperties);
    }
    for (int i = 0; i < count; ++i) {
        CStaff* staff = grid->GetStaff(i);
        if (staff != nullptr && staff->IsPercussion()) {
            // The dialog edits the kits alone: the staff keeps its percussion clef, so its clef settings
            // stay.
            CGroupScope group(m_transaction, kLabelStaffProperties);
            staff->SetDrumSet(m_transaction, table);
            // The notes' MIDI pitches follow the new kits.
            staff->RefreshVoiceChunks();
            // The layout generation is checked on the user-interface thread once the worker has ended.
            part->Relayout();
            part->RefreshPrintedSystems(m_transaction);
        }
        if (progress != nullptr)
            progress->Step();
    }
    if (progress != nullptr)
        progress->EndPhase();
}
