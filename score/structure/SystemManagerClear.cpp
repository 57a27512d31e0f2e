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
#include "score/undo/OpSystemDel.h"
#include "score/undo/OperationTransaction.h"

namespace {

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

} // namespace

bool CSystem::DetachForDelete(COperationTransaction* transaction) {
    if (IsRecording(transaction)) {
        Resize(transaction, GetStoredWidth());
        RecordBarlineValues(GetLeftBarline(), transaction);
        RecordBarlineValues(GetRightBarline(), transaction);
    }
    if (OwnsTimeSignature())
        GetTimeSignature()->DeleteWithUndo(transaction, 0);
    for (int row = 0; row < GetMeasureCount(); ++row) {
        CMeasure* measure = GetMeasure(row);
        if (measure && !measure->ClearContents(transaction, false))
            return false;
    }
    return true;
}

bool CSystemManager::ClearAll(COperationTransaction* transaction) {
    // 1. Every column records what its deletion loses and empties its measures.
    for (const std::unique_ptr<CSystem>& system : m_systems) {
        if (system && !system->DetachForDelete(transaction))
            return false;
    }

    // 2. The rows below the first go, last first, each with its measures from the last to the first; undo
    // gives each row back with its names, grouping, instrument entry and voices.
    while (m_staves.size() > 1) {
        // A grid with an empty slot is not whole; nothing is taken from it.
        CStaff* staff = m_staves.back().get();
        if (!staff)
            return false;
        if (IsRecording(transaction)) {
            for (int column = staff->GetMeasureCount() - 1; column >= 0; --column) {
                CMeasure* measure = staff->GetMeasure(column);
                if (measure && !measure->DeleteWithUndo(transaction))
                    return false;
            }
        }
        if (!staff->RemoveEmptiedRow(transaction))
            return false;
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
            if (measure && !measure->DeleteWithUndo(transaction))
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
