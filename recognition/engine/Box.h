#pragma once

#include <cstdint>

#include "recognition/engine/PixelRect.h"
#include "recognition/engine/ShortRect.h"

struct TLocSegment;

// A rectangle of page-image pixels given by origin and size: it covers the columns x .. x + width - 1 and the
// rows y .. y + height - 1. Boxes with a width or height of 0 or less are empty.
struct TBox {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // True when the inner box lies wholly inside this one (its edges may lie on this box's edges).
    bool Contains(const TBox& inner) const;
    // True when the segment's bounding box (TLocSegment::GetBox) lies wholly inside this box.
    bool ContainsSegment(const TLocSegment& segment) const;
    // This box becomes the bounding box of itself and other (UnionBox).
    void Unite(const TBox& other);
    TPixelRect ToRect() const;

    // Length of the common part of the column ranges (rows for the height); 0 when they do not meet.
    int GetOverlapWidth(const TBox& b) const;
    int GetOverlapHeight(const TBox& b) const;
    int GetOverlapArea(const TBox& b) const;
    // Distance from one box's last row to the other's first row (1 for adjacent boxes), 0 when the rows meet.
    int GetVerticalGap(const TBox& b) const;
    int GetHorizontalGap(const TBox& b) const;
    // True when rows and columns overlap; boxes that only touch do not intersect.
    bool Intersects(const TBox& b) const;
    // True when the segment meets one of the four edges (top, bottom, right, left, in that order).
    bool IsCrossedBySegment(int x1, int y1, int x2, int y2) const;

    bool operator==(const TBox&) const = default;
};

TBox BoxFromRect(const TPixelRect& rect);
TPixelRect RectFromBox(const TBox& box);
// The 16-bit rectangle of a box; coordinates beyond the 16-bit range are clamped.
TShortRect ShortRectFromBox(const TBox& box);

// The bounding box of a and b. An empty box takes no part; two empty boxes give an empty box.
TBox UnionBox(const TBox& a, const TBox& b);

// Orders rectangles by their left edge, the order of the text finder's rectangle lists; ties are broken by
// top, right and bottom so the order is total.
bool CompareLeft(const TPixelRect& a, const TPixelRect& b);
bool CompareLeft(const TShortRect& a, const TShortRect& b);
