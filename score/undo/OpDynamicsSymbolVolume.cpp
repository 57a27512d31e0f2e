/*
 * Stores a new playback volume on a dynamics mark that Execute finds by its path, keeping the old
 * volume beside it.
 */
#include "score/undo/OpDynamicsSymbolVolume.h"

#include "score/model/DynaSymbolChunk.h"

COpDynamicsSymbolVolume::COpDynamicsSymbolVolume(CDynaSymbolChunk* chunk, int32_t volume)
    : CValueChangeOperation(chunk ? chunk->GetVolume() : 0, volume) {
    SetPathFromMeasureChunk(chunk);
}

COpDynamicsSymbolVolume::COpDynamicsSymbolVolume(const Path& path, int32_t oldVolume, int32_t newVolume)
    : CValueChangeOperation(oldVolume, newVolume) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpDynamicsSymbolVolume::Execute() {
    if (!EnsureResolved())
        return false;
    // A chunk of another type casts to null, so the operation fails without changing it.
    auto* chunk = dynamic_cast<CDynaSymbolChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    chunk->SetVolume(GetNewValue());
    return true;
}
