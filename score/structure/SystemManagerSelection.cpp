// The grid's edits of the selection: passes over every row, beaming or unbeaming the selected chords and
// deleting the selection column by column.

#include <vector>

#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// Any vertical event of the staff holds a chord ('stem' or 'tstm') in a voice slot.
bool HasChords(const CStaff& staff) {
    // The search ends at the first chord. Empty measure slots are passed over, and so are chunks
    // that are not vertical events.
    for (int slot = 0; slot < staff.GetMeasureCount(); ++slot) {
        const CMeasure* measure = staff.GetMeasure(slot);
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
            for (int32_t voice = 0; event && voice < CVerticalEventChunk::kVoiceCount; ++voice) {
                const CDurationChunk* chunk = event->GetVoiceChunk(voice);
                // A voice slot can hold a duration chunk with another tag, so the tag decides; a
                // staff with only such chunks counts as having no chords.
                if (chunk &&
                    (chunk->GetTag() == CStemChunk::kTag || chunk->GetTag() == CTabulatureStemChunk::kTag))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

// The staff is called before any is tested, so a staff that reports true does not stop the pass
// over the rest.
bool CSystemManager::ResetSelectedStems(COperationTransaction* transaction) {
    bool any = false;
    for (CStaff* staff : GetStaves())
        any = staff->ResetSelectedStems(transaction) || any;
    return any;
}

void CSystemManager::UpdateSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    for (CStaff* staff : GetStaves())
        staff->UpdateSelectedChords(transaction, action);
}

void CSystemManager::ProcessSelectedVerticals(COperationTransaction* transaction,
                                              const TVerticalAction& action) {
    for (CStaff* staff : GetStaves())
        staff->ProcessSelectedVerticals(transaction, action);
}

void CSystemManager::ProcessSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    for (CStaff* staff : GetStaves())
        staff->ProcessSelectedChords(transaction, action);
}

void CSystemManager::ApplyToSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    for (CStaff* staff : GetStaves())
        staff->ApplyToSelectedChords(transaction, action);
}

void CSystemManager::UpdateAllVerticalLayouts(const TVerticalAction& action) {
    for (CStaff* staff : GetStaves())
        staff->UpdateVerticalLayout(action);
}

void CSystemManager::MoveAllLongChunksToEndsStaff(COperationTransaction* transaction) {
    for (CStaff* staff : GetStaves())
        staff->MoveLongChunksToEndsStaff(transaction);
}

void CSystemManager::CollectSelection(std::vector<CScoreObject*>& list) const {
    for (int i = 0; i < GetSystemCount(); ++i)
        GetSystem(i)->CollectSelection(list);
}

// As in ResetSelectedStems, the call comes first so that each column is cleared even after an
// earlier one reported true.
bool CSystemManager::ClearMarkedRegularMeasures(COperationTransaction* transaction) {
    bool cleared = false;
    for (int i = 0; i < GetSystemCount(); ++i)
        cleared = GetSystem(i)->ClearMarkedRegularMeasures(transaction) || cleared;
    return cleared;
}

void CSystemManager::ClearSelectedPermanentVoices(COperationTransaction* transaction) {
    for (CStaff* staff : GetStaves())
        staff->ClearSelectedPermanentVoices(transaction);
}

// The choice between beaming and unbeaming is made for each staff separately, so one call can
// unbeam the selection on one staff and beam it on another. Staves without chords are skipped
// entirely, clean-up included.
void CSystemManager::ToggleBeamSelection(COperationTransaction* transaction) {
    for (CStaff* staff : GetStaves()) {
        if (!HasChords(*staff))
            continue;
        // A true result means that beams were undone and the toggle is finished for this staff;
        // only otherwise is the selection beamed.
        if (!staff->UnbeamSelection(transaction)) {
            // Normal and grace chords are beamed in separate runs, voice by voice, so a beam never
            // mixes the two kinds.
            for (const bool grace : {false, true}) {
                for (int voice = 0; voice < CStaff::kVoiceCount; ++voice)
                    staff->BeamSelection(transaction, voice, grace);
            }
        }
        // The clean-up follows both branches, because either can leave beams or other long chunks
        // without enough members.
        staff->ReleaseLonelyBeams(transaction);
        staff->RemoveIncompleteLongChunks(transaction);
    }
}

void CSystemManager::DeleteSelection(COperationTransaction* transaction) {
    std::vector<CSystem*> columns;
    // The columns are listed beforehand because deleting one shifts the indexes of those after it.
    for (int column = 0; column < GetSystemCount(); ++column)
        columns.push_back(GetSystem(column));
    for (CSystem* system : columns) {
        // A deletion may have taken this column out of the grid already, so it is looked up by
        // pointer before it is used.
        if (IndexOfSystem(system) == NotFound)
            continue;
        system->DeleteSelectedInMeasures(transaction);
        // A column stays as long as one of its measures is still shown; only its selected contents
        // are gone then.
        if (!system->AllMeasuresHidden())
            continue;
        // The count is read anew for each column, since the grid must keep one. With two columns
        // that both end up hidden, the first is deleted and the second, now the last, is emptied
        // through ClearAll, which also reduces the part to one staff.
        if (GetSystemCount() < 2) {
            ClearAll(transaction);
            return;
        }
        system->Delete(transaction);
    }
    // The column now in front may be a different one than before, so the first column is fetched
    // only after the deletions.
    if (CSystem* first = GetFirstSystem())
        first->ReorderVoices(transaction, false);
}
