#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTrillChunkData;

// Sets the permutation level of a trill (CTrillChunkData::SetValue).
class COpTrillChangeValue : public CValueChangeOperation<CLongChunkOperation, COpTrillChangeValue, int32_t> {
public:
    // From the live trill; the old value is its GetValue.
    COpTrillChangeValue(CTrillChunkData* trill, int32_t level);
    // From stored values (the inverse).
    COpTrillChangeValue(const Path& path, int32_t oldValue, int32_t newValue);

    // False when the trill is not found.
    bool Execute() override;
};
