/*
 * Gives a tremolo piece its area for hit testing and passes deletion on to the tremolo that owns
 * it. The piece holds no musical state of its own: BuildHitRects reads the start and end x that
 * CLongTremoloChunkData has set on it, so those extents must be current before the rectangles are
 * built. Placement and edit actions are empty, so neither changes anything.
 */
#include "score/spanning/LongTremoloChunk.h"

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/spanning/LongTremoloChunkData.h"

CLongTremoloChunk::CLongTremoloChunk(int32_t id, CLongTremoloChunkData* tremolo)
    : CLongChunk(kTag, id, tremolo) {}

CLongTremoloChunkData* CLongTremoloChunk::GetTremolo() const {
    return static_cast<CLongTremoloChunkData*>(GetData());
}

bool CLongTremoloChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t /*flag*/) {
    if (CLongTremoloChunkData* tremolo = GetTremolo())
        tremolo->DeleteWithUndo(transaction);
    // The tremolo's destructor destroys its pieces, so this object may be gone after the call
    // above; no member may be used from here on.
    return true;
}

bool CLongTremoloChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t /*mode*/, uint32_t /*command*/,
                                       uint32_t /*extra*/) const {
    return false;
}

void CLongTremoloChunk::PlaceInStaffLine(CChunkPlacementPool& /*pool*/, std::vector<int32_t>& /*placements*/,
                                         const CChunkHitRect* /*item*/) {}

void CLongTremoloChunk::HandleEditAction(CChunkPlacement* /*placement*/, int32_t /*x*/,
                                         int32_t /*verticalValue*/, COperationTransaction* /*transaction*/) {}

void CLongTremoloChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t /*sizeUnit*/,
                                      std::vector<int32_t>& hitRects) {
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    // The sum is taken in 64 bits because 2147483000 + 1000 would overflow int32_t; the result is
    // then clamped.
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset);
    record->Set(this, left, kHitBandLow, right, kHitBandHigh, left);
    hitRects.push_back(index);
}
