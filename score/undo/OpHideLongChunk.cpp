/*
 * Shows or hides a spanning symbol through its data object.
 */
#include "score/undo/OpHideLongChunk.h"

#include "score/spanning/LongChunkData.h"

COpHideLongChunk::COpHideLongChunk(CLongChunkData* data, bool hidden)
    : CValueChangeOperation(data && data->IsHidden(), hidden) {
    SetPathFromLongChunkData(data, OwnPath());
}

COpHideLongChunk::COpHideLongChunk(const Path& path, bool oldHidden, bool newHidden)
    : CValueChangeOperation(oldHidden, newHidden) {
    OwnPath().ids = path.ids;
}

bool COpHideLongChunk::Execute() {
    // The flag exists on the general data class, so this works for a spanning symbol of whatever
    // kind, without a cast.
    CLongChunkData* data = ResolveLongChunkData();
    if (!data)
        return false;
    data->SetHidden(GetNewValue());
    return true;
}
