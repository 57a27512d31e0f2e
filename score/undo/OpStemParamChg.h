#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

// Changes a parameter by index of a chord, tablature chord or rest (CDurationChunk::GetParam / SetParam).
class COpStemParamChg
    : public CValueChangeOperation<CVerticalEventOperation, COpStemParamChg, int32_t, true> {
public:
    // From the live chunk: the old value is its current one.
    COpStemParamChg(CDurationChunk* chunk, int32_t index, int32_t value);
    // From stored values (the inverse).
    COpStemParamChg(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // SetDurationChunkParam with the new value; false when the chunk is not found.
    bool Execute() override;
};

// CDurationChunk::SetParam; false without a chunk.
bool SetDurationChunkParam(CDurationChunk* chunk, int32_t index, int32_t value);
