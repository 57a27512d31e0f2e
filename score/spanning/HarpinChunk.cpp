/*
 * Gives each piece of a hairpin its clickable area, its grips and the response to dragging them.
 * Type, base pitch and opening are read from the shared hairpin on each call, so a piece keeps no
 * copy that could go stale. The grips placed at the ends come back to HandleEditAction as
 * placements, whose flags decide what the drag changes.
 */
#include "score/spanning/HarpinChunk.h"

#include <cstdlib>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkPlacement.h"
#include "score/spanning/HairpinChunkData.h"

CHarpinChunk::CHarpinChunk(int32_t id, CHairpinChunkData* hairpin)
    : CForwardingLongChunk(kTag, id, hairpin) {}

CHairpinChunkData* CHarpinChunk::GetHairpin() const {
    // The cast relies on the constructor, which accepts only a hairpin as data; the result can be
    // null, so callers test it.
    return static_cast<CHairpinChunkData*>(GetData());
}

uint32_t CHarpinChunk::GetPaletteCommandId() const {
    // A piece without a hairpin, or with any type other than softer, counts as a crescendo.
    return GetHairpin() && GetHairpin()->GetType() == CDynamicsChunkData::kTypeSofter
               ? CHairpinChunkData::kCommandDecrescendo
               : CHairpinChunkData::kCommandCrescendo;
}

bool CHarpinChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t mode, uint32_t command,
                                  uint32_t extra) const {
    if (extra & 0x1)
        return true;
    // A failed test here does not end the search: mode 0x140 with a foreign command still matches
    // through 0x100 below.
    if ((mode & 0x40) && (command == 0 || command == CHairpinChunkData::kCommandCrescendo ||
                          command == CHairpinChunkData::kCommandDecrescendo))
        return true;
    if (mode & (0x100 | 0x400 | 0x100000))
        return true;
    // Both bits are needed: mode 0x10010 with command 0 matches, mode 0x10 alone does not.
    return (mode & 0x10) && (mode & 0x10000) && command == 0;
}

void CHarpinChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                                 std::vector<int32_t>& hitRects) {
    const CHairpinChunkData* hairpin = GetHairpin();
    if (!hairpin)
        return;
    // Widened to 64 bits so that adding or subtracting the opening cannot overflow. With an
    // opening of 512 the rectangle is 1024 units high, centred on the base pitch.
    const int64_t pitch = hairpin->GetBasePitch();
    const int64_t opening = hairpin->GetMainProperty();
    AddHitRect(pool, xOffset, sizeUnit, pitch + opening, pitch - opening, hitRects);
}

void CHarpinChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                    const CChunkHitRect* item) {
    const CHairpinChunkData* hairpin = GetHairpin();
    if (!hairpin || !item)
        return;
    const int32_t pitch = hairpin->GetBasePitch();
    const int32_t upper = ClampToInt32(int64_t(pitch) + hairpin->GetMainProperty());
    const int32_t lower = ClampToInt32(int64_t(pitch) - hairpin->GetMainProperty());
    const bool louder = hairpin->GetType() == CDynamicsChunkData::kTypeLouder;
    // The first and last tests are independent: a hairpin of one piece gets all three grips, a
    // middle piece none. The point has one grip at the base pitch, the open end two at the edges.
    if (IsFirstPiece()) {
        if (louder) {
            AddHandle(pool, placements, kHandleStart, item->GetX1(), pitch, item->GetExtra2());
        } else {
            AddHandle(pool, placements, kGripStartUpper, item->GetX1(), upper, item->GetExtra2());
            AddHandle(pool, placements, kGripStartLower, item->GetX1(), lower, item->GetExtra2());
        }
    }
    if (IsLastPiece()) {
        if (louder) {
            AddHandle(pool, placements, kGripEndUpper, item->GetX2(), upper, item->GetExtra1());
            AddHandle(pool, placements, kGripEndLower, item->GetX2(), lower, item->GetExtra1());
        } else {
            AddHandle(pool, placements, kHandleEnd, item->GetX2(), pitch, item->GetExtra1());
        }
    }
}

void CHarpinChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                    COperationTransaction* transaction) {
    CHairpinChunkData* hairpin = GetHairpin();
    if (!hairpin || !placement)
        return;
    const int32_t flags = placement->GetPoint();
    if (flags & kEditOpening) {
        // The absolute distance makes the upper and lower grips act alike. A drag to 600 units
        // above or below the base pitch gives an opening of 600, while one to 50 units is raised
        // to 128.
        const int64_t distance = std::llabs(int64_t(verticalValue) - hairpin->GetBasePitch());
        hairpin->SetMainPropertyWithUndo(
            transaction, ClampToInt32(std::max<int64_t>(distance, CHairpinChunkData::kMinimumOpening)));
    }
    // Runs for every drag, with all flags passed on, since one grip may carry the opening flag
    // together with common ones.
    HandleCommonEdit(placement, flags, x, verticalValue, transaction);
}
