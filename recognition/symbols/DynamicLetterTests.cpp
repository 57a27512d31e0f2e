// The letter-shape tests of the dynamics recognisers: the p (a stem with a closed bowl to its right), the m
// (three stems joined by arches at the top), the f (a stroke with a hook at the top), the s of sf, the split
// between the two p's of pp and the narrowing of fp to its p. Every test reads the run-length page inside a
// box already clipped to the page; projections go into the matcher's buffer and a box that does not fit it
// fails the test.
#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "recognition/symbols/DynamicSymbol.h"

namespace {

// p: the projection starts this many columns right of the box's left edge, where the stem's scan begins.
constexpr int kPFirstColumn = 2;
// p: a box of at most 4 columns has no room for a stem and a bowl.
constexpr int kPMinScanWidth = 4;
// p: the stem column holds at least floor(0.8 spacings) of black; a bowl side at least 0.8 of that, floored.
constexpr double kPStemHeight = 0.8;
constexpr double kPPeakShareOfStem = 0.8;
// p: a bowl side lies more than 0.5 spacings right of the stem.
constexpr double kPPeakSpacing = 0.5;
// p: below the bowl's side the column stays white to within 0.3 spacings of the box's bottom.
constexpr double kPBowlClearance = 0.3;
// p: more than 0.6 spacings of counter rows that widen on both sides are no round bowl.
constexpr double kPMaxWideningRows = 0.6;
// p: from the fifth counter row on, a row may be at most 3.3 pixels wider than the rows before it on average.
constexpr int kPSteadyRows = 4;
constexpr double kPMaxWidthJumpPixels = 3.3;
// p: the counter walk stops after more than 0.8 spacings of rows, and needs at least four counter rows.
constexpr double kPMaxCounterRows = 0.8;
constexpr int kPMinCounterRows = 4;
// p: a counter of fewer than three rows followed by black was a speck in the stroke: the count starts again.
constexpr int kPMinUnbrokenRows = 3;
// p: in the lower half, the stem's left edge may step right at most 0.2 spacings times.
constexpr double kPMaxStemSteps = 0.2;

// m: the stem scan starts at the box's third column; a stem column holds at least 0.8 spacings of black.
constexpr int kMFirstColumn = 2;
constexpr double kMStemHeight = 0.8;
// m: stems lie more than 0.3 spacings apart, and each arch starts within 0.3 spacings of the first stem's
// top.
constexpr double kMStemSpacing = 0.3;
constexpr double kMArchTolerance = 0.3;
constexpr int kMStemCount = 3;

// f: the rows of the top half spacing are judged; runs at least 0.3 spacings wide count, a narrow run counts
// when another run follows it at or left of the centre or within 0.5 spacings of the right edge, and more
// than 0.3 spacings of counted rows are no f's hook.
constexpr double kFTopRows = 0.5;
constexpr double kFWideRun = 0.3;
constexpr double kFNearRightEdge = 0.5;
constexpr double kFMaxCountedRows = 0.3;
// f: a glyph whose thinnest row holds 0.3 spacings of black is an f at once; otherwise the stroke from the
// hook down must average floor(0.3 spacings) wide and reach floor(0.4 spacings) somewhere.
constexpr double kFThickRow = 0.3;
constexpr double kFMeanStroke = 0.3;
constexpr double kFWidestStroke = 0.4;

// fp: rows at the top of the p part whose right end is white for 0.1 spacings belong to the f's hook.
constexpr double kFpHookWhite = 0.1;

// s: rows of the left half with at most 0.2 spacings of black lie above the s; its bottom is searched from
// half a spacing below its top and stops 0.2 spacings above the box's bottom.
constexpr double kSFaintRow = 0.2;
constexpr int kSHalfHeightDivisor = 2;
constexpr double kSBottomMargin = 0.2;
// s: its right edge is searched in the 0.3 spacings left of the box's centre; grown to the left it stays at
// most 2 spacings wide.
constexpr double kSRightSearch = 0.3;
constexpr double kSMaxGrownWidth = 2.0;
// s: a run may end at most 0.2 spacings right of the s; the top and bottom strokes are the rows within 0.3
// spacings of the s's top and bottom.
constexpr double kSEndOvershoot = 0.2;
constexpr double kSEndRows = 0.3;
// s: its box is 0.8 to 1.4 spacings wide and 0.8 to 1.5 spacings high.
constexpr double kSMinSize = 0.8;
constexpr double kSMaxWidth = 1.4;
constexpr double kSMaxHeight = 1.5;

} // namespace

// ---- p
// -----------------------------------------------------------------------------------------------------------

bool CDynamicSymbol::TestP(const TPixelRect& in, int sp) const {
    if (in.IsEmpty() || in.Width() <= kPFirstColumn)
        return false;
    const int height = in.Height();
    // 1. Column counts from the third column on; the box ends at its last empty column.
    const std::span<const int16_t> projected =
        ProjectColumns(TPixelRect{in.left + kPFirstColumn, in.top, in.right, in.bottom});
    if (projected.empty())
        return false;
    int width = in.Width();
    for (int c = width - 1; c >= kPFirstColumn; --c)
        if (projected[size_t(c - kPFirstColumn)] == 0) {
            width = c;
            break;
        }
    if (width <= kPMinScanWidth)
        return false;
    const auto count = [&](int c) {
        return c < kPFirstColumn ? 0 : int(projected[size_t(c - kPFirstColumn)]);
    };

    // 2. The stem (the first tallest column) and the one bowl side after it.
    int largest = 0;
    for (int c = kPFirstColumn; c < width; ++c)
        largest = std::max(largest, count(c));
    const int stemFloor = int(kPStemHeight * sp);
    const int peakFloor = int(kPPeakShareOfStem * stemFloor);
    int stem = -1, peak = -1, previous = -1;
    for (int c = kPFirstColumn; c < width; ++c) {
        const int value = count(c);
        const bool inScan = c <= width - 3; // the last two columns have only left neighbours
        if (stem < 0) {
            if (inScan && value == largest && value >= stemFloor)
                stem = previous = c;
            continue;
        }
        bool isPeak = value >= peakFloor && c - previous > kPPeakSpacing * sp && value >= count(c - 1) &&
                      value >= count(c - 2);
        if (inScan)
            isPeak = isPeak && value >= count(c + 1) && value >= count(c + 2);
        if (!isPeak)
            continue;
        if (value > count(stem) || peak >= 0)
            return false;
        peak = previous = c;
    }
    if (stem < 0 || peak < 0)
        return false;
    const int stemX = in.left + stem;
    const int peakX = in.left + peak;

    // 3. The bowl's side: the run through the middle row (or the one above it) ends near the middle, and
    // below it the column is white to near the bottom.
    const int middle = in.top + height / 2;
    TRun side = ColumnRun(peakX, middle);
    if (!side.black) {
        if (side.start <= in.top)
            return false;
        side = ColumnRun(peakX, side.start - 1);
        if (!side.black)
            return false;
    }
    const int sideEnd = side.end;
    if (4 * (sideEnd - middle) > height)
        return false;
    if (sideEnd + kPBowlClearance * sp < in.bottom) {
        const TRun below = ColumnRun(peakX, sideEnd);
        if (below.black || below.end < in.bottom - kPBowlClearance * sp)
            return false;
    }

    // 4. The counter between stem and side, halfway up the bowl: a black point there is left for the gap on
    // the side away from the stroke it belongs to.
    const int counterY = (in.top + sideEnd) / 2;
    TRun gap = RowRun((stemX + peakX) / 2, counterY);
    if (gap.black) {
        const int twiceCentre = gap.start + gap.end;
        if (std::abs(twiceCentre - 2 * stemX) <= std::abs(twiceCentre - 2 * peakX))
            gap = RowRun(gap.end, counterY);
        else
            gap = gap.start > 0 ? RowRun(gap.start - 1, counterY) : TRun{};
    }
    if (gap.black || gap.end <= gap.start || gap.start <= stemX || gap.end > in.right)
        return false;

    // 5. The counter followed upwards at its centre column: steady, not widening like a loose curve.
    const int centre = (gap.start + gap.end) / 2;
    int rows = 0, widening = 0, previousStart = 0, previousEnd = 0;
    double widthSum = 0;
    for (int y = std::min(sideEnd, in.bottom - 1); y >= in.top; --y) {
        const TRun row = RowRun(centre, y);
        if (row.black) {
            if (rows == 0)
                continue;
            if (rows < kPMinUnbrokenRows) {
                rows = widening = 0;
                widthSum = 0;
                continue;
            }
            break;
        }
        if (row.start < in.left || row.start >= in.right)
            return false;
        const int rowWidth = row.end - row.start;
        if (rows > 0 && row.start < previousStart && row.end > previousEnd &&
            ++widening > kPMaxWideningRows * sp)
            return false;
        if (rows >= kPSteadyRows && rowWidth > widthSum / rows + kPMaxWidthJumpPixels)
            return false;
        widthSum += rowWidth;
        ++rows;
        previousStart = row.start;
        previousEnd = row.end;
        if (rows > kPMaxCounterRows * sp)
            break;
    }
    if (rows < kPMinCounterRows || widthSum <= 0)
        return false;

    // 6. The stem stays upright over the lower half.
    int steps = 0, previousFirst = -1;
    for (int y = in.top + height / 2; y < in.bottom; ++y) {
        const int first = FirstBlackInRow(in.left, y, in.right);
        if (previousFirst >= 0 && first > previousFirst && ++steps > kPMaxStemSteps * sp)
            return false;
        previousFirst = first;
    }
    return true;
}

// ---- m
// -----------------------------------------------------------------------------------------------------------

bool CDynamicSymbol::TestM(const TPixelRect& box, int sp) const {
    // The left half, with two columns beyond its last scanned column for the neighbours.
    const int centre = (box.left + box.right) / 2;
    const std::span<const int16_t> counts =
        ProjectColumns(TPixelRect{box.left, box.top, std::min(centre + 2, box.right), box.bottom});
    if (counts.empty())
        return false;
    const int columns = int(counts.size());
    const int halfWidth = box.Width() / 2;
    int stems = 0, previous = 0, firstTop = 0;
    for (int i = kMFirstColumn; i < halfWidth && i + 2 < columns; ++i) {
        const int value = counts[size_t(i)];
        if (stems >= 1 && stems < kMStemCount && value == 0)
            return false; // the m falls apart before its third stem
        if (value < kMStemHeight * sp || value < counts[size_t(i - 2)] || value < counts[size_t(i - 1)] ||
            value < counts[size_t(i + 1)] || value < counts[size_t(i + 2)])
            continue;
        if (stems > 0 && i - previous <= kMStemSpacing * sp)
            continue;
        if (stems == 0) {
            const TRun run = ColumnRun(box.left + i, box.top);
            firstTop = run.black ? box.top : run.end;
        } else {
            // The arch between this stem and the previous one starts near the first stem's top.
            const TRun arch = ColumnRun(box.left + (previous + i) / 2, firstTop);
            const int archTop = arch.black ? firstTop : arch.end;
            if (archTop - firstTop > kMArchTolerance * sp)
                return false;
        }
        if (++stems > kMStemCount)
            return false;
        previous = i;
    }
    return stems == kMStemCount;
}

// ---- f
// -----------------------------------------------------------------------------------------------------------

bool CDynamicSymbol::TestF(const TPixelRect& box, int sp) const {
    // 1. No row of the box right of its first quarter is empty.
    const std::span<const int16_t> rows =
        ProjectRows(TPixelRect{box.left + box.Width() / 4, box.top, box.right, box.bottom});
    if (rows.empty())
        return false;
    const int thinnest = *std::min_element(rows.begin(), rows.end());
    if (thinnest == 0)
        return false;

    // 2. The top half spacing holds the hook, right of the centre; rows with a wide or doubled stroke
    // further left count against it.
    const int centre = (box.left + box.right) / 2;
    int counted = 0;
    for (int y = box.top; y < box.bottom && y - box.top < kFTopRows * sp; ++y) {
        const TRun atLeft = RowRun(box.left, y);
        bool counts = false;
        if (!atLeft.black) {
            if (atLeft.end > centre)
                continue;
            const TRun first = RowRun(atLeft.end, y);
            if (std::min(first.end, box.right) - first.start >= kFWideRun * sp) {
                counts = true;
            } else {
                const int next = RowRun(first.end, y).end;
                counts = next < box.right && (next <= centre || next >= box.right - kFNearRightEdge * sp);
            }
        } else if (std::min(atLeft.end, box.right) - box.left >= kFWideRun * sp) {
            counts = true;
        } else {
            const int next = RowRun(atLeft.end, y).end;
            counts = next <= centre;
        }
        if (counts && ++counted > kFMaxCountedRows * sp)
            return false;
    }

    // 3. A glyph without thin rows is an f.
    if (thinnest >= kFThickRow * sp)
        return true;

    // 4. Otherwise the stroke from the hook's right end down must be a real stroke, not a hairline.
    TRun run = RowRun(box.right - 1, box.top);
    if (!run.black) {
        if (run.start <= box.left)
            return false;
        run = RowRun(run.start - 1, box.top);
        if (!run.black)
            return false;
    }
    double widthSum = 0;
    int widest = 0, measured = 0;
    for (int y = box.top;;) {
        const int width = run.end - run.start;
        widthSum += width;
        widest = std::max(widest, width);
        ++measured;
        if (++y >= box.bottom)
            break;
        TRun next = RowRun(run.start, y);
        if (!next.black)
            next = RowRun((run.start + run.end) / 2, y);
        if (!next.black)
            break;
        run = next;
    }
    return widthSum / measured >= int(kFMeanStroke * sp) && widest >= int(kFWidestStroke * sp);
}

// ---- fp and pp
// -------------------------------------------------------------------------------------------------------

bool CDynamicSymbol::NarrowFp(const TPixelRect& box, int sp, TPixelRect& pPart) const {
    // 1. On the last row the p's stem stands right of the f: the first black right of a white centre.
    const int centre = (box.left + box.right) / 2;
    pPart = box;
    pPart.left = centre;
    const TRun atCentre = RowRun(centre, box.bottom - 1);
    if (!atCentre.black && atCentre.end < box.right)
        pPart.left = atCentre.end;
    // 2. The f's hook reaches higher than the p: rows white at the right end are cut off the top, and
    // white rows off the bottom.
    while (pPart.top < pPart.bottom) {
        const TRun end = RowRun(box.right - 1, pPart.top);
        if (end.black || box.right - std::max(end.start, pPart.left) < kFpHookWhite * sp)
            break;
        ++pPart.top;
    }
    while (pPart.bottom > pPart.top &&
           FirstBlackInRow(pPart.left, pPart.bottom - 1, pPart.right) >= pPart.right)
        --pPart.bottom;
    return !pPart.IsEmpty();
}

bool CDynamicSymbol::TestColumnRise(const TPixelRect& box, int x, int sp) const {
    if (x - box.left < 2)
        return true; // no two columns to compare
    const std::span<const int16_t> counts = ProjectColumns(TPixelRect{box.left, box.top, x, box.bottom});
    if (counts.empty())
        return false;
    for (size_t k = 1; k < counts.size(); ++k)
        if (counts[k] - counts[k - 1] > sp)
            return false;
    return true;
}

int CDynamicSymbol::FindPpSplit(const TPixelRect& box) const {
    const TPixelRect part{(box.left + box.right) / 2, box.top, box.left + 3 * box.Width() / 4,
                          box.top + 3 * box.Height() / 4};
    const std::span<const int16_t> counts = ProjectColumns(part);
    if (counts.empty())
        return box.left; // leaves the left p nothing, so pp fails
    return part.left + int(std::min_element(counts.begin(), counts.end()) - counts.begin());
}

// ---- s
// -----------------------------------------------------------------------------------------------------------

bool CDynamicSymbol::TestS(const TPixelRect& box, int sp) const {
    const int centre = (box.left + box.right) / 2;
    const int quarter = (box.left + centre) / 2;

    // 1. The s's top: the first row of the left half with ink that starts in its left half.
    const std::span<const int16_t> rows = ProjectRows(TPixelRect{box.left, box.top, centre, box.bottom});
    if (rows.empty())
        return false;
    int top = -1;
    for (int y = box.top; y < box.bottom; ++y)
        if (rows[size_t(y - box.top)] > kSFaintRow * sp &&
            FirstBlackInRow(box.left, y, box.right) <= quarter) {
            top = y;
            break;
        }
    if (top < 0)
        return false;

    // 2. The s's bottom (exclusive): the first row from its middle whose ink starts right of the quarter;
    // near the box's bottom, the row whose ink started furthest right.
    int bottom = -1, furthest = -1, furthestRow = -1;
    for (int y = top + sp / kSHalfHeightDivisor; y < box.bottom; ++y) {
        if (box.bottom - y <= kSBottomMargin * sp) {
            bottom = furthestRow;
            break;
        }
        const int first = FirstBlackInRow(box.left, y, box.right);
        if (first > quarter) {
            bottom = y;
            break;
        }
        if (first > furthest) {
            furthest = first;
            furthestRow = y;
        }
    }
    if (bottom <= top)
        return false;
    const int height = bottom - top;

    // 3. The s's right edge: the thinnest column just left of the centre, moved back to the first empty
    // column of the s's right half. A column black over the s's whole height is a stem, not an s.
    const int searchLeft = std::max(box.left, centre - int(kSRightSearch * sp));
    const std::span<const int16_t> near = ProjectColumns(TPixelRect{searchLeft, top, centre + 1, bottom});
    if (near.empty())
        return false;
    const int smallest = *std::min_element(near.begin(), near.end());
    int right = centre;
    for (int k = int(near.size()) - 1; k >= 0; --k) {
        if (near[size_t(k)] != smallest)
            continue;
        right = searchLeft + k;
        if (k > 0 && near[size_t(k - 1)] > smallest)
            break;
    }
    const int from = (box.left + right) / 2;
    const std::span<const int16_t> inner = ProjectColumns(TPixelRect{from, top, right + 1, bottom});
    if (inner.empty())
        return false;
    for (size_t k = 0; k < inner.size(); ++k) {
        if (inner[k] == 0) {
            right = from + int(k);
            break;
        }
        if (inner[k] >= height)
            return false;
    }

    // 4. The s's left edge, grown over ink left of the box.
    int left = box.left;
    while (left > 0 && right - (left - 1) <= kSMaxGrownWidth * sp) {
        const TRun run = ColumnRun(left - 1, top);
        if (!run.black && run.end >= bottom)
            break;
        --left;
    }

    // 5. The stroke followed row by row: the middle stays thinner than the top and bottom strokes.
    int widestTop = 0, widestMiddle = 0, widestBottom = 0;
    bool bottomMeasured = false;
    int x = left;
    for (int y = top; y < bottom; ++y) {
        TRun run = RowRun(x, y);
        if (!run.black) {
            run = RowRun(run.end, y);
            if (!run.black || run.end - right > kSEndOvershoot * sp) {
                if (bottomMeasured)
                    break;
                return false;
            }
        }
        const int width = run.end - run.start;
        if (y - top <= kSEndRows * sp) {
            widestTop = std::max(widestTop, width);
        } else if (bottom - 1 - y <= kSEndRows * sp) {
            widestBottom = std::max(widestBottom, width);
            bottomMeasured = true;
        } else if (width > widestMiddle) {
            widestMiddle = width;
            if (widestMiddle >= widestTop)
                return false;
        }
        x = run.start;
    }
    if (widestMiddle >= widestBottom)
        return false;

    // 6. The s's size; the caller runs the f test on the whole box.
    const int width = right - left;
    return width >= kSMinSize * sp && width <= kSMaxWidth * sp && height >= kSMinSize * sp &&
           height <= kSMaxHeight * sp;
}
