// The editor's commands on the selection, on the current printed system and staff line, and the score-wide
// passes of the view's menus. Each edit is one undo group on the document's transaction; the current part or
// the score does the work.
#include <functional>
#include <vector>

#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/StemChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/ScoreSelection.h"

namespace {

// Undo labels (string table).
constexpr uint32_t kLabelInsertSystemBelow = 44001;
constexpr uint32_t kLabelInsertSystemAbove = 44002;
constexpr uint32_t kLabelDeleteSystem = 44003;
constexpr uint32_t kLabelBeamNotes = 44016;
constexpr uint32_t kLabelDeleteSelection = 44043;
constexpr uint32_t kLabelFlipStems = 44092;
constexpr uint32_t kLabelSplitVoices = 44099;
constexpr uint32_t kLabelDefaultVoices = 44100;
constexpr uint32_t kLabelVerticalAlignment = 44136;
constexpr uint32_t kLabelSwapStems = 44155;
constexpr uint32_t kLabelAutoBeams = 44194;
constexpr uint32_t kLabelAutoSpace = 44195;
constexpr uint32_t kLabelHalfBeams = 44197;
constexpr uint32_t kLabelDeleteArticulations = 44199;
constexpr uint32_t kLabelAlignSymbols = 41745;
// "Please use EDIT > Select All. Then apply."
constexpr uint32_t kMessageSelectAllFirst = 44196;

// Runs the edit inside one undo group of the transaction (directly without one).
template <class TEdit> void InGroup(COperationTransaction* transaction, uint32_t label, TEdit&& edit) {
    if (transaction)
        transaction->Begin(label);
    edit();
    if (transaction)
        transaction->End();
}

// A score pass over the selected measures in one undo group: when the selection holds no measure the view
// asks for Select All first. The score is laid out twice: the second layout finds the spacing the first
// one's changes call for.
void RunSelectedMeasuresPass(CScore& score, COperationTransaction* transaction, IScoreEditorView* view,
                             uint32_t label, bool (CScore::*pass)(COperationTransaction*)) {
    InGroup(transaction, label, [&] {
        if (!(score.*pass)(transaction) && view)
            view->ShowMessage(kMessageSelectAllFirst);
        score.Relayout(nullptr);
        score.Relayout(nullptr);
    });
}

} // namespace

void CScoreEditor::EditPartSelection(uint32_t label, const std::function<void()>& edit, int layoutPasses) {
    CheckLayoutGeneration();
    if (!m_part)
        return;
    InGroup(m_transaction, label, edit);
    for (int pass = 0; pass < layoutPasses; ++pass)
        EnsureLayoutCurrent();
    ResetSelectionState(true);
}

// ---- Commands on the selection

void CScoreEditor::BeamSelection() {
    // The new beams change the stems, which change the spacing the second layout finds.
    EditPartSelection(
        kLabelBeamNotes, [&] { m_part->ToggleBeamSelection(m_transaction); }, 2);
}

bool CScoreEditor::FlipSelectedStems() {
    bool flipped = false;
    EditPartSelection(kLabelFlipStems, [&] { flipped = m_part->ResetSelectedStems(m_transaction); });
    return flipped;
}

void CScoreEditor::SplitVoices() {
    EditPartSelection(kLabelSplitVoices, [&] {
        m_part->UpdateSelectedChords(m_transaction,
                                     [](CStemChunk& chord, COperationTransaction* transaction) {
                                         chord.SplitIntoTwoVoicesWithUndo(transaction);
                                     });
    });
}

void CScoreEditor::AlignVertically() {
    EditPartSelection(kLabelVerticalAlignment, [&] { m_part->SplitOrJoinSelectedVerticals(m_transaction); });
}

void CScoreEditor::SwapStems() {
    EditPartSelection(kLabelSwapStems, [&] { m_part->SwapSelectedStems(m_transaction); });
}

void CScoreEditor::ToggleHalfBeams() {
    EditPartSelection(kLabelHalfBeams, [&] { m_part->ToggleSelectedHalfBeams(m_transaction); });
}

void CScoreEditor::DeleteSelectedArticulations() {
    CheckLayoutGeneration();
    if (!m_part)
        return;
    // The selection stays: further commands may follow on the same chords.
    InGroup(m_transaction, kLabelDeleteArticulations,
            [&] { m_part->DeleteSelectedArticulations(m_transaction); });
    EnsureLayoutCurrent();
}

void CScoreEditor::DeleteSelectedObjects() {
    CheckLayoutGeneration();
    if (!m_score)
        return;
    InGroup(m_transaction, kLabelDeleteSelection, [&] { m_score->DeleteSelection(m_transaction); });
    // Deleting may remove whole columns, which the printed systems still name until the part is laid out.
    EnsureLayoutCurrent();
    ResetSelectionState(true);
}

void CScoreEditor::RestoreDefaultVoices() {
    CheckLayoutGeneration();
    if (!m_part || !m_part->GetSystemManager())
        return;
    InGroup(m_transaction, kLabelDefaultVoices, [&] {
        m_part->ClearSelectedPermanentVoices(m_transaction);
        m_part->GetSystemManager()->ReorderAllVoices(m_transaction);
    });
    ResetSelectionState(true);
}

// ---- Printed-system and staff commands

void CScoreEditor::InsertSystemBelow() {
    InsertSystemNextTo(false);
}

void CScoreEditor::InsertSystemAbove() {
    InsertSystemNextTo(true);
}

void CScoreEditor::InsertSystemNextTo(bool above) {
    CheckLayoutGeneration();
    CSystemManager* grid = m_part ? m_part->GetSystemManager() : nullptr;
    CSystem* neighbour = nullptr;
    if (m_systemLine)
        neighbour = above ? m_systemLine->GetFirstSystem() : m_systemLine->GetLastSystem();
    if (!grid || !neighbour)
        return;
    const int index = grid->IndexOfSystem(neighbour);
    if (index == CSystemManager::NotFound)
        return;
    const int32_t pageWidth = m_page ? m_page->GetWidth() : CPart::kLineAloneWidth;
    InGroup(m_transaction, above ? kLabelInsertSystemAbove : kLabelInsertSystemBelow, [&] {
        CSystem* added = grid->InsertSystem(m_transaction, above ? index : index + 1, above);
        if (!added)
            return;
        neighbour->CopyFormatTo(added, m_transaction, false, true, false);
        // As wide as the page, the new column takes a printed line of its own.
        added->Resize(m_transaction, pageWidth);
        // A column put in front joins its measures to the key signatures and clefs in force before them.
        if (above)
            grid->LinkAllKeySignaturesAndClefs();
        grid->ReorderAllVoices(m_transaction);
    });
    EnsureLayoutCurrent();
}

void CScoreEditor::RemoveSystem() {
    CheckLayoutGeneration();
    CSystemManager* grid = m_part ? m_part->GetSystemManager() : nullptr;
    if (!grid || !m_systemLine || m_systemLine->GetColumnCount() == 0)
        return;
    // The columns are taken before the first deletion: the printed system names them until the next layout.
    std::vector<CSystem*> columns;
    for (int i = 0; i < m_systemLine->GetColumnCount(); ++i) {
        if (CSystem* system = m_systemLine->GetSystem(i))
            columns.push_back(system);
    }
    InGroup(m_transaction, kLabelDeleteSystem, [&] {
        for (CSystem* column : columns) {
            // The part never loses its last column: that one is emptied instead.
            if (grid->GetSystemCount() < 2) {
                for (int row = 0; row < column->GetMeasureCount(); ++row) {
                    if (CMeasure* measure = column->GetMeasure(row))
                        measure->ClearContents(m_transaction, false);
                }
                break;
            }
            column->Delete(m_transaction);
        }
        grid->ReorderAllVoices(m_transaction);
    });
    EnsureLayoutCurrent();
}

void CScoreEditor::RemoveStaffLine() {
    CheckLayoutGeneration();
    if (!m_staffLine || !CanRemoveStaff())
        return;
    // The staff line opens its own group ("Delete staff").
    m_staffLine->DeleteStaff(m_transaction);
    EnsureLayoutCurrent();
}

bool CScoreEditor::CanRemoveStaff() {
    CheckLayoutGeneration();
    return m_systemLine && m_systemLine->CountNonOssiaStaves() > 1;
}

bool CScoreEditor::CanInsertStaffAbove() {
    return CanInsertStaffNextTo(true);
}

bool CScoreEditor::CanInsertStaffBelow() {
    return CanInsertStaffNextTo(false);
}

bool CScoreEditor::CanInsertStaffNextTo(bool above) {
    CheckLayoutGeneration();
    const CSystemManager* grid = m_part ? m_part->GetSystemManager() : nullptr;
    const CStaff* staff = m_staffLine ? m_staffLine->GetStaff() : nullptr;
    if (!grid || !staff || !m_systemLine)
        return false;
    if (grid->GetRegularStaffCount() < 2)
        return true;
    // Above a regular staff after the first; below the first regular staff or an ossia staff, which counts
    // -1 so that the regular staff after it is the first.
    const int regular = staff->GetRegularIndex();
    if (above ? regular <= 0 : regular > 0)
        return false;
    return !m_systemLine->ShowsStaff(grid->GetRegularStaff(above ? regular - 1 : regular + 1));
}

bool CScoreEditor::CanInsertStaff() {
    return CanInsertStaffAbove() || CanInsertStaffBelow();
}

bool CScoreEditor::IsOssiaStaff() {
    CheckLayoutGeneration();
    return m_staffLine && m_staffLine->IsOssiaStaff();
}

// ---- Score passes

void CScoreEditor::ApplyAutoBeams() {
    CheckLayoutGeneration();
    if (!m_score)
        return;
    RunSelectedMeasuresPass(*m_score, m_transaction, m_view, kLabelAutoBeams,
                            &CScore::RebeamSelectedMeasures);
    CheckLayoutGeneration();
}

void CScoreEditor::ApplyAutoSpace() {
    CheckLayoutGeneration();
    if (!m_score)
        return;
    RunSelectedMeasuresPass(*m_score, m_transaction, m_view, kLabelAutoSpace, &CScore::RespaceMarkedSystems);
    CheckLayoutGeneration();
}

void CScoreEditor::AlignChordDiagrams() {
    CheckLayoutGeneration();
    if (!m_score)
        return;
    InGroup(m_transaction, kLabelAlignSymbols, [&] {
        if (!m_score->AlignLowestPitch(m_transaction, CGuitarChordChunk::kTag, true))
            m_score->AlignLowestPitch(m_transaction, CGuitarChordChunk::kTag, false);
    });
    EnsureLayoutCurrent();
}
