/*
 * Gives a tuplet bracket its clickable area, its two end handles and its answer to palette
 * commands and dragging. BuildHitRects has to run before PlaceInStaffLine, which takes the handle
 * positions and the end indent from the rectangle made there. A drag arrives in HandleEditAction,
 * which tells the ends apart by the point stored in the placement. The pieces keep no heights of
 * their own but read and write the shared CTupletChunkData, so an edit on one piece counts for the
 * whole bracket.
 */
#include "score/spanning/TupletChunk.h"

#include <algorithm>
#include <limits>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/PropertiesOwner.h"
#include "score/spanning/TupletChunkData.h"

namespace {

// Document preference 8208 "Triplet Angle": 0 "Flat", 1 "Beamed", 2 "Round", 3 "None".
constexpr int32_t kPreferenceTripletAngle = 8208;
constexpr int32_t kAngleFlat = 0;
constexpr int32_t kAngleNone = 3;

} // namespace

CTupletChunk::CTupletChunk(int32_t id, CTupletChunkData* tuplet) : CForwardingLongChunk(kTag, id, tuplet) {}

CTupletChunkData* CTupletChunk::GetTuplet() const {
    // The constructor takes only a CTupletChunkData, which makes the unchecked cast valid. The
    // result can be null, so the methods below test it before use.
    return static_cast<CTupletChunkData*>(GetData());
}

uint32_t CTupletChunk::GetPaletteCommandId() const {
    return GetTuplet() ? GetTuplet()->GetPaletteCommandId() : CTupletChunkData::kCommandCustom;
}

bool CTupletChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                  uint32_t extra) const {
    (void)area;
    if (extra & 0x1)
        return true;
    // kCommandSeptuplet (16561) is tested by itself because it lies outside the run 16498 to 16503
    // that the range test covers.
    const bool tupletCommand =
        command == 0 || command == CTupletChunkData::kCommandSeptuplet ||
        (command >= CTupletChunkData::kCommandDuplet && command <= CTupletChunkData::kCommandCustom);
    if ((mode & 0x40) && tupletCommand)
        return true;
    if (mode & (0x100 | 0x400 | 0x100000))
        return true;
    return (mode & 0x10) && (mode & 0x10000) && command == 0;
}

bool CTupletChunk::IsLevel() const {
    const IPropertiesOwner* settings = GetDocumentSettings();
    const int32_t angle = settings ? settings->GetPreferenceInt(kPreferenceTripletAngle) : kAngleFlat;
    // A value outside the four styles (the preference is not registered) counts as the default, "Flat".
    return angle == kAngleFlat || angle == kAngleNone || angle < kAngleFlat || angle > kAngleNone;
}

int32_t CTupletChunk::GetDrawnEndHeight() const {
    const CTupletChunkData* tuplet = GetTuplet();
    if (!tuplet)
        return 0;
    // Only the drawn value is levelled. The stored end height stays as it is and shows again once
    // the preference changes to "Beamed" or "Round".
    return tuplet->GetBracketHeight(IsLevel() ? 0 : 1);
}

void CTupletChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                    COperationTransaction* transaction) {
    CTupletChunkData* tuplet = GetTuplet();
    if (!tuplet || !placement)
        return;
    const int32_t flags = placement->GetPoint();
    // A level bracket keeps both ends at one height, so either end's drag moves both.
    const bool level = IsLevel();
    // The two points are separate bits. Writing just one height of a level bracket would leave an
    // old value in the other, which would reappear as a slope when the preference changes.
    if ((flags & kPointStart) || level)
        tuplet->SetBracketHeightWithUndo(transaction, 0, verticalValue);
    if ((flags & kPointEnd) || level)
        tuplet->SetBracketHeightWithUndo(transaction, 1, verticalValue);
    HandleCommonEdit(placement, flags, x, verticalValue, transaction);
}

void CTupletChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                    const CChunkHitRect* item) {
    const CTupletChunkData* tuplet = GetTuplet();
    if (!tuplet || !item)
        return;
    // A piece that is both first and last gets both handles; a middle piece gets none.
    if (IsFirstPiece()) {
        const int32_t index = pool.Allocate();
        if (CChunkPlacement* placement = pool.GetRecord(index)) {
            placement->Set(item->GetX1(), tuplet->GetBracketHeight(0), kPlacementKind, this, kPointStart);
            placement->SetFlags(CChunkPlacement::kFlagLineX);
            placement->SetExtra(0);
            placements.push_back(index);
        }
    }
    if (IsLastPiece()) {
        const int32_t index = pool.Allocate();
        if (CChunkPlacement* placement = pool.GetRecord(index)) {
            placement->Set(item->GetX2(), GetDrawnEndHeight(), kPlacementKind, this, kPointEnd);
            placement->SetFlags(CChunkPlacement::kFlagLineX);
            // The end indent that BuildHitRects kept with the rectangle.
            placement->SetExtra(item->GetExtra1());
            placements.push_back(index);
        }
    }
}

void CTupletChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                                 std::vector<int32_t>& hitRects) {
    const CTupletChunkData* tuplet = GetTuplet();
    if (!tuplet)
        return;
    const int32_t endIndent = GetPieceEndIndent(sizeUnit);
    const int32_t start = tuplet->GetBracketHeight(0);
    const int32_t end = GetDrawnEndHeight();
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    // The sums are formed in 64 bits and clamped, so extreme positions stop at the int32 limits
    // instead of wrapping.
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset + endIndent);
    // Either end may be the higher one, hence min and max. With start 0x08801000 and end
    // 0x08801400 the rectangle spans 0x08800E00 to 0x08801600.
    record->Set(this, left, ClampToInt32(int64_t(std::min(start, end)) - kHitMargin), right,
                ClampToInt32(int64_t(std::max(start, end)) + kHitMargin), left);
    record->SetExtras(endIndent, 0);
    hitRects.push_back(index);
}
