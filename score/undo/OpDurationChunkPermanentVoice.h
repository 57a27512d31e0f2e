#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

// Changes the permanent voice of a chord, tablature chord or rest (the voice the user pinned it to; -1 none).
class COpDurationChunkPermanentVoice
    : public CValueChangeOperation<CVerticalEventOperation, COpDurationChunkPermanentVoice> {
public:
    // From the live chunk: the old value is its current one.
    COpDurationChunkPermanentVoice(CDurationChunk* chunk, int32_t voice);
    // From stored values (the inverse).
    COpDurationChunkPermanentVoice(const Path& path, int32_t oldValue, int32_t newValue);

    // Applies the new value; false when the chunk is not found.
    bool Execute() override;
};
