/*
 * Pins a chord, tablature chord or rest to a permanent voice: the constructors store old and new
 * value with a path, and Execute writes the new value to the chunk it resolves.
 */
#include "score/undo/OpDurationChunkPermanentVoice.h"

#include "score/model/DurationChunk.h"

COpDurationChunkPermanentVoice::COpDurationChunkPermanentVoice(CDurationChunk* chunk, int32_t voice)
    : CValueChangeOperation(chunk ? chunk->GetPermanentVoice() : int32_t{}, voice) {
    SetPathFromVoiceChunk(chunk);
}

COpDurationChunkPermanentVoice::COpDurationChunkPermanentVoice(const Path& path, int32_t oldValue,
                                                               int32_t newValue)
    : CValueChangeOperation(oldValue, newValue) {
    SetDepth(2);
    // Only ids are copied; Execute has to resolve them.
    OwnPath().ids = path.ids;
}

bool COpDurationChunkPermanentVoice::Execute() {
    if (!EnsureResolved())
        return false;
    CDurationChunk* chunk = GetTargetVoiceChunk();
    if (!chunk)
        return false;
    chunk->SetPermanentVoice(GetNewValue());
    return true;
}
