#include <algorithm>
#include <climits>
#include <cmath>

#include "recognition/engine/RleImage.h"
#include "recognition/symbols/SymbolFeatureExtractor.h"

namespace {

constexpr double kNarrowSlot = 1.3;       // a slot narrower than this (spacings) is widened to a head's width
constexpr double kDefaultHeadWidth = 2.0; // that width before any head was accepted, spacings
constexpr double kMinTrimmedSide = 0.5;   // a trimmed head must be higher and wider than this, spacings
constexpr double kThinColumn = 0.4;   // column runs at the middle row up to this are not the head, spacings
constexpr double kColumnGrowth = 0.1; // a head's edge lets column runs grow by more than this, spacings
constexpr int kMinColumnGrowth = 2;   // ... and by more than this many pixels
constexpr double kFlatRun = 0.5;      // equal column runs shorter than this are a line, spacings
constexpr int kFlatRunColumns = 4;    // ... once this many follow each other
constexpr double kExtendBelow = 1.0;  // a box lower than this is grown over the head's cut-off edge, spacings
constexpr double kMaxExtendedHeight = 2.0; // growing stops at this height, spacings (far above any head)

} // namespace

bool CSymbolFeatureExtractor::TrimBox(TPixelRect& box) const {
    const double sp = m_spacing;
    if (box.Width() < kNarrowSlot * sp) {
        const double width = m_acceptedCount > 0 ? m_meanWidth : kDefaultHeadWidth * sp;
        box.right = box.left + int(width);
        m_rleImage.ClipRectToPage(box);
    }
    TrimRows(box);
    TrimColumns(box);
    TrimRows(box);
    ExtendRows(box);
    TrimColumns(box);
    return !box.IsEmpty() && box.Height() > kMinTrimmedSide * sp && box.Width() > kMinTrimmedSide * sp;
}

void CSymbolFeatureExtractor::TrimRows(TPixelRect& box) const {
    if (box.IsEmpty())
        return;
    const int halfWidth = box.Width() / 2;
    // A row of paper that reaches from one edge past the middle holds nothing of the head.
    auto open = [&](int y, bool fromLeft) {
        int start = 0, end = 0;
        if (fromLeft)
            return RowRun(box.left, y, start, end) && end - box.left > halfWidth;
        return RowRun(box.right - 1, y, start, end) && box.right - start > halfWidth;
    };
    const int upperEnd = box.top + box.Height() / 2;
    for (bool fromLeft : {true, false}) {
        int last = -1;
        for (int y = box.top; y < upperEnd; ++y)
            if (open(y, fromLeft))
                last = y;
        if (last >= 0) {
            box.top = last + 1;
            break;
        }
    }
    if (box.IsEmpty())
        return;
    const int lowerEnd = box.bottom - box.Height() / 2;
    for (bool fromLeft : {true, false}) {
        int last = -1;
        for (int y = box.bottom - 1; y >= lowerEnd; --y)
            if (open(y, fromLeft))
                last = y;
        if (last >= 0) {
            box.bottom = last;
            break;
        }
    }
}

void CSymbolFeatureExtractor::TrimColumns(TPixelRect& box) const {
    if (box.IsEmpty())
        return;
    const double sp = m_spacing;
    const int middle = (box.top + box.bottom) / 2;
    auto run = [&](int x) { return ColumnInk(x, middle, INT_MIN, INT_MAX); };
    const int thin = int(std::ceil(kThinColumn * sp));
    const double growth = std::max(kColumnGrowth * sp, double(kMinColumnGrowth));
    // The head's edge: the next two columns each grow by more than the growth step.
    auto edgeFollows = [&](int r, int next, int after) { return next - r > growth && after - next > growth; };

    // Out to the left while the ink tapers, then in over paper and over thin ink that is no head's edge.
    int previous = box.Width();
    while (box.left > 0) {
        const int r = run(box.left);
        if (r == 0 || r > previous)
            break;
        if (r == previous && run(box.left - 1) >= r)
            break;
        previous = r;
        --box.left;
    }
    while (box.left < box.right && run(box.left) == 0)
        ++box.left;
    while (box.left < box.right) {
        const int r = run(box.left);
        if (r > thin || edgeFollows(r, run(box.left + 1), run(box.left + 2)))
            break;
        ++box.left;
    }
    if (box.IsEmpty())
        return;

    // Out to the right while the ink, taken within the box's rows, tapers; a run of equal short columns is a
    // line leaving the head and is given back.
    const int pageWidth = m_rleImage.GetWidth();
    int x = box.right - 1;
    previous = box.Height();
    int equal = 0;
    while (x < pageWidth) {
        const int r = ColumnInk(x, middle, box.top, box.bottom);
        if (r == 0 || r > previous)
            break;
        if (r == previous && r < kFlatRun * sp) {
            if (++equal == kFlatRunColumns) {
                x = std::max(x - kFlatRunColumns, box.left);
                break;
            }
        } else {
            equal = 0;
        }
        previous = r;
        ++x;
    }
    box.right = std::min(x + 1, pageWidth);
    while (box.right > box.left && run(box.right - 1) == 0)
        --box.right;
    while (box.right > box.left) {
        const int r = run(box.right - 1);
        if (r >= kThinColumn * sp || edgeFollows(r, run(box.right - 2), run(box.right - 3)))
            break;
        --box.right;
    }
}

void CSymbolFeatureExtractor::ExtendRows(TPixelRect& box) const {
    const double sp = m_spacing;
    if (box.IsEmpty() || box.Height() >= kExtendBelow * sp)
        return;
    const int centre = (box.left + box.right) / 2;
    const int pageHeight = m_rleImage.GetHeight();
    const int maxHeight = int(kMaxExtendedHeight * sp);
    // A run at the centre that starts and ends inside the box's columns belongs to the head.
    auto inside = [&](int y, bool wantPaper) {
        int start = 0, end = 0;
        return RowRun(centre, y, start, end) == wantPaper && start > box.left && end < box.right;
    };
    // The slot cut through the counter: grow down to the head's bottom stroke and over it.
    while (box.bottom < pageHeight && box.Height() < maxHeight && inside(box.bottom - 1, true))
        ++box.bottom;
    while (box.bottom < pageHeight && box.Height() < maxHeight && inside(box.bottom, false))
        ++box.bottom;
    if (box.Height() >= kExtendBelow * sp)
        return;
    while (box.top > 0 && box.Height() < maxHeight && inside(box.top, true))
        --box.top;
}
