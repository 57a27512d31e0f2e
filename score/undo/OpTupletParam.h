#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTupletChunkData;

// Sets a bracket height of a tuplet by index (CTupletChunkData::SetBracketHeight: 0 start, 1 end).
class COpTupletParam : public CValueChangeOperation<CLongChunkOperation, COpTupletParam, int32_t, true> {
public:
    // From the live tuplet; the old value is the height of that index.
    COpTupletParam(CTupletChunkData* tuplet, int32_t index, int32_t value);
    // From stored values (the inverse).
    COpTupletParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // False when the tuplet is not found.
    bool Execute() override;
};
