/*
 * Changes the voice slot of a chunk inside its own vertical event. Execute resolves the chunk, and
 * SetDurationChunkVoice leaves the placing to the event.
 */
#include "score/undo/OpDurationChunkVoice.h"

#include "score/model/DurationChunk.h"
#include "score/model/VerticalEventChunk.h"

bool SetDurationChunkVoice(CDurationChunk* chunk, int32_t voice) {
    CVerticalEventChunk* event = chunk ? chunk->GetVerticalEvent() : nullptr;
    // The current slot goes along for the occupant: a chunk moving from 0 to 2 sends the one in 2
    // to 0.
    return event && event->PlaceVoiceChunk(chunk, voice, chunk->GetVoice());
}

COpDurationChunkVoice::COpDurationChunkVoice(CDurationChunk* chunk, int32_t voice)
    : CValueChangeOperation(chunk ? chunk->GetVoice() : int32_t{}, voice) {
    SetPathFromVoiceChunk(chunk);
}

COpDurationChunkVoice::COpDurationChunkVoice(const Path& path, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(oldValue, newValue) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpDurationChunkVoice::Execute() {
    if (!EnsureResolved())
        return false;
    CDurationChunk* chunk = GetTargetVoiceChunk();
    if (!chunk)
        return false;
    return SetDurationChunkVoice(chunk, GetNewValue());
}
