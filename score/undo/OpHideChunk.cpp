/*
 * Sets the hidden flag of a measure chunk found by its path.
 */
#include "score/undo/OpHideChunk.h"

#include "score/model/MeasureChunk.h"

// A null chunk counts as shown.
COpHideChunk::COpHideChunk(CMeasureChunk* chunk, bool hidden)
    : CValueChangeOperation(chunk && chunk->IsHidden(), hidden) {
    SetPathFromMeasureChunk(chunk);
}

COpHideChunk::COpHideChunk(const Path& path, bool oldHidden, bool newHidden)
    : CValueChangeOperation(oldHidden, newHidden) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpHideChunk::Execute() {
    if (!EnsureResolved())
        return false;
    // SetHidden belongs to CChunk, so no cast to a measure chunk is needed.
    CChunk* chunk = GetTargetChunk(PathChunk);
    if (!chunk)
        return false;
    chunk->SetHidden(GetNewValue());
    return true;
}
