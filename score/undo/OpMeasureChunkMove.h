#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMeasureChunk;

// Moves a measure chunk horizontally inside its measure. Successive moves of one chunk that chain (each
// starts where the previous one ended) fold into one operation, so a drag leaves a single step in the
// history.
class COpMeasureChunkMove : public CValueChangeOperation<CScoreAtomOperation, COpMeasureChunkMove> {
public:
    // From the live chunk: the path is its measure's with the chunk in the chunk entry, the old position the
    // chunk's current one.
    COpMeasureChunkMove(CMeasureChunk* chunk, int32_t position);
    // From stored values (the inverse).
    COpMeasureChunkMove(const Path& path, int32_t oldPosition, int32_t newPosition);

    // SetMeasureChunkPosition with the new position; false when the chunk is not found.
    bool Execute() override;

    int32_t GetOldPosition() const { return GetOldValue(); }
    int32_t GetNewPosition() const { return GetNewValue(); }
};

// Stores a measure chunk's position; its measure re-sorts the chunk list and recomputes its pitch context and
// event times. The direct form of COpMeasureChunkMove; true.
bool SetMeasureChunkPosition(CMeasureChunk* chunk, int32_t position);
