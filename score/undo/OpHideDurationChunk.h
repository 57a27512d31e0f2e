#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ValueChangeOperation.h"
#include "score/undo/VerticalEventOperation.h"

// Hides or shows a chord, tablature chord or rest.
class COpHideDurationChunk
    : public CValueChangeOperation<CVerticalEventOperation, COpHideDurationChunk, bool> {
public:
    // From the live chunk: the old value is its current one.
    COpHideDurationChunk(CDurationChunk* chunk, bool hidden);
    // From stored values (the inverse).
    COpHideDurationChunk(const Path& path, bool oldValue, bool newValue);

    // Applies the new value; false when the chunk is not found.
    bool Execute() override;
};
