/*
 * Represents one piece of a tie in a measure and gives it a hit rectangle. Voice and deletion are
 * passed on to the shared tie data, so acting on one piece acts on the whole tie. The rectangle is
 * built from the tie's stored points and the piece's own horizontal extent, and must exist before
 * Draw can work out the line lengths kept in it.
 */
#include "score/spanning/TieChunk.h"

#include <algorithm>
#include <array>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/spanning/TieChunkData.h"

CTieChunk::CTieChunk(int32_t id, CTieChunkData* tie) : CLongChunk(kTag, id, tie) {}

CTieChunkData* CTieChunk::GetTie() const {
    return static_cast<CTieChunkData*>(GetData());
}

int32_t CTieChunk::GetVoice() const {
    return GetTie() ? GetTie()->GetVoice() : -1;
}

bool CTieChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)flag;
    return GetTie() && GetTie()->DeleteWithUndo(transaction);
}

bool CTieChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t /*mode*/, uint32_t /*command*/,
                               uint32_t /*extra*/) const {
    return false;
}

void CTieChunk::PlaceInStaffLine(CChunkPlacementPool& /*pool*/, std::vector<int32_t>& /*placements*/,
                                 const CChunkHitRect* /*item*/) {}

void CTieChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                              std::vector<int32_t>& hitRects) {
    (void)sizeUnit;
    const CTieChunkData* tie = GetTie();
    if (!tie)
        return;
    const std::array<int32_t, CTieChunkData::kPointCount>& points = tie->GetPoints();
    // The inner points' heights are relative to their ends, so they are added first. End heights
    // of 1000 with an offset of -256 give a rectangle from 744 to 1000.
    const int64_t heights[] = {points[1], int64_t(points[1]) + points[3], points[7],
                               int64_t(points[7]) + points[5]};
    const int64_t low = *std::min_element(std::begin(heights), std::end(heights));
    const int64_t high = *std::max_element(std::begin(heights), std::end(heights));
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset);
    record->Set(this, left, ClampToInt32(low), right, ClampToInt32(high), left);
    // Resets the lengths on every rebuild, so drawing does not go on using those of an earlier
    // layout.
    record->SetExtras(-1, -1);
    hitRects.push_back(index);
}
