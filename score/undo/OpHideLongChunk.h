#pragma once

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

// Hides or shows a spanning symbol (CLongChunkData::SetHidden).
class COpHideLongChunk : public CValueChangeOperation<CLongChunkOperation, COpHideLongChunk, bool> {
public:
    // From the live data object; the old flag is its current one.
    COpHideLongChunk(CLongChunkData* data, bool hidden);
    // From stored values (the inverse).
    COpHideLongChunk(const Path& path, bool oldHidden, bool newHidden);

    // False when the data object is not found.
    bool Execute() override;
};
