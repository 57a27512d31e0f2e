// Structure edits of a whole staff: deleting it with its ossia staves, and its spanning symbols.

#include <memory>

#include "midi/model/MidiInstrument.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpStaffDel.h"
#include "score/undo/OpStaffNameAbbr.h"
#include "score/undo/OpStaffTemplate.h"
#include "score/undo/OpStaffVoiceInstr.h"
#include "score/undo/OpStaffVoiceSettings.h"
#include "score/undo/OperationTransaction.h"

// Takes the front symbol each time instead of iterating, because one deletion may remove several.
// The part is laid out again once, after the loop.
void CStaff::DeleteLongChunks(COperationTransaction* transaction) {
    // A symbol that does not leave the list ends the loop, so it always ends.
    while (GetLongChunkCount() > 0) {
        const int before = GetLongChunkCount();
        GetLongChunk(0)->DeleteWithUndo(transaction);
        if (GetLongChunkCount() >= before)
            break;
    }
    if (CPart* part = GetPart())
        part->Relayout();
}

void CStaff::ClearMeasures(COperationTransaction* transaction) {
    // Runs from the last column down, so a deletion does not shift the measures still to be
    // visited.
    for (int column = GetMeasureCount() - 1; column >= 0; --column) {
        if (CMeasure* measure = GetMeasure(column))
            measure->DeleteWithUndo(transaction);
    }
}

// Stores the row's present values in the transaction without changing them, so that they are
// recorded ahead of the deletion itself. A voice without an instrument slot adds nothing.
void CStaff::RecordRowValues(COperationTransaction* transaction) {
    if (!IsRecording(transaction))
        return;
    SetBracketFlags(transaction, m_groupFlags);
    SetDrumSet(transaction, m_drumKits);
    transaction->Add(std::make_unique<COpStaffNameAbbr>(this, m_name, m_abbreviation));
    transaction->Add(std::make_unique<COpStaffTemplate>(this, m_instrumentIndex));
    for (int voice = 0; voice < kVoiceCount; ++voice) {
        if (const CMidiInstrument* instrument = GetVoiceInstrumentSlot(voice)) {
            transaction->Add(std::make_unique<COpStaffVoiceInstr>(this, voice, instrument->GetOwnProgram()));
            transaction->Add(
                std::make_unique<COpStaffVoiceSettings>(this, voice, instrument->GetVoiceSettings()));
        }
    }
}

// Without recording, the grid drops the row at once. With recording, the values go in first and
// COpStaffDel follows, and the result is that of adding this operation.
bool CStaff::RemoveEmptiedRow(COperationTransaction* transaction) {
    if (!IsRecording(transaction)) {
        if (!m_systemManager)
            return false;
        m_systemManager->RemoveStaff(this);
        return true;
    }
    RecordRowValues(transaction);
    return transaction->Add(std::make_unique<COpStaffDel>(this));
}

bool CStaff::Delete(COperationTransaction* transaction) {
    // Grid and part are fetched now because the staff's members must not be read after the row is
    // removed.
    CSystemManager* grid = m_systemManager;
    CPart* part = GetPart();
    if (!grid || grid->IndexOfStaff(this) == CSystemManager::NotFound)
        return false;
    // A part keeps at least one regular staff.
    if (m_ossiaKind == 0 && grid->GetRegularStaffCount() <= 1)
        return false;
    if (transaction)
        transaction->Begin(kTextDeleteStaff);

    // Ossia staves of kind 1 directly above and kind 2 directly below go first. The neighbour is
    // fetched again after each deletion, and a refused deletion ends the loop, which would
    // otherwise meet the same staff forever. The recursion is one level deep, since an ossia staff
    // skips this block.
    if (m_ossiaKind == 0) {
        for (CStaff* above = GetPrev(); above && above->GetOssiaKind() == 1; above = GetPrev()) {
            if (!above->Delete(transaction))
                break;
        }
        for (CStaff* below = GetNext(); below && below->GetOssiaKind() == 2; below = GetNext()) {
            if (!below->Delete(transaction))
                break;
        }
    }
    // The row must be empty before it is removed: spanning symbols first, then the measures.
    DeleteLongChunks(transaction);
    ClearMeasures(transaction);

    const bool deleted = RemoveEmptiedRow(transaction);
    // The staff is gone: only the part is used from here.
    if (part)
        part->NormaliseBracketing(transaction);
    if (transaction)
        transaction->End();
    return deleted;
}
