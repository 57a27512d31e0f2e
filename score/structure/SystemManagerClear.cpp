// Emptying a whole part down to one staff and one column (CSystemManager::ClearAll).
#include <memory>
#include <vector>

#include "score/model/BarlineChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpBarlineAltRepeatEnd.h"
#include "score/undo/OpBarlineAltRepeatNum.h"
#include "score/undo/OpMeasureChunkDel.h"
#include "score/undo/OpMeasureDel.h"
#include "score/undo/OpStaffDel.h"
#include "score/undo/OpSystemDel.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Deletes every chunk of the measure with undo, front first. A chunk whose own deletion leaves it in the
// list is deleted as a plain measure chunk; false when even that fails (the measure then keeps it).
bool DeleteAllChunks(CMeasure& measure, COperationTransaction* transaction) {
    while (measure.GetChunkCount() > 0) {
        CMeasureChunk* chunk = measure.GetChunk(0);
        const int before = measure.GetChunkCount();
        chunk->DeleteWithUndo(transaction, 0);
        if (measure.GetChunkCount() < before)
            continue;
        const bool deleted = IsRecording(transaction)
                                 ? transaction->Add(std::make_unique<COpMeasureChunkDel>(chunk))
                                 : DetachChunkFromMeasure(chunk);
        if (!deleted)
            return false;
    }
    return true;
}

// Records every value of the barline with its current value, so that undoing the deletion of a column gives
// the barline re-created under the same id its values back. The endings go through their plain operations:
// the setters that fit the type to the ending would change the type on the way. The barline's jump symbols
// are deleted with undo first, so that undo puts them back on the re-created barline.
void RecordBarlineValues(CBarlineChunk* barline, COperationTransaction* transaction) {
    if (!barline || !IsRecording(transaction))
        return;
    for (int index = CBarlineChunk::ParamType; index <= CBarlineChunk::ParamRepeatCount; ++index)
        barline->SetParamWithUndo(transaction, index, barline->GetParam(index));
    transaction->Add(std::make_unique<COpBarlineAltRepeatNum>(barline, barline->GetEndingMask()));
    transaction->Add(std::make_unique<COpBarlineAltRepeatEnd>(barline, barline->GetEndingEnd()));
    barline->DeleteJumpsWithUndo(transaction);
}

// A column prepares for its deletion: its width and its barlines' values are recorded (undo restores them),
// its own time signature is deleted and its measures lose every chunk, with undo.
bool DetachColumnForDelete(CSystem& system, COperationTransaction* transaction) {
    if (IsRecording(transaction)) {
        system.Resize(transaction, system.GetStoredWidth());
        RecordBarlineValues(system.GetLeftBarline(), transaction);
        RecordBarlineValues(system.GetRightBarline(), transaction);
    }
    if (system.OwnsTimeSignature())
        system.GetTimeSignature()->DeleteWithUndo(transaction, 0);
    for (int row = 0; row < system.GetMeasureCount(); ++row) {
        CMeasure* measure = system.GetMeasure(row);
        if (measure && !DeleteAllChunks(*measure, transaction))
            return false;
    }
    return true;
}

// Deletes an emptied measure with undo: the key signature it starts goes first, then its rectangle, format
// parameters and flags are recorded (so that undo gives the measure re-created under its id its values
// back) and the measure leaves its cell. The cells after it in its row are gone by then, so nothing is handed
// on. Without a history the measure leaves its cell directly.
bool DeleteEmptiedMeasure(CMeasure& measure, COperationTransaction* transaction) {
    if (!IsRecording(transaction)) {
        measure.RemoveFromGrid(nullptr);
        return true;
    }
    if (CKeySignatureChunk* key = measure.GetKeySignature(); key && key->IsFirstMeasure(&measure))
        key->DeleteWithUndo(transaction, 0);
    measure.SetRecognitionRect(transaction, measure.GetRecognitionRect());
    // The line count last: on undo it is restored first, and the base and mask it resets come after it.
    for (int index : {CMeasure::ParamDistanceAbove, CMeasure::ParamDistanceBelow, CMeasure::ParamLineSpacing,
                      CMeasure::ParamLowerLevel, CMeasure::ParamHiddenLines, CMeasure::ParamLineBase,
                      CMeasure::ParamLineCount})
        measure.SetParam(transaction, index, measure.GetParam(index));
    measure.MakeRepeatLast(transaction, measure.IsRepeatLast());
    measure.SetVisible(transaction, measure.IsVisible());
    return transaction->Add(std::make_unique<COpMeasureDel>(&measure));
}

} // namespace

bool CSystemManager::ClearAll(COperationTransaction* transaction) {
    // 1. Every column records what its deletion loses and empties its measures.
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (system && !DetachColumnForDelete(*system, transaction))
            return false;
    }

    // 2. The rows below the first go, last first, each with its measures from the last to the first.
    while (m_staves.size() > 1) {
        // A grid with an empty slot is not whole; nothing is taken from it.
        CStaff* staff = m_staves.back().get();
        if (!staff)
            return false;
        if (IsRecording(transaction)) {
            for (int column = staff->GetMeasureCount() - 1; column >= 0; --column) {
                CMeasure* measure = staff->GetMeasure(column);
                if (measure && !DeleteEmptiedMeasure(*measure, transaction))
                    return false;
            }
            if (!transaction->Add(std::make_unique<COpStaffDel>(staff)))
                return false;
        } else {
            RemoveStaff(staff);
        }
    }

    // 3. The columns after the first go, last first; each keeps the barline it shares with the column before,
    // so the first column keeps both of its barlines.
    while (m_systems.size() > 1) {
        CSystem* system = m_systems.back().get();
        if (!system)
            return false;
        if (IsRecording(transaction)) {
            for (int index = CSystem::PropertySpacing; index < CSystem::PropertyCount; ++index)
                system->SetProperty(transaction, index, system->GetProperty(index));
            if (system->GetMultiRestCount() != 0)
                system->SetMultiRest(transaction, 0);
        }
        for (int row = system->GetMeasureCount() - 1; row >= 0; --row) {
            CMeasure* measure = system->GetMeasure(row);
            if (measure && !DeleteEmptiedMeasure(*measure, transaction))
                return false;
        }
        const bool deleted = IsRecording(transaction)
                                 ? transaction->Add(std::make_unique<COpSystemDel>(system, false))
                                 : DeleteSystem(system, false);
        if (!deleted)
            return false;
    }

    // 4. What remains is no longer marked.
    if (CSystem* first = GetFirstSystem()) {
        for (int row = 0; row < first->GetMeasureCount(); ++row) {
            if (CMeasure* measure = first->GetMeasure(row))
                measure->DeselectMeasure();
        }
    }
    return true;
}
