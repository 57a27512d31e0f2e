/*
 * Gives a glissando piece its hit area and passes deletion on to the whole glissando. It derives
 * from CLongChunk directly, so selection is not forwarded, and it offers no handles and matches no
 * command.
 */
#include "score/spanning/GlissChunk.h"

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/spanning/GlissChunkData.h"

CGlissChunk::CGlissChunk(int32_t id, CGlissChunkData* glissando) : CLongChunk(kTag, id, glissando) {}

CGlissChunkData* CGlissChunk::GetGlissando() const {
    // The constructor accepts only a CGlissChunkData, which is what permits the unchecked cast.
    return static_cast<CGlissChunkData*>(GetData());
}

bool CGlissChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t /*flag*/) {
    return GetGlissando() && GetGlissando()->DeleteWithUndo(transaction);
}

bool CGlissChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t /*mode*/, uint32_t /*command*/,
                                 uint32_t /*extra*/) const {
    return false;
}

void CGlissChunk::PlaceInStaffLine(CChunkPlacementPool& /*pool*/, std::vector<int32_t>& /*placements*/,
                                   const CChunkHitRect* /*item*/) {}

void CGlissChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t /*sizeUnit*/,
                                std::vector<int32_t>& hitRects) {
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    // No end indent is added here: start 100, end 300 and offset 50 give 150 to 350.
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset);
    // The vertical band is constant, so the hit area does not follow the pitch of the notes.
    record->Set(this, left, kHitBandLow, right, kHitBandHigh, left);
    record->SetExtras(-1, -1);
    hitRects.push_back(index);
}
