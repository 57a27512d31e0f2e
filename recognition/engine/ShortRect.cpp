/*
 * Keeps page rectangles inside 16 bits: coordinates computed in int pass through one saturating
 * clamp before they are stored. The combining operations work on edges already in range, so minima
 * and maxima suffice, and the emptiness test decides whether there is a result.
 */
#include "recognition/engine/ShortRect.h"

#include <algorithm>

int16_t ClampToShort(int64_t value) {
    return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

void TShortRect::Set(int l, int t, int r, int b) {
    left = ClampToShort(l);
    top = ClampToShort(t);
    right = ClampToShort(r);
    bottom = ClampToShort(b);
}

int TShortRect::Offset(int dx, int dy) {
    // Each edge is clamped on its own, so a rectangle pushed against the limit shrinks:
    // 32700..32760 moved by 50 becomes 32750..32767, and its width falls from 60 to 17.
    Set(left + dx, top + dy, right + dx, bottom + dy);
    return 1;
}

bool TShortRect::OverlapsHorizontally(const TShortRect& other) const {
    if (IsEmpty() || other.IsEmpty())
        return false;
    // Either one's left edge lies within the other's columns.
    return (other.left >= left && other.left < right) || (left >= other.left && left < other.right);
}

bool TShortRect::Intersect(TShortRect& out, const TShortRect& a, const TShortRect& b) {
    // out is emptied before a and b are read, so it must be a different object from both.
    out = TShortRect{};
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    TShortRect common;
    common.left = std::max(a.left, b.left);
    common.top = std::max(a.top, b.top);
    common.right = std::min(a.right, b.right);
    common.bottom = std::min(a.bottom, b.bottom);
    // Rectangles that only touch end here: right 10 against left 10 gives the columns 10..10,
    // which are empty.
    if (common.IsEmpty())
        return false;
    out = common;
    return true;
}

bool TShortRect::Union(TShortRect& out, const TShortRect& a, const TShortRect& b) {
    if (a.IsEmpty() && b.IsEmpty()) {
        out = TShortRect{};
        return false;
    }
    if (a.IsEmpty()) {
        out = b;
        return true;
    }
    if (b.IsEmpty()) {
        out = a;
        return true;
    }
    TShortRect all;
    all.left = std::min(a.left, b.left);
    all.top = std::min(a.top, b.top);
    all.right = std::max(a.right, b.right);
    all.bottom = std::max(a.bottom, b.bottom);
    out = all;
    return true;
}
