#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

class CRestChunk;

// Changes the vertical position word of a rest. Successive changes of one rest in one group (a drag) fold
// into one operation.
class COpRestBasePitch : public CValueChangeOperation<CVerticalEventOperation, COpRestBasePitch> {
public:
    // From the live rest: the old word is its current one.
    COpRestBasePitch(CRestChunk* rest, int32_t word);
    // From stored values (the inverse).
    COpRestBasePitch(const Path& path, int32_t oldWord, int32_t newWord);

    // Stores the new word; false when the rest is not found.
    bool Execute() override;
};
