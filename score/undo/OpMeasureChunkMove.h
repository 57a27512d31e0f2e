#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMeasureChunk;

// Moves a measure chunk horizontally inside its measure. Successive moves of one chunk that chain (each
// starts where the previous one ended) fold into one operation, so a drag leaves a single step in the
// history. The inverse puts the chunk back at its old place among the chunks at its old position.
class COpMeasureChunkMove : public CValueChangeOperation<CScoreAtomOperation, COpMeasureChunkMove> {
public:
    // From the live chunk: the path is its measure's with the chunk in the chunk entry, the old position the
    // chunk's current one.
    COpMeasureChunkMove(CMeasureChunk* chunk, int32_t position);
    // From stored values (the inverse); earlier: the number of chunks at the new position the chunk goes
    // behind (-1: where the sort puts it).
    COpMeasureChunkMove(const Path& path, int32_t oldPosition, int32_t newPosition, int earlier = -1);

    // SetMeasureChunkPosition with the new position; false when the chunk is not found.
    bool Execute() override;
    // The move back, to the old position and the old place there.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetOldPosition() const { return GetOldValue(); }
    int32_t GetNewPosition() const { return GetNewValue(); }

private:
    // Chunks at the old position that stood before it (CMeasure::CountEarlierAtPosition); -1 when not known.
    int m_earlierBefore = -1;
    // The place the move gives it at the new position (-1: where the sort puts it).
    int m_earlierAfter = -1;
};

// Stores a measure chunk's position; its measure re-sorts the chunk list (placing the chunk behind earlier of
// the chunks at the position when earlier is 0 or above) and recomputes its pitch context and event times.
// The direct form of COpMeasureChunkMove; true.
bool SetMeasureChunkPosition(CMeasureChunk* chunk, int32_t position, int earlier = -1);
