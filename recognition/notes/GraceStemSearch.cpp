#include "recognition/notes/GraceStemSearch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "recognition/engine/RleImage.h"

namespace {
// Head widths left of the chord. Engravers set a grace note's stem up to two head widths before the chord
// (one and a half missed most grace notes of engraved pages, whose heads sit further left).
constexpr double kSearchReach = 2.0;
constexpr int kSearchGap = 5;          // pixels kept clear of the chord
constexpr int kMaxRaisedHeight = 8;    // head widths: the top is raised only below this height
constexpr double kMinStemInk = 1.6;    // spacings of ink in the tallest column
constexpr double kMinStemLength = 1.5; // spacings
constexpr double kMaxStemLength = 3.1;
constexpr double kMaxNoteHeight = 3.5; // spacings, the head grown on
constexpr double kGrowRunShare = 0.2;  // of the rectangle's width: the shortest run the bottom grows along
// Engraved grace heads are 60 - 75% as wide as the ordinary heads, which measure 95% and more. Their height
// is a weaker sign: a stave line a head touches adds its rows to the head's column.
constexpr int kSmallHeadWidthPercent = 80;
// Below half the median in either measure the centre missed the head (a thin line or a hollow): no head.
constexpr int kMinHeadPercent = 50;

// The black run of column x that holds row y or starts after it, as [first, end); false when the column has
// no black at or below y up to last.
bool NextBlackRun(const CRleImage& rle, int x, int y, int last, int& first, int& end) {
    while (y <= last) {
        int start = y;
        int after = 0;
        const int gap = rle.GetColumnRun(x, start, after);
        if (after <= y)
            return false; // outside the page
        if (gap == 0) {
            first = start;
            end = after;
            return true;
        }
        y = after;
    }
    return false;
}
} // namespace

TShortRect GraceSearchRect(const TShortRect& chord, int topLineY, int bottomLineY,
                           const TGraceSearchMeasures& measures) {
    TShortRect rect;
    rect.left = ClampToShort(std::max(0, chord.left - int(kSearchReach * measures.headWidth)));
    rect.right = ClampToShort(chord.left - kSearchGap);
    rect.top = ClampToShort(std::min<int>(chord.top, topLineY));
    rect.bottom = ClampToShort(std::max<int>(chord.bottom - 1, bottomLineY));
    return rect;
}

bool FindGraceStem(const CRleImage& rle, TShortRect& rect, const TGraceSearchMeasures& measures) {
    const int headWidth = measures.headWidth;
    const double spacing = measures.spacing;
    int x0 = std::max<int>(rect.left, 0);
    int x1 = std::min<int>(rect.right, rle.GetWidth() - 1);
    int y0 = std::max<int>(rect.top, 0);
    const int y1 = std::min<int>(rect.bottom, rle.GetHeight() - 1);
    if (x0 > x1 || y0 > y1 || headWidth <= 0 || spacing <= 0)
        return false;

    // 1 and 2: the ink of the columns, the top raised along runs that start above it.
    int64_t ink = 0;
    for (int x = x0; x <= x1; ++x) {
        int first = 0, end = 0;
        for (int y = y0; NextBlackRun(rle, x, y, y1, first, end); y = end) {
            if (first < y0 && y1 - y0 < kMaxRaisedHeight * headWidth)
                y0 = first;
            ink += std::min(end, y1 + 1) - std::max(first, y0);
        }
    }
    if (ink < int64_t(headWidth) * headWidth)
        return false;

    // 3. The tallest column.
    TShortRect box;
    box.Set(x0, y0, x1 + 1, y1 + 1);
    std::vector<int16_t> columns(size_t(x1 - x0 + 1));
    int min = 0, max = 0, mean = 0;
    rle.GetColumnProjection(box, min, max, mean, columns);
    if (kMinStemInk * spacing > max)
        return false;
    const int column = x0 + int(std::find(columns.begin(), columns.end(), int16_t(max)) - columns.begin());

    // 4 and 5: its longest run inside the rectangle is the stem.
    int stemTop = 0, stemEnd = 0;
    int first = 0, end = 0;
    for (int y = y0; NextBlackRun(rle, column, y, y1, first, end); y = end) {
        const int top = std::max(first, y0), bottom = std::min(end, y1 + 1);
        if (bottom - top > stemEnd - stemTop) {
            stemTop = top;
            stemEnd = bottom;
        }
    }
    const int length = stemEnd - stemTop;
    if (length > kMaxStemLength * spacing || length < kMinStemLength * spacing)
        return false;
    rect.Set(std::max(column - headWidth / 2, 0), stemTop,
             std::min(column + headWidth / 2, rle.GetWidth() - 1), stemEnd - 1);

    // 6. The head below the stem.
    rle.GrowBoxDown(rect, int((rect.right - rect.left) * kGrowRunShare));
    return rect.bottom - rect.top + 1 <= kMaxNoteHeight * spacing;
}

THeadInk MeasureHeadInk(const CRleImage& rle, int x, int y, int reach) {
    if (x < 0 || y < 0 || x >= rle.GetWidth() || y >= rle.GetHeight())
        return {};
    int top = y, bottom = 0;
    if (rle.GetColumnRun(x, top, bottom) != 0)
        return {};
    int width = 0;
    for (int row = std::max(y - reach, 0); row <= std::min(y + reach, rle.GetHeight() - 1); ++row) {
        int left = x, right = 0;
        if (rle.GetRowRun(left, right, row) == 0 && (width == 0 || right - left < width))
            width = right - left;
    }
    return {width, bottom - top};
}

bool HeadInkInColumns(const CRleImage& rle, int left, int right, int centreY, int reach,
                      const THeadInk& staveMedian) {
    if (staveMedian.height <= 0)
        return false;
    const int minHeight = (staveMedian.height * 2 + 2) / 3;
    const int maxHeight = staveMedian.height * 3 / 2;
    const int step = std::max(minHeight / 2, 1); // every head holds one of the rows looked at
    const int firstRow = std::max(centreY - reach, 0),
              lastRow = std::min(centreY + reach, rle.GetHeight() - 1);
    for (int x = std::max(left, 0); x <= std::min(right, rle.GetWidth() - 1); ++x) {
        for (int y = firstRow; y <= lastRow; y += step) {
            int top = y, bottom = 0;
            if (rle.GetColumnRun(x, top, bottom) != 0)
                continue;
            const int height = bottom - top;
            if (height >= minHeight && height <= maxHeight)
                return true;
        }
    }
    return false;
}

bool IsSmallHead(const THeadInk& head, const THeadInk& staveMedian) {
    if (head.width <= 0 || head.height <= 0 || staveMedian.width <= 0 || staveMedian.height <= 0)
        return false;
    if (head.width * 100 < staveMedian.width * kMinHeadPercent ||
        head.height * 100 < staveMedian.height * kMinHeadPercent)
        return false;
    return head.width * 100 < staveMedian.width * kSmallHeadWidthPercent && head.height <= staveMedian.height;
}
