/*
 * Does the rectangle arithmetic for page boxes: overlaps, gaps, containment, unions and
 * conversions to edge-based rectangles. Rows and columns go through the same one-dimensional
 * helpers, which work on a start and a length. Sums of origin and size are formed in 64 bits,
 * because two 32-bit values can overflow, and results are clamped when narrowed. The edge test
 * builds four zero-thickness segments and leaves the geometry to SegmentsIntersect.
 */
#include "recognition/engine/Box.h"

#include <algorithm>
#include <tuple>

#include "platform/Arithmetic.h"
#include "recognition/engine/LocSegment.h"

namespace {

// Length of the common part of [a, a + aLength) and [b, b + bLength); 0 when they do not meet.
int OverlapLength(int64_t a, int64_t aLength, int64_t b, int64_t bLength) {
    int64_t result;
    if (b < a)
        result = (a + aLength < b + bLength) ? aLength : b + bLength - a;
    else
        result = (b + bLength < a + aLength) ? bLength : a + aLength - b;
    // Ranges that do not meet give a negative difference, which the clamp turns into 0: for [10,
    // 20) and [30, 35) it is 20 - 30 = -10.
    return int(std::clamp<int64_t>(result, 0, INT32_MAX));
}

// Measures from last covered position to first covered position, hence the - 1: 10 .. 14 and a
// range starting at 20 give 20 - 14 = 6.
int GapLength(int64_t a, int64_t aLength, int64_t b, int64_t bLength) {
    int64_t result = 0;
    if (b + bLength - 1 < a)
        result = a - (b + bLength - 1);
    else if (a + aLength - 1 < b)
        result = b - (a + aLength - 1);
    return int(std::clamp<int64_t>(result, 0, INT32_MAX));
}

// The range that starts first must reach strictly past the other's start, so [0, 5) and [5, 9) do
// not overlap.
bool RangesOverlap(int64_t a, int64_t aLength, int64_t b, int64_t bLength) {
    return b < a ? a < b + bLength : b < a + aLength;
}

} // namespace

TPixelRect TBox::ToRect() const {
    return RectFromBox(*this);
}

bool TBox::Contains(const TBox& inner) const {
    return inner.x >= x && inner.y >= y && int64_t(inner.x) + inner.width <= int64_t(x) + width &&
           int64_t(inner.y) + inner.height <= int64_t(y) + height;
}

bool TBox::ContainsSegment(const TLocSegment& segment) const {
    return Contains(segment.GetBox());
}

void TBox::Unite(const TBox& other) {
    *this = UnionBox(*this, other);
}

int TBox::GetOverlapWidth(const TBox& b) const {
    return OverlapLength(x, width, b.x, b.width);
}

int TBox::GetOverlapHeight(const TBox& b) const {
    return OverlapLength(y, height, b.y, b.height);
}

int TBox::GetOverlapArea(const TBox& b) const {
    return ClampToInt32(int64_t(GetOverlapHeight(b)) * GetOverlapWidth(b));
}

int TBox::GetVerticalGap(const TBox& b) const {
    return GapLength(y, height, b.y, b.height);
}

int TBox::GetHorizontalGap(const TBox& b) const {
    return GapLength(x, width, b.x, b.width);
}

bool TBox::Intersects(const TBox& b) const {
    return RangesOverlap(y, height, b.y, b.height) && RangesOverlap(x, width, b.x, b.width);
}

bool TBox::IsCrossedBySegment(int x1, int y1, int x2, int y2) const {
    TLocSegment segment;
    segment.Set(x1, y1, x2, y2, 0);
    // The edges run through the last covered column and row, so x = 10 with width 5 gives 14. A
    // segment lying inside without reaching an edge crosses nothing.
    const int right = ClampToInt32(int64_t(x) + width - 1);
    const int bottom = ClampToInt32(int64_t(y) + height - 1);
    TLocSegment edges[4];
    edges[0].Set(x, y, right, y, 0);
    edges[1].Set(x, bottom, right, bottom, 0);
    edges[2].Set(right, y, right, bottom, 0);
    edges[3].Set(x, y, x, bottom, 0);
    for (const TLocSegment& edge : edges) {
        if (SegmentsIntersect(edge, segment))
            return true;
    }
    return false;
}

TBox BoxFromRect(const TPixelRect& rect) {
    return TBox{rect.left, rect.top, ClampToInt32(int64_t(rect.right) - rect.left),
                ClampToInt32(int64_t(rect.bottom) - rect.top)};
}

// Right and bottom are exclusive here: x = 10 with width 5 gives right = 15, and BoxFromRect gets
// the 5 back by plain subtraction.
TPixelRect RectFromBox(const TBox& box) {
    return TPixelRect{box.x, box.y, ClampToInt32(int64_t(box.x) + box.width),
                      ClampToInt32(int64_t(box.y) + box.height)};
}

TShortRect ShortRectFromBox(const TBox& box) {
    TShortRect rect;
    rect.left = ClampToShort(box.x);
    rect.top = ClampToShort(box.y);
    // The far edges are summed before clamping, so each edge is limited on its own; a box wholly
    // beyond the range collapses to zero width or height.
    rect.right = ClampToShort(int64_t(box.x) + box.width);
    rect.bottom = ClampToShort(int64_t(box.y) + box.height);
    return rect;
}

TBox UnionBox(const TBox& a, const TBox& b) {
    // Empty boxes are dropped first, since their origin would otherwise stretch the result.
    if (a.IsEmpty())
        return b.IsEmpty() ? TBox{} : b;
    if (b.IsEmpty())
        return a;
    const int64_t left = std::min(a.x, b.x);
    const int64_t top = std::min(a.y, b.y);
    const int64_t right = std::max(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::max(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    return TBox{int32_t(left), int32_t(top), ClampToInt32(right - left), ClampToInt32(bottom - top)};
}

bool CompareLeft(const TPixelRect& a, const TPixelRect& b) {
    return std::tie(a.left, a.top, a.right, a.bottom) < std::tie(b.left, b.top, b.right, b.bottom);
}

bool CompareLeft(const TShortRect& a, const TShortRect& b) {
    return std::tie(a.left, a.top, a.right, a.bottom) < std::tie(b.left, b.top, b.right, b.bottom);
}
