// Edits that reach every chord of a staff, a part or the score from one note or rest's properties: head
// shapes of similar or selected notes, a duration parameter on every chord or rest, and the refresh of a
// measure after a note value changed.

#include <cstdint>
#include <vector>

#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"

namespace {

constexpr uint32_t kTagVertical = MakeTag("vert");

// The voice chunks of every vertical event of the staff, measure by measure. The measures' lists are copied
// first: the edits made on the chunks may re-sort them.
template <class F> void ForEachVoiceChunk(const CStaff& staff, F&& f) {
    for (int m = 0; m < staff.GetMeasureCount(); ++m) {
        const CMeasure* measure = staff.GetMeasure(m);
        if (measure == nullptr)
            continue;
        for (CMeasureChunk* chunk : measure->CopyChunkList()) {
            auto* event =
                chunk->GetTag() == kTagVertical ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
            for (int32_t slot = 0; event != nullptr && slot < CVerticalEventChunk::kVoiceCount; ++slot)
                if (CDurationChunk* voice = event->GetVoiceChunk(slot))
                    f(voice);
        }
    }
}

CStemChunk* AsChord(CDurationChunk* chunk) {
    return chunk->GetTag() == CStemChunk::kTag ? dynamic_cast<CStemChunk*>(chunk) : nullptr;
}

} // namespace

void CStaff::SetSimilarNoteHeads(COperationTransaction* transaction, const CNoteChunk* note, int32_t shape) {
    if (note == nullptr)
        return;
    ForEachVoiceChunk(*this, [&](CDurationChunk* chunk) {
        if (CStemChunk* chord = AsChord(chunk))
            chord->SetHeadShapeOfMatchingNotesWithUndo(transaction, note, shape);
    });
}

void CSystemManager::SetSelectedNoteHeads(COperationTransaction* transaction, int32_t shape) {
    for (CStaff* staff : GetStaves()) {
        ForEachVoiceChunk(*staff, [&](CDurationChunk* chunk) {
            CStemChunk* chord = AsChord(chunk);
            for (int i = 0; chord != nullptr && i < chord->GetNoteCount(); ++i) {
                CNoteChunk* head = chord->GetNoteAt(i);
                if (head != nullptr && head->IsSelected() && head->GetHeadShape() != shape)
                    head->SetHeadShapeWithUndo(transaction, shape);
            }
        });
    }
}

void CScore::SetVoiceParam(COperationTransaction* transaction, int32_t index, int32_t value, bool chords,
                           bool rests) {
    for (int p = 0; p < GetPartCount(); ++p) {
        const CPart* part = GetPart(p);
        const CSystemManager* grid = part != nullptr ? part->GetSystemManager() : nullptr;
        if (grid == nullptr)
            continue;
        for (CStaff* staff : grid->GetStaves()) {
            ForEachVoiceChunk(*staff, [&](CDurationChunk* chunk) {
                const bool take =
                    chunk->CanHoldNotes() ? chords : (rests && chunk->GetTag() == CRestChunk::kTag);
                if (take && chunk->GetParam(index) != value)
                    chunk->SetParamWithUndo(transaction, index, value);
            });
        }
    }
}

void CMeasure::Refresh(COperationTransaction* transaction) {
    RefreshOrderDependents();
    Rebeam(transaction);
}
