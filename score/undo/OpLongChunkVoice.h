#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

// Sets the voice of a spanning symbol (CLongChunkData::SetVoice; -1 all voices).
class COpLongChunkVoice : public CValueChangeOperation<CLongChunkOperation, COpLongChunkVoice> {
public:
    // From the live data object; the old voice is its current one.
    COpLongChunkVoice(CLongChunkData* data, int32_t voice);
    // From stored values (the inverse).
    COpLongChunkVoice(const Path& path, int32_t oldVoice, int32_t newVoice);

    // False when the data object is not found.
    bool Execute() override;
};
