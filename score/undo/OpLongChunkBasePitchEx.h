#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

// Sets the vertical position of a spanning symbol that has one (CLongChunkData::SetBasePitch). Successive
// changes of the same symbol fold into one, so that a vertical drag undoes in one step.
class COpLongChunkBasePitchEx
    : public CValueChangeOperation<CLongChunkOperation, COpLongChunkBasePitchEx, int32_t> {
public:
    // From the live data object; the old value is its base pitch.
    COpLongChunkBasePitchEx(CLongChunkData* data, int32_t basePitch);
    // From stored values (the inverse).
    COpLongChunkBasePitchEx(const Path& path, int32_t oldValue, int32_t newValue);

    // False when the data object is not found.
    bool Execute() override;
};
