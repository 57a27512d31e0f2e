// Lookups of a part's grid and the part-wide passes that run one staff or column operation everywhere.

#include <algorithm>
#include <string>

#include "midi/model/MidiPart.h"
#include "platform/ProgressDlg.h"
#include "score/layout/ScorePage.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

// Passes part-level lookups and edits down to the grid that m_systemManager holds, to its staves
// or columns, or to the pages in m_pages. A part without a manager counts as empty: lookups give
// null, collectors add nothing and edits do nothing. Edits that act on the selection mostly end by
// dropping it through DeselectAll, after the manager has used it. Passes that go staff by staff
// share the ForEachStaff template, which also drives the optional progress display. The
// transaction is handed on as it comes; nothing here opens or closes one.
CBarlineChunk* CPart::FindBarlineById(int32_t id) const {
    return m_systemManager ? m_systemManager->FindBarlineById(id) : nullptr;
}

// Asks the staves in list order and stops at the first that knows the id, so with a duplicate id
// the earlier staff wins.
CLongChunkData* CPart::FindLongChunkData(int32_t id) const {
    if (!m_systemManager)
        return nullptr;
    for (const CStaff* staff : m_systemManager->GetStaves()) {
        if (CLongChunkData* data = staff->FindLongChunkData(id))
            return data;
    }
    return nullptr;
}

// The cast gives null when there is no counterpart or when it is not a CMidiPart, so callers have
// to test the result.
CMidiPart* CPart::GetMidiPart() const {
    return dynamic_cast<CMidiPart*>(GetCounterpart());
}

bool CPart::GetPageImage(int i, std::string& path, int32_t& page) const {
    return m_sourcePages.GetPage(i, path, page);
}

// The argument order changes on the way: CreateStaff takes the row last, while this method takes
// it first.
CStaff* CPart::InsertStaff(int row, int32_t staffId, int32_t ossiaKind) {
    return m_systemManager ? m_systemManager->CreateStaff(staffId, ossiaKind, row) : nullptr;
}

namespace {

// Runs the action on every staff, one progress step each inside a phase of as many steps.
template <typename Action> void ForEachStaff(CSystemManager* grid, CProgressDlg* progress, Action action) {
    if (!grid)
        return;
    // The pointers are copied into a local vector, so an action that changes the manager's list
    // does not disturb the loop. The staves themselves must stay alive until the loop is done.
    const std::vector<CStaff*> staves = grid->GetStaves();
    if (progress)
        progress->BeginPhase(int32_t(staves.size()));
    for (CStaff* staff : staves) {
        action(*staff);
        if (progress)
            progress->Step();
    }
    // Closes the phase opened above even when there were no staves, so BeginPhase and EndPhase
    // stay paired.
    if (progress)
        progress->EndPhase();
}

} // namespace

void CPart::RemoveRedundantClefs(COperationTransaction* transaction, CProgressDlg* progress) {
    ForEachStaff(m_systemManager.get(), progress,
                 [&](CStaff& staff) { staff.RemoveRedundantClefs(transaction); });
}

void CPart::RemoveRedundantKeySignatures(COperationTransaction* transaction, CProgressDlg* progress) {
    ForEachStaff(m_systemManager.get(), progress,
                 [&](CStaff& staff) { staff.RemoveRedundantKeySignatures(transaction); });
}

// The manager is tested in the loop condition, so a part without one ends the loop before the
// first column.
void CPart::SpreadFirstKeySignatures(COperationTransaction* transaction) {
    for (int column = 0; m_systemManager && column < m_systemManager->GetSystemCount(); ++column)
        m_systemManager->GetSystem(column)->SpreadFirstKeySignature(transaction);
}

void CPart::ResetKeySignatures(COperationTransaction* transaction) {
    if (m_systemManager)
        m_systemManager->ResetAllKeySignatures(transaction);
}

void CPart::ResetClefs(COperationTransaction* transaction, bool includeFlag) {
    if (m_systemManager)
        m_systemManager->ResetAllClefs(transaction, includeFlag);
}

void CPart::ApplySystemFormat(COperationTransaction* transaction, const CSystem* model) {
    if (m_systemManager)
        m_systemManager->ApplySystemFormat(transaction, model);
}

void CPart::DeselectAll() {
    if (m_systemManager)
        m_systemManager->DeselectAll();
}

// The highlights sit in three places: the columns, the measures and the staves' long chunks. The
// column and measure walk does not call the staves, so they get a loop of their own.
void CPart::ClearHighlights() {
    if (!m_systemManager)
        return;
    ForEachColumnAndMeasure([](CSystem& system) { system.ClearHighlights(); },
                            [](CMeasure& measure) { measure.ClearMeasureHighlight(); });
    for (CStaff* staff : m_systemManager->GetStaves())
        staff->ClearLongChunkHighlights();
}

// Appends measures staff by staff, each staff from left to right; CollectMeasures goes column by
// column instead. The vector is not cleared first.
void CPart::CollectStaves(std::vector<CMeasure*>& measures, int first, int last, int option) const {
    // Only whole measures are taken (every voice); no caller names a single voice.
    (void)option;
    if (!m_systemManager)
        return;
    const int count = m_systemManager->GetStaffCount();
    // A negative first means the top row and a negative last the bottom one. With 4 staves, -1 and
    // 9 give rows 0 to 3. With no staves, to becomes -1 and the loop does not run.
    const int from = first < 0 ? 0 : first;
    const int to = last < 0 ? count - 1 : std::min(last, count - 1);
    for (int row = from; row <= to; ++row) {
        const CStaff* staff = m_systemManager->GetStaff(row);
        for (int i = 0; staff && i < staff->GetMeasureCount(); ++i) {
            if (CMeasure* measure = staff->GetMeasure(i))
                measures.push_back(measure);
        }
    }
}

// The same rectangle and the same vector go to each page in turn; no page is ruled out here.
void CPart::CollectItemsInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                               CScorePainter& painter, uint32_t mode, uint32_t command, uint32_t extra,
                               std::vector<CChunkHitRect*>& records) const {
    for (const std::unique_ptr<CScorePage>& page : m_pages)
        page->CollectItemsInRect(x1, deviceY1, x2, deviceY2, painter, mode, command, extra, records);
}

void CPart::CollectMeasuresInRect(int32_t x1, int32_t deviceY1, int32_t x2, int32_t deviceY2,
                                  CScorePainter& painter, std::vector<CMeasure*>& measures) const {
    for (const std::unique_ptr<CScorePage>& page : m_pages)
        page->CollectMeasuresInRect(x1, deviceY1, x2, deviceY2, painter, measures);
}

// Bounds work as in CollectStaves but count columns: with 10 columns, first 3 and last -1 give 3
// to 9. A first beyond the last column gives an empty range. The staffIndex is passed on unread to
// each column.
void CPart::CollectMeasures(std::vector<CMeasure*>& list, int first, int last, int staffIndex) const {
    if (!m_systemManager)
        return;
    const int from = first < 0 ? 0 : first;
    const int to = last < 0 ? m_systemManager->GetSystemCount() - 1
                            : std::min(last, m_systemManager->GetSystemCount() - 1);
    for (int column = from; column <= to; ++column) {
        if (const CSystem* system = m_systemManager->GetSystem(column))
            system->CollectMeasures(list, staffIndex);
    }
}

void CPart::UpdateAllLongChunkExtents() {
    if (m_systemManager)
        m_systemManager->UpdateAllLongChunkExtents();
}

void CPart::ResetTimeSignatures(COperationTransaction* transaction) {
    if (m_systemManager)
        m_systemManager->ResetTimeSignatures(transaction);
}

// The selection is the input of the manager's call, so it may be cleared only afterwards. The same
// order holds in the other selection edits that end with DeselectAll.
void CPart::SplitOrJoinSelectedVerticals(COperationTransaction* transaction) {
    if (m_systemManager)
        m_systemManager->SplitOrJoinSelectedVerticals(transaction);
    DeselectAll();
}

void CPart::DeleteSelection(COperationTransaction* transaction) {
    if (m_systemManager)
        m_systemManager->DeleteSelection(transaction);
    DeselectAll();
}

void CPart::ToggleBeamSelection(COperationTransaction* transaction) {
    if (m_systemManager)
        m_systemManager->ToggleBeamSelection(transaction);
    DeselectAll();
}

// Deselects only when the manager reports success. On false the selection stays, so the caller can
// still try something else with it.
bool CPart::ResetSelectedStems(COperationTransaction* transaction) {
    if (!m_systemManager || !m_systemManager->ResetSelectedStems(transaction))
        return false;
    DeselectAll();
    return true;
}

void CPart::UpdateSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    if (m_systemManager)
        m_systemManager->UpdateSelectedChords(transaction, action);
    DeselectAll();
}

void CPart::ProcessSelectedVerticals(COperationTransaction* transaction, const TVerticalAction& action) {
    if (m_systemManager)
        m_systemManager->ProcessSelectedVerticals(transaction, action);
    DeselectAll();
}

void CPart::ProcessSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    if (m_systemManager)
        m_systemManager->ProcessSelectedChords(transaction, action);
    DeselectAll();
}

// Goes to the staves directly, without progress, and leaves the selection in place, unlike
// ProcessSelectedChords. ChangeSelectedChords does the same.
void CPart::ResetSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    ForEachStaff(m_systemManager.get(), nullptr,
                 [&](CStaff& staff) { staff.ResetSelectedChords(transaction, action); });
}

void CPart::ChangeSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    ForEachStaff(m_systemManager.get(), nullptr,
                 [&](CStaff& staff) { staff.ChangeSelectedChords(transaction, action); });
}

// Takes no transaction, so the staves get nothing to record the change in.
void CPart::UpdateVerticalPositions(const TVerticalAction& action) {
    ForEachStaff(m_systemManager.get(), nullptr,
                 [&](CStaff& staff) { staff.UpdateVerticalPositions(action); });
}

void CPart::CollectSelection(std::vector<CScoreObject*>& list) const {
    if (m_systemManager)
        m_systemManager->CollectSelection(list);
}

void CPart::ClearSelectedPermanentVoices(COperationTransaction* transaction) {
    if (m_systemManager)
        m_systemManager->ClearSelectedPermanentVoices(transaction);
    DeselectAll();
}

// The layout is redone once, after the action has run over the voices, and not at all when there
// is no grid.
void CPart::ApplyToUnmaskedVoices(const TMeasureAction& action,
                                  const std::vector<std::array<uint32_t, 4>>& mask) {
    if (!m_systemManager)
        return;
    m_systemManager->ApplyToFreeVoices(action, mask);
    Relayout();
}

void CPart::RespaceAllSystems(COperationTransaction* transaction) {
    if (m_systemManager)
        m_systemManager->RespaceAllSystems(transaction);
}
