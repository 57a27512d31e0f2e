#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

// Sets an indexed property of a spanning symbol (CLongChunkData::SetProperty). Successive changes of the
// same index on the same symbol fold into one.
class COpLongChunkProperty
    : public CValueChangeOperation<CLongChunkOperation, COpLongChunkProperty, int32_t, true> {
public:
    // From the live data object; the old value is its property of that index.
    COpLongChunkProperty(CLongChunkData* data, int32_t index, int32_t value);
    // From stored values (the inverse).
    COpLongChunkProperty(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // False when the data object is not found.
    bool Execute() override;
};
