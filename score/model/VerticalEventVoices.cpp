// Operations of a vertical event over all its voices: whether two events can be joined, deleting voices,
// and the mean velocity of its heads.
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"

bool CVerticalEventChunk::CanMergeWith(const CVerticalEventChunk& other) const {
    if (CountVoices(false) + other.CountVoices(false) > kVoiceCount)
        return false;
    for (int v = 0; v < kVoiceCount; ++v) {
        const CDurationChunk* own = GetVoiceChunk(v);
        if (!own || !own->GetBeam())
            continue;
        for (int w = 0; w < kVoiceCount; ++w) {
            const CDurationChunk* theirs = other.GetVoiceChunk(w);
            if (theirs && theirs->GetBeam() == own->GetBeam())
                return false;
        }
    }
    return true;
}

void CVerticalEventChunk::DeleteAllVoicesWithUndo(COperationTransaction* transaction) {
    for (int v = 0; v < kVoiceCount; ++v)
        if (CDurationChunk* chunk = GetVoiceChunk(v))
            chunk->DeleteWithUndo(transaction, 0);
}

void CVerticalEventChunk::DeleteEmptyChordsWithUndo(COperationTransaction* transaction) {
    for (int v = 0; v < kVoiceCount; ++v) {
        CDurationChunk* chunk = GetVoiceChunk(v);
        if (chunk && !chunk->HasContent())
            chunk->DeleteWithUndo(transaction, 0);
    }
}
