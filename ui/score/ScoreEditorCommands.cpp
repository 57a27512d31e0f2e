// The editor's commands on the selection, on the current printed system and staff line, and the score-wide
// passes of the view's menus. Each edit is one undo group on the document's transaction; the current part or
// the score does the work.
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

} // namespace

// ---- Commands on the selection

void CScoreEditor::BeamSelection() {
    CheckLayoutGeneration();
    if (!m_part)
        return;
    InGroup(m_transaction, kLabelBeamNotes, [&] { m_part->ToggleBeamSelection(m_transaction); });
    // The new beams change the stems, which change the spacing the second layout finds.
    EnsureLayoutCurrent();
    EnsureLayoutCurrent();
    ResetSelectionState(true);
}

bool CScoreEditor::FlipSelectedStems() {
    CheckLayoutGeneration();
    if (!m_part)
        return false;
    bool flipped = false;
    InGroup(m_transaction, kLabelFlipStems, [&] { flipped = m_part->ResetSelectedStems(m_transaction); });
    EnsureLayoutCurrent();
    ResetSelectionState(true);
    return flipped;
}

void CScoreEditor::SplitVoices() {
    CheckLayoutGeneration();
    if (!m_part)
        return;
    InGroup(m_transaction, kLabelSplitVoices, [&] {
        m_part->UpdateSelectedChords(m_transaction,
                                     [](CStemChunk& chord, COperationTransaction* transaction) {
                                         chord.SplitIntoTwoVoicesWithUndo(transaction);
                                     });
    });
    EnsureLayoutCurrent();
    ResetSelectionState(true);
}

void CScoreEditor::AlignVertically() {
    CheckLayoutGeneration();
    if (!m_part)
        return;
    InGroup(m_transaction, kLabelVerticalAlignment,
            [&] { m_part->SplitOrJoinSelectedVerticals(m_transaction); });
    EnsureLayoutCurrent();
    ResetSelectionState(true);
}

void CScoreEditor::SwapStems() {
    CheckLayoutGeneration();
    if (!m_part)
        return;
    InGroup(m_transaction, kLabelSwapStems, [&] { m_part->SwapSelectedStems(m_transaction); });
    EnsureLayoutCurrent();
    ResetSelectionState(true);
}

void CScoreEditor::ToggleHalfBeams() {
    CheckLayoutGeneration();
    if (!m_part)
        return;
    InGroup(m_transaction, kLabelHalfBeams, [&] { m_part->ToggleSelectedHalfBeams(m_transaction); });
    EnsureLayoutCurrent();
    ResetSelectionState(true);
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
    CheckLayoutGeneration();
    CSystemManager* grid = m_part ? m_part->GetSystemManager() : nullptr;
    CSystem* last = m_systemLine ? m_systemLine->GetLastSystem() : nullptr;
    if (!grid || !last)
        return;
    const int index = grid->IndexOfSystem(last);
    if (index == CSystemManager::NotFound)
        return;
    const int32_t pageWidth = m_page ? m_page->GetWidth() : CPart::kLineAloneWidth;
    InGroup(m_transaction, kLabelInsertSystemBelow, [&] {
        CSystem* added = grid->InsertSystem(m_transaction, index + 1, false);
        if (!added)
            return;
        last->CopyFormatTo(added, m_transaction, false, true, false);
        // As wide as the page, the new column takes a printed line of its own.
        added->Resize(m_transaction, pageWidth);
        grid->ReorderAllVoices(m_transaction);
    });
    EnsureLayoutCurrent();
}

void CScoreEditor::InsertSystemAbove() {
    CheckLayoutGeneration();
    CSystemManager* grid = m_part ? m_part->GetSystemManager() : nullptr;
    CSystem* first = m_systemLine ? m_systemLine->GetFirstSystem() : nullptr;
    if (!grid || !first)
        return;
    const int index = grid->IndexOfSystem(first);
    if (index == CSystemManager::NotFound)
        return;
    const int32_t pageWidth = m_page ? m_page->GetWidth() : CPart::kLineAloneWidth;
    InGroup(m_transaction, kLabelInsertSystemAbove, [&] {
        CSystem* added = grid->InsertSystem(m_transaction, index, true);
        if (!added)
            return;
        first->CopyFormatTo(added, m_transaction, false, true, false);
        added->Resize(m_transaction, pageWidth);
        // The new column's measures join the key signatures and clefs in force before them.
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
    CheckLayoutGeneration();
    const CSystemManager* grid = m_part ? m_part->GetSystemManager() : nullptr;
    const CStaff* staff = m_staffLine ? m_staffLine->GetStaff() : nullptr;
    if (!grid || !staff || !m_systemLine)
        return false;
    if (grid->GetRegularStaffCount() < 2)
        return true;
    const int regular = staff->GetRegularIndex();
    if (regular <= 0)
        return false;
    return !m_systemLine->ShowsStaff(grid->GetRegularStaff(regular - 1));
}

bool CScoreEditor::CanInsertStaffBelow() {
    CheckLayoutGeneration();
    const CSystemManager* grid = m_part ? m_part->GetSystemManager() : nullptr;
    const CStaff* staff = m_staffLine ? m_staffLine->GetStaff() : nullptr;
    if (!grid || !staff || !m_systemLine)
        return false;
    if (grid->GetRegularStaffCount() < 2)
        return true;
    // An ossia staff counts -1: the regular staff after it is the first.
    const int regular = staff->GetRegularIndex();
    if (regular > 0)
        return false;
    return !m_systemLine->ShowsStaff(grid->GetRegularStaff(regular + 1));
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
    InGroup(m_transaction, kLabelAutoBeams, [&] {
        if (!m_score->RebeamSelectedMeasures(m_transaction) && m_view)
            m_view->ShowMessage(kMessageSelectAllFirst);
        m_score->Relayout(nullptr);
        m_score->Relayout(nullptr);
    });
    CheckLayoutGeneration();
}

void CScoreEditor::ApplyAutoSpace() {
    CheckLayoutGeneration();
    if (!m_score)
        return;
    InGroup(m_transaction, kLabelAutoSpace, [&] {
        if (!m_score->RespaceSelectedMeasures(m_transaction) && m_view)
            m_view->ShowMessage(kMessageSelectAllFirst);
        m_score->Relayout(nullptr);
        m_score->Relayout(nullptr);
    });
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
