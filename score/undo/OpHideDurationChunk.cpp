/*
 * Sets the hidden flag of a chord, tablature chord or rest that Execute finds by its path.
 */
#include "score/undo/OpHideDurationChunk.h"

#include "score/model/DurationChunk.h"

COpHideDurationChunk::COpHideDurationChunk(CDurationChunk* chunk, bool hidden)
    : CValueChangeOperation(chunk ? chunk->IsHidden() : bool{}, hidden) {
    SetPathFromVoiceChunk(chunk);
}

COpHideDurationChunk::COpHideDurationChunk(const Path& path, bool oldValue, bool newValue)
    : CValueChangeOperation(oldValue, newValue) {
    // The path names an event and a chunk in it, hence two levels where COpHideChunk has one.
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpHideDurationChunk::Execute() {
    if (!EnsureResolved())
        return false;
    CDurationChunk* chunk = GetTargetVoiceChunk();
    if (!chunk)
        return false;
    chunk->SetHidden(GetNewValue());
    return true;
}
