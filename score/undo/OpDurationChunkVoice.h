#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

// Moves a chord, tablature chord or rest to another voice slot of its vertical event; the chunk in that slot
// takes the chunk's former slot.
class COpDurationChunkVoice : public CValueChangeOperation<CVerticalEventOperation, COpDurationChunkVoice> {
public:
    // From the live chunk: the old value is its current one.
    COpDurationChunkVoice(CDurationChunk* chunk, int32_t voice);
    // From stored values (the inverse).
    COpDurationChunkVoice(const Path& path, int32_t oldValue, int32_t newValue);

    // Applies the new value; false when the chunk is not found.
    bool Execute() override;
};

// The chunk's event places it in the slot (CVerticalEventChunk::PlaceVoiceChunk); the chunk that stood there
// takes the chunk's former slot. False without an event or for a slot outside 0..3.
bool SetDurationChunkVoice(CDurationChunk* chunk, int32_t voice);
