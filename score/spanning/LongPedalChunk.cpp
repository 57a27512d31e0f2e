/*
 * Lets one measure's stretch of a pedal line be matched with palette commands, hit and given step
 * handles. The piece keeps only pointers to its steps and takes kind, base pitch and height from
 * the line's data object at each call, so a change there needs no copying here.
 */
#include "score/spanning/LongPedalChunk.h"

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"

CLongPedalChunk::CLongPedalChunk(int32_t id, CLongPedalChunkData* pedal)
    : CForwardingLongChunk(kTag, id, pedal) {}

CLongPedalChunkData* CLongPedalChunk::GetPedal() const {
    // The cast needs no check: the constructor accepts only a pedal line's data object as the
    // link.
    return static_cast<CLongPedalChunkData*>(GetData());
}

uint32_t CLongPedalChunk::GetPaletteCommandId() const {
    const CLongPedalChunkData* pedal = GetPedal();
    return pedal && pedal->GetKind() == CLongPedalChunkData::kKindSloped ? kCommandSloped : kCommandBracket;
}

bool CLongPedalChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t mode, uint32_t command,
                                     uint32_t extra) const {
    if (extra & 0x1)
        return true;
    if ((mode & 0x40) && (command == kCommandBracket || command == kCommandSloped || command == 0))
        return true;
    // This test decides alone and comes before the one for 0x100: with mode 0x110 a sloped line
    // answers false to the bracket command but true to the sloped one.
    if ((mode & 0x10) && command == kCommandBracket) {
        const CLongPedalChunkData* pedal = GetPedal();
        return pedal && pedal->GetKind() == CLongPedalChunkData::kKindBracket;
    }
    if (mode & 0x100)
        return true;
    return (mode & 0x10) && (mode & 0x10000) && command == 0;
}

void CLongPedalChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t /*sizeUnit*/,
                                    std::vector<int32_t>& hitRects) {
    const CLongPedalChunkData* pedal = GetPedal();
    if (!pedal)
        return;
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    // Sums are formed in 64 bits and then clamped, so extreme coordinates cannot overflow.
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset);
    const int64_t base = pedal->GetBasePitch();
    record->Set(this, left, ClampToInt32(base), right, ClampToInt32(base + pedal->GetHeight()), left);
    hitRects.push_back(index);
}

void CLongPedalChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                       const CChunkHitRect* item) {
    if (!item)
        return;
    // The item starts at the piece's start x on the line: the measure's x on the line lies that far left.
    const int32_t measureX = ClampToInt32(int64_t(item->GetX1()) - GetStartX());
    for (CLongPedalStepChunk* step : m_steps)
        step->PlaceHandles(pool, placements, measureX);
}
