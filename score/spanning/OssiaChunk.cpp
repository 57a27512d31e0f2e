/*
 * Provides the hit area of an ossia piece and decides which command filters it answers to. The
 * rectangle spans the piece's current extents, which COssiaChunkData sets, in a narrow band around
 * a fixed base pitch.
 */
#include "score/spanning/OssiaChunk.h"

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/spanning/OssiaChunkData.h"

COssiaChunk::COssiaChunk(int32_t id, COssiaChunkData* ossia) : CForwardingLongChunk(kTag, id, ossia) {}

COssiaChunkData* COssiaChunk::GetOssia() const {
    return static_cast<COssiaChunkData*>(GetData());
}

bool COssiaChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                 uint32_t extra) const {
    (void)area;
    (void)command;
    // This bit overrides the mode: mode 0x100 with extra 0x1 gives false, while the same mode with
    // extra 0x2 gives true.
    if (extra & 0x1)
        return false;
    return (mode & 0x100) != 0;
}

void COssiaChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                                std::vector<int32_t>& hitRects) {
    (void)sizeUnit;
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    // Without a record nothing is added to the list, so hitRects only receives indexes whose
    // rectangle has been set.
    if (!record)
        return;
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset);
    const int64_t pitch = COssiaChunkData::kBasePitch;
    record->Set(this, left, ClampToInt32(pitch - kHitMargin), right, ClampToInt32(pitch + kHitMargin), left);
    hitRects.push_back(index);
}
