/*
 * Gives one piece of a slur its geometry and its editing behaviour. The shape lives in the slur,
 * which the pieces share: two end heights and two control points stored as offsets from their
 * ends. BuildHitRects turns that into a rectangle and keeps the indents with it; PlaceInStaffLine
 * reads the rectangle back to place the drag handles, and HandleEditAction takes a dragged handle
 * and writes the result to the slur through its undo methods. GetCurve yields the coordinates
 * along the whole slur, seen from this piece.
 */
#include "score/spanning/SlurChunk.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"

namespace {

// The new x of a control point: 0 when the drag would take it to or past its end.
int32_t ControlX(int64_t x) {
    // A control point at 600 dragged 650 towards its end gives -50 and is stored as 0, so it stops
    // level with the end instead of crossing it.
    return x < 1 ? 0 : ClampToInt32(x);
}

// The new height of a control point relative to its end height: the distance when it is at least one staff
// step, else one step down (distance below 1) or up.
int32_t ControlHeight(int64_t distance) {
    // Distances of 300 and -300 pass unchanged, while 100 becomes 256 and -100 becomes -256. A
    // distance of exactly 0 counts as downward and gives -256.
    if (distance >= CSlurChunk::kOneStep || distance <= -CSlurChunk::kOneStep)
        return ClampToInt32(distance);
    return distance < 1 ? -CSlurChunk::kOneStep : CSlurChunk::kOneStep;
}

} // namespace

CSlurChunk::CSlurChunk(int32_t id, CSlurChunkData* slur) : CArcChunk(kTag, id, slur) {}

CSlurChunkData* CSlurChunk::GetSlur() const {
    return static_cast<CSlurChunkData*>(GetData());
}

uint32_t CSlurChunk::GetPaletteCommandId() const {
    return CSlurChunkData::kCommandLegato;
}

// The tests are alternatives: bit 0 of extra matches whatever the mode and command are. The area
// is ignored, so the answer is the same for every rectangle of the piece.
bool CSlurChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                uint32_t extra) const {
    (void)area;
    if (extra & 0x1)
        return true;
    if ((mode & 0x40) && (command == CSlurChunkData::kCommandLegato || command == 0))
        return true;
    if (mode & (0x100 | 0x400 | 0x100000))
        return true;
    return (mode & 0x10) && (mode & 0x10000) && command == 0;
}

CSlurChunk::SCurve CSlurChunk::GetCurve(int32_t left, int32_t right, int32_t staffSize, bool clip) const {
    SCurve curve;
    const CSlurChunkData* slur = GetSlur();
    if (!slur)
        return curve;
    const CArcChunkData::SPoint first = slur->GetPoint(1);
    const CArcChunkData::SPoint second = slur->GetPoint(2);
    const int32_t startHeight = slur->GetEndHeight(true);
    const int32_t endHeight = slur->GetEndHeight(false);
    // Adding the raw lengths before and after the piece stretches its span to the whole slur, so
    // that neighbouring pieces work out the same curve, each in its own coordinates. 64-bit sums
    // keep long slurs from overflowing before the final clamp.
    int64_t x0 = int64_t(left) - GetRawLengthBefore();
    int64_t x3 = int64_t(right) + GetRawLengthAfter();
    if (clip) {
        // The start indent is negative, so subtracting it moves x0 right: with a staff size of
        // 1600 it is -900 and x0 grows by 900. The end indent is 450 there and moves x3 right by
        // that much.
        if (!IsFirstPiece())
            x0 -= slur->GetStartIndent(staffSize);
        if (!IsLastPiece())
            x3 += slur->GetEndIndent(staffSize);
    }
    int64_t x1 = x0 + first.x;
    // The second control point stores its x leftwards from the end, which is why it is subtracted
    // here and in PlaceInStaffLine.
    int64_t x2 = x3 - second.x;
    if (clip) {
        // On a short slur the control points would cross. With ends at 0 and 1000 and both offsets
        // at 600 they fall on 600 and 400, and both move to the midpoint 500. The limits that
        // follow then hold all points between x0 and x3, whatever the offsets.
        if (x1 > x2)
            x1 = x2 = (x1 + x2) / 2;
        x1 = std::max(x1, x0);
        x2 = std::max(x2, x0);
        x3 = std::max(x3, x0);
        x0 = std::min(x0, x3);
        x1 = std::min(x1, x3);
        x2 = std::min(x2, x3);
    }
    curve.x0 = ClampToInt32(x0);
    curve.y0 = startHeight;
    curve.x1 = ClampToInt32(x1);
    curve.y1 = ClampToInt32(int64_t(startHeight) + first.y);
    curve.x2 = ClampToInt32(x2);
    curve.y2 = ClampToInt32(int64_t(endHeight) + second.y);
    curve.x3 = ClampToInt32(x3);
    curve.y3 = endHeight;
    return curve;
}

void CSlurChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                  const CChunkHitRect* item) {
    const CSlurChunkData* slur = GetSlur();
    if (!slur || !item)
        return;
    // BuildHitRects kept the start and end indents of the staff size with the rectangle.
    const int32_t startIndent = item->GetExtra1();
    const int32_t endIndent = item->GetExtra2();
    // Yields the record's index in the pool, or -1 when no record is to be had; the callers test
    // for that before linking two handles.
    auto place = [&](int64_t x, int64_t y, int32_t index, int32_t indent) {
        const int32_t record = pool.Allocate();
        CChunkPlacement* placement = pool.GetRecord(record);
        if (!placement)
            return -1;
        placement->Set(ClampToInt32(x), ClampToInt32(y), kPlacementKind, this, index);
        placement->SetFlags(CChunkPlacement::kFlagLineX);
        placement->SetExtra(indent);
        placements.push_back(record);
        return record;
    };
    if (IsFirstPiece()) {
        // The rectangle of the first piece already includes the start indent, so the handle stands
        // where the curve begins and not at the marker. HandleEditAction takes the indent off
        // again.
        const int64_t x0 = int64_t(item->GetX1()) - GetRawLengthBefore();
        const int32_t height = slur->GetEndHeight(true);
        const int32_t start = place(x0, height, 0, startIndent);
        const int32_t control =
            place(x0 + slur->GetPoint(1).x, int64_t(height) + slur->GetPoint(1).y, 1, startIndent);
        if (start >= 0 && control >= 0)
            pool.GetRecord(start)->LinkTo(control);
    }
    if (IsLastPiece()) {
        const int64_t x3 = int64_t(item->GetX2()) + GetRawLengthAfter();
        const int32_t height = slur->GetEndHeight(false);
        const int32_t control =
            place(x3 - slur->GetPoint(2).x, int64_t(height) + slur->GetPoint(2).y, 2, endIndent);
        const int32_t end = place(x3, height, 3, endIndent);
        if (control >= 0 && end >= 0)
            pool.GetRecord(control)->LinkTo(end);
    }
}

void CSlurChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                               std::vector<int32_t>& hitRects) {
    const CSlurChunkData* slur = GetSlur();
    if (!slur)
        return;
    const int32_t startIndent = slur->GetStartIndent(sizeUnit);
    const int32_t endIndent = slur->GetEndIndent(sizeUnit);
    const int64_t origin = int64_t(GetStartX()) + xOffset;
    // The indent is negative, so the left edge moves right: for a staff size of 1600 it lies 900
    // past the piece's start.
    int64_t left = origin - (IsFirstPiece() ? startIndent : 0);
    int64_t right = int64_t(GetEndX()) + xOffset + (IsLastPiece() ? endIndent : 0);
    // A narrow first piece can end before its indented start. With a width of 800 and an indent of
    // 900 the edges would be reversed, so both collapse to the unindented start.
    if (right < left)
        left = right = origin;
    const int64_t startHeight = slur->GetEndHeight(true);
    const int64_t endHeight = slur->GetEndHeight(false);
    // Control heights are offsets and are added to their own end's height first. The range is that
    // of the whole slur, so each piece gets the same top and bottom however little of the curve it
    // shows.
    const int64_t heights[] = {startHeight, startHeight + slur->GetPoint(1).y, endHeight,
                               endHeight + slur->GetPoint(2).y};
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    record->Set(this, ClampToInt32(left),
                ClampToInt32(*std::min_element(std::begin(heights), std::end(heights))), ClampToInt32(right),
                ClampToInt32(*std::max_element(std::begin(heights), std::end(heights))), ClampToInt32(left));
    record->SetExtras(startIndent, endIndent);
    hitRects.push_back(index);
}

void CSlurChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                  COperationTransaction* transaction) {
    CSlurChunkData* slur = GetSlur();
    if (!slur || !placement)
        return;
    switch (placement->GetPoint()) {
    case 0:
        slur->SetEndHeightWithUndo(transaction, true, verticalValue);
        // The start indent is negative: the marker lands that far left of the pointer.
        if (slur->GetStart())
            slur->GetStart()->DragTo(ClampToInt32(int64_t(x) + placement->GetExtra()),
                                     placement->GetStaffLine(), transaction);
        break;
    case 1: {
        const CArcChunkData::SPoint point = slur->GetPoint(1);
        // The drag distance is added to the stored offset, while the height is taken afresh from
        // the pointer, relative to the start height.
        slur->SetPointWithUndo(transaction, 1,
                               {ControlX(int64_t(point.x) + x - placement->GetX()),
                                ControlHeight(int64_t(verticalValue) - slur->GetEndHeight(true))});
        break;
    }
    case 2: {
        const CArcChunkData::SPoint point = slur->GetPoint(2);
        // The x difference is reversed because this offset grows leftwards: dragging 50 to the
        // left turns 600 into 650.
        slur->SetPointWithUndo(transaction, 2,
                               {ControlX(int64_t(point.x) + placement->GetX() - x),
                                ControlHeight(int64_t(verticalValue) - slur->GetEndHeight(false))});
        break;
    }
    case 3:
        slur->SetEndHeightWithUndo(transaction, false, verticalValue);
        // The end handle stands one end indent right of its marker, so the marker goes that far
        // left of the pointer.
        if (slur->GetEnd())
            slur->GetEnd()->DragTo(ClampToInt32(int64_t(x) - placement->GetExtra()),
                                   placement->GetStaffLine(), transaction);
        break;
    default:
        break;
    }
}
