#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMeasureSimplePosChunk;

// Changes the vertical position word of a positioned symbol (CMeasureSimplePosChunk::SetPitch). Successive
// changes of one symbol that chain fold into one operation, as a drag does.
class COpMeasureChunkSimplePosPitch
    : public CValueChangeOperation<CScoreAtomOperation, COpMeasureChunkSimplePosPitch> {
public:
    // From the live symbol; the old word is its current one.
    COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* chunk, int32_t pitch);
    // From stored values (the inverse).
    COpMeasureChunkSimplePosPitch(const Path& path, int32_t oldPitch, int32_t newPitch);

    // Stores the new word; false when the symbol is not found.
    bool Execute() override;

    int32_t GetOldPitch() const { return GetOldValue(); }
    int32_t GetNewPitch() const { return GetNewValue(); }
};
