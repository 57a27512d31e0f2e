/*
 * Changes a chunk's position within its measure and keeps the chunk list in order. The constructor
 * notes the old position and the place there while both still hold; Execute passes the new ones to
 * SetMeasureChunkPosition.
 */
#include "score/undo/OpMeasureChunkMove.h"

#include "score/model/MeasureChunk.h"
#include "score/structure/Measure.h"

COpMeasureChunkMove::COpMeasureChunkMove(CMeasureChunk* chunk, int32_t position)
    : CValueChangeOperation(chunk ? chunk->GetPosition() : 0, position),
      m_earlierBefore(chunk && chunk->GetMeasure() ? chunk->GetMeasure()->CountEarlierAtPosition(chunk)
                                                   : -1) {
    SetMergeKey(MergeChunkMove);
    SetPathFromMeasureChunk(chunk);
}

COpMeasureChunkMove::COpMeasureChunkMove(const Path& path, int32_t oldPosition, int32_t newPosition,
                                         int earlier)
    : CValueChangeOperation(oldPosition, newPosition), m_earlierAfter(earlier) {
    SetMergeKey(MergeChunkMove);
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpMeasureChunkMove::Execute() {
    if (!EnsureResolved())
        return false;
    auto* chunk = dynamic_cast<CMeasureChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    return SetMeasureChunkPosition(chunk, GetNewValue(), m_earlierAfter);
}

std::unique_ptr<COperation> COpMeasureChunkMove::CreateInverse() const {
    // Old and new swap: a move from 100 to 250 by a chunk with one other before it at 100 gives a
    // move from 250 to 100 with earlier 1.
    auto inverse =
        std::make_unique<COpMeasureChunkMove>(GetPath(), GetNewValue(), GetOldValue(), m_earlierBefore);
    inverse->SetScore(GetScore());
    return inverse;
}

bool SetMeasureChunkPosition(CMeasureChunk* chunk, int32_t position, int earlier) {
    if (!chunk)
        return false;
    chunk->SetMeasurePosition(position);
    if (CMeasure* measure = chunk->GetMeasure()) {
        // Sorting comes first to bring the chunk among those at its new position; only then can it
        // be placed behind a given number of them.
        measure->SortChunks();
        measure->PlaceAtPosition(chunk, earlier);
        measure->RefreshOrderDependents();
    }
    return true;
}
