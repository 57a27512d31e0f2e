// The shape tests of the mark detectors: the arch (strong accent, bowing angle) and the fermata traced leg by
// leg from their point, the accent's angle traced arm by arm from its point on the right, the tenuto bar
// and the bracket bowing found from projections. Every test follows black runs of the run-length page; the
// legs and arms are kept in the stave's scratch buffers.
#include <algorithm>
#include <cmath>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/notes/DotFinder.h"
#include "recognition/notes/MarkDetector.h"

namespace {

// The bracket's bar is measured in the band widened by half the band's width on each side: the bracket is
// centred on the head, and beside a stem on the other side the chord's band leaves it up to a third of the
// band's width outside (in band widths).
constexpr int kBracketMarginDen = 2;

// The scratch buffers: the left leg (upper arm, row projection) and the right leg (lower arm, column
// projection), two words a row or column.
constexpr int kFirstBuffer = 4;
constexpr int kSecondBuffer = 5;

// Arch and fermata, in head widths t. A run through the centre column at least 3t wide is not yet the
// shape; the point is followed over runs at most 3t wide and the probes ignore runs 3t or longer.
constexpr int kWideRunHeads = 3;
// A leg's run wider than 2t (a crossing stroke) is replaced by the row before it.
constexpr int kLegRunHeads = 2;
// The arch's span at its open end: t / 2 .. 3t; the fermata's t .. 4t.
constexpr int kArchMinSpanDen = 2;
constexpr int kArchMaxSpanHeads = 3;
constexpr int kFermataMaxSpanHeads = 4;
// Widening of a leg per row, in points: outward per pixel, unchanged, inward per pixel; at least 2 a row.
constexpr int kWidenOut = 8, kWidenSame = 1, kWidenIn = 10;
constexpr int kWidenNeedPerRow = 2;
// The arch is no wider than 1.5 bands (3 / 2).
constexpr int kArchBandNum = 3, kArchBandDen = 2;
// The fermata's dot: at least 2 pixels across, searched about three quarters of the way down the legs.
constexpr int kFermataDotMin = 2;
constexpr int kDotDepthNum = 3, kDotDepthDen = 4;

// Accent, in band widths and heights: its first row run at most 2 band widths; the point's runs shorter
// than 2 band heights; an arm no longer than 2 band widths and thinner than half a band height; its arms
// between t - t / 4 and 3t long.
constexpr int kAngleBandWidths = 2;
constexpr int kAngleBandHeights = 2;
constexpr int kAngleMaxArmHeads = 3;
// Opening of the arms per column, in points: the upper edge up / down / unchanged, the lower edge down /
// up / unchanged; each arm must score more than 3 a column.
constexpr int kUpperOut = 12, kUpperIn = 14, kUpperSame = 2;
constexpr int kLowerOut = 11, kLowerIn = 12, kLowerSame = 2;
constexpr int kOpenNeedPerColumn = 3;

// Tenuto bar, in head widths t and line thickness sums s: at most 2s / 3 rows high, t - t / 4 .. 2t long,
// reaching beyond the chord or its own ends by at most t / 3 + 1.
constexpr int kBarMaxHeightNum = 2, kBarMaxHeightDen = 3;
constexpr int kBarMaxLengthHeads = 2;
constexpr int kBarToleranceDen = 3;

int Tolerance(int t) {
    return t / kBarToleranceDen + 1;
}

// The ends of row (column) k kept in a scratch buffer: first end and one-past-last end.
struct TEnds {
    std::span<int16_t> words;
    int First(int k) const { return words[size_t(2 * k)]; }
    int Last(int k) const { return words[size_t(2 * k + 1)]; }
    void Set(int k, int first, int last) {
        words[size_t(2 * k)] = int16_t(first);
        words[size_t(2 * k + 1)] = int16_t(last);
    }
};

// True when the straight line from (start at step 0) to target (at step to) passes within first..last of
// every kept step, counted; the count over n steps.
template <class TFirst, class TLast>
int CountOnLine(int n, double start, double target, double to, TFirst first, TLast last) {
    int count = 0;
    for (int k = 0; k < n; ++k) {
        const double at = to > 0 ? start + (target - start) * k / to : start;
        const int v = int(std::lround(at));
        if (first(k) <= v && v <= last(k))
            ++count;
    }
    return count;
}

} // namespace

// ---- Arch and fermata

bool MarkDetector::TraceArch(const TShortRect& band, int s, int t, bool legsDown,
                             const CLocStaveParams& params, TShortRect& result, TLegWidths& widths) const {
    return TraceArchShape(band, s, t, legsDown, false, params, result, widths);
}

bool MarkDetector::TraceFermata(const TShortRect& band, int s, int t, bool legsDown,
                                const CLocStaveParams& params, TShortRect& result, TLegWidths& widths) const {
    return TraceArchShape(band, s, t, legsDown, true, params, result, widths);
}

bool MarkDetector::TraceArchShape(const TShortRect& band, int s, int t, bool legsDown, bool fermata,
                                  const CLocStaveParams& params, TShortRect& result,
                                  TLegWidths& widths) const {
    if (band.IsEmpty() || s <= 0 || t <= 0)
        return false;
    TEnds left{Buffer(params, kFirstBuffer)}, right{Buffer(params, kSecondBuffer)};
    const int capacity = int(std::min(left.words.size(), right.words.size()) / 2);
    const int step = legsDown ? 1 : -1; // rows away from the point
    const int wide = kWideRunHeads * t;
    const int pointLimit = fermata ? t : t / 2;
    const int centreX = (band.left + band.right - 1) / 2;

    for (int y = band.top; y < band.bottom;) {
        // 1. The next black run of the centre column inside the band.
        int runTop = 0, runBottom = 0;
        {
            int start = y, end = 0;
            const int white = m_image.GetColumnRun(centreX, start, end);
            if (white != 0) {
                if (end <= y)
                    break;
                y = end;
                continue;
            }
            if (end <= y)
                break;
            runTop = std::max(start, int(band.top));
            runBottom = std::min(end, int(band.bottom));
            y = end;
        }
        // 2. Past rows that are still too wide to be the shape.
        int row = legsDown ? runTop : runBottom - 1;
        int l = 0, r = 0;
        while (RowRun(centreX, row, l, r) && r - l >= wide)
            row += step;
        // 3. The point: toward it while the row runs stay narrow, the column at the run reaching farthest.
        if (!RowRun(centreX, row, l, r))
            continue;
        int x = ProbeColumns(l, r - 1, row, wide, !legsDown, 0);
        for (;;) {
            int l2 = 0, r2 = 0;
            if (!RowRun(x, row - step, l2, r2) || r2 - l2 > wide)
                break;
            row -= step;
            l = l2;
            r = r2;
            x = ProbeColumns(l, r - 1, row, wide, !legsDown, 0);
        }
        const int pointX = (l + r - 1) / 2, pointY = row;
        if (r - l > pointLimit || pointX < band.left || pointX >= band.right || pointY < band.top ||
            pointY >= band.bottom)
            continue;

        // 4. The two legs from the point; each stores its row runs. A leg longer than the band fails.
        const int maxLength = std::min(int(band.Height()), capacity);
        const auto follow = [&](TEnds& ends, bool leftLeg, int& length) {
            length = 0;
            int column = pointX, lastFirst = 0, lastEnd = 0;
            for (int k = 0;; ++k) {
                const int yy = pointY + k * step;
                int first = 0, end = 0;
                if (!RowRun(column, yy, first, end))
                    return true;
                if (end - first > kLegRunHeads * t) {
                    if (k == 0)
                        return true;
                    first = lastFirst;
                    end = lastEnd;
                }
                if (k >= maxLength)
                    return false;
                ends.Set(k, first, end);
                length = k + 1;
                lastFirst = first;
                lastEnd = end;
                const int third = (end - first) / 3;
                column = leftLeg ? ProbeColumns(first, first + third, yy, wide, legsDown, -1)
                                 : ProbeColumns(end - 1 - third, end - 1, yy, wide, legsDown, +1);
            }
        };
        int leftLength = 0, rightLength = 0;
        if (!follow(left, true, leftLength) || !follow(right, false, rightLength))
            continue;

        // 5. Legs of like length, long enough, spanning the right width around the point.
        const int shorter = std::min(leftLength, rightLength), longer = std::max(leftLength, rightLength);
        const int n = shorter - shorter % 2;
        if (3 * shorter < 2 * longer || n < 2 || n < (fermata ? s / 2 : s))
            continue;
        const int spanLeft = left.First(n - 1), spanRight = right.Last(n - 1);
        const int span = spanRight - spanLeft;
        const int minSpan = fermata ? t : t / kArchMinSpanDen;
        const int maxSpan = (fermata ? kFermataMaxSpanHeads : kArchMaxSpanHeads) * t;
        if (span < minSpan || span > maxSpan || !(spanLeft < pointX && pointX < spanRight - 1))
            continue;

        // 6. The far end inside the band, and the point mostly in the middle of the legs.
        const int farRow = pointY + step * (n / 2);
        if (farRow < band.top || farRow >= band.bottom)
            continue;
        int balanced = 0;
        for (int k = 0; k < n; ++k) {
            const int toLeft = pointX - left.First(k), toRight = right.Last(k) - 1 - pointX;
            if (toLeft < 2 * toRight && toRight < 2 * toLeft)
                ++balanced;
        }
        if (2 * balanced <= n)
            continue;

        // 7. Each leg widens steadily.
        int leftScore = 0, rightScore = 0;
        for (int k = 1; k < n; ++k) {
            const auto score = [](int outward) {
                return outward > 0 ? kWidenOut * outward : outward == 0 ? kWidenSame : kWidenIn * outward;
            };
            leftScore += score(left.First(k - 1) - left.First(k));
            rightScore += score(right.Last(k) - right.Last(k - 1));
        }
        if (leftScore < kWidenNeedPerRow * n || rightScore < kWidenNeedPerRow * n)
            continue;

        // 8. The arch's legs are straight; the fermata's legs stand apart.
        int differing = 0;
        for (int k = 0; k < n; ++k)
            differing += int(left.First(k) != right.First(k)) + int(left.Last(k) != right.Last(k));
        if (fermata) {
            if (5 * differing < 3 * n)
                continue;
        } else {
            const double to = n - 1.5;
            const auto straight = [&](const TEnds& ends) {
                const double target =
                    (ends.First(n - 2) + ends.Last(n - 2) - 1 + ends.First(n - 1) + ends.Last(n - 1) - 1) /
                    4.0;
                return CountOnLine(
                    n, pointX, target, to, [&](int k) { return ends.First(k); },
                    [&](int k) { return ends.Last(k) - 1; });
            };
            if (3 * straight(left) < 2 * n || 3 * straight(right) < 2 * n)
                continue;
        }

        // 9. The shape's rectangle: the span at the open end over the n rows from the point.
        TShortRect shape;
        if (legsDown)
            shape.Set(spanLeft, pointY, spanRight, pointY + n);
        else
            shape.Set(spanLeft, pointY - n + 1, spanRight, pointY + 1);
        if (!fermata && kArchBandDen * span > kArchBandNum * band.Width())
            continue;

        // 10. The legs' mean widths from the row where they part (both -1 when they hardly part).
        TLegWidths measured{-1, -1};
        if (5 * differing >= 2 * n) {
            int parted = 0;
            while (parted < n && left.First(parted) == right.First(parted) &&
                   left.Last(parted) == right.Last(parted))
                ++parted;
            const int rows = n - parted;
            int64_t leftSum = 0, rightSum = 0;
            for (int k = parted; k < n; ++k) {
                leftSum += left.Last(k) - left.First(k);
                rightSum += right.Last(k) - right.First(k);
            }
            measured.left = int((2 * leftSum + 1) / (2 * rows));
            measured.right = int((2 * rightSum + 1) / (2 * rows));
        }

        if (fermata) {
            // Legs of like weight, and a dot between them on the open side.
            const int lighter = std::min(measured.left, measured.right);
            if (lighter <= 0 || std::max(measured.left, measured.right) > 2 * lighter)
                continue;
            const int k = kDotDepthNum * n / kDotDepthDen;
            const int innerLeft = left.Last(k), innerRight = right.First(k);
            const int middleRow = pointY + step * (n / 2);
            TShortRect inside;
            if (legsDown)
                inside.Set(innerLeft, middleRow, innerRight, middleRow + n);
            else
                inside.Set(innerLeft, middleRow - n + 1, innerRight, middleRow + 1);
            m_image.ClipShortRectToPage(inside);
            if (inside.IsEmpty())
                continue;
            TShortRect dot;
            const DotFinder finder(m_image);
            if (finder.FindDot(inside, left.words, right.words, kFermataDotMin, span, 0, dot) == 0)
                continue;
            if (legsDown)
                shape.bottom = std::max(shape.bottom, dot.bottom);
            else
                shape.top = std::min(shape.top, dot.top);
        }
        result = shape;
        widths = measured;
        return true;
    }
    return false;
}

// ---- Accent

bool MarkDetector::TraceAngle(const TShortRect& band, int s, int t, const CLocStaveParams& params,
                              TShortRect& result) const {
    if (band.IsEmpty() || s <= 0 || t <= 0)
        return false;
    TEnds upper{Buffer(params, kFirstBuffer)}, lower{Buffer(params, kSecondBuffer)};
    const int capacity = int(std::min(upper.words.size(), lower.words.size()) / 2);
    const int bandWidth = band.Width(), bandHeight = band.Height();
    const int centreX = (band.left + band.right - 1) / 2;

    for (int y = band.top; y < band.bottom;) {
        // 1. A black run of the centre column starting in the band and ending at most s below it.
        int start = y, end = 0;
        const int white = m_image.GetColumnRun(centreX, start, end);
        if (end <= y)
            break;
        y = end;
        if (white != 0)
            continue;
        int l = 0, r = 0;
        if (start < band.top || end - 1 > band.bottom - 1 + s || !RowRun(centreX, start, l, r) ||
            r - l > kAngleBandWidths * bandWidth)
            continue;

        // 2. The point: rightward, each column on the row whose run reaches farthest right.
        int x = centreX, row = (start + end - 1) / 2;
        int pointX = -1, pointTop = 0, pointBottom = 0;
        for (;;) {
            if (!RowRun(x, row, l, r) || r - l > kAngleBandWidths * bandWidth || r - l == 1)
                break;
            int top = 0, bottom = 0;
            if (!ColumnRun(x, row, top, bottom))
                break;
            pointX = x;
            pointTop = top;
            pointBottom = bottom;
            int farthest = -1, first = row, last = row;
            for (int yy = top; yy < bottom; ++yy) {
                int rl = 0, rr = 0;
                if (!RowRun(x, yy, rl, rr) || rr - rl >= kAngleBandHeights * bandHeight)
                    continue;
                if (rr > farthest) {
                    farthest = rr;
                    first = last = yy;
                } else if (rr == farthest) {
                    last = yy;
                }
            }
            const int middle = (top + bottom - 1) / 2;
            row = std::abs(first - middle) <= std::abs(last - middle) ? first : last;
            ++x;
        }
        if (pointX < 0)
            continue;
        const int pointY = (pointTop + pointBottom - 1) / 2;

        // 3. The arms leftward from the point, column by column.
        const int maxLength = kAngleBandWidths * bandWidth;
        const auto follow = [&](TEnds& ends, bool upperArm, int& length) {
            length = 0;
            int column = pointX, top = pointTop, bottom = pointBottom;
            for (;;) {
                if (2 * (bottom - top) >= bandHeight)
                    return true;
                if (length >= maxLength || length >= capacity)
                    return false;
                ends.Set(length, top, bottom);
                ++length;
                // The row reaching farthest left on the arm's half of the run continues it.
                const int middle = (top + bottom - 1) / 2;
                const int from = upperArm ? top : middle, to = upperArm ? middle : bottom - 1;
                int farthest = column + 1, chosen = -1;
                for (int yy = from; yy <= to; ++yy) {
                    int rl = 0, rr = 0;
                    if (!RowRun(column, yy, rl, rr))
                        continue;
                    if (rl < farthest || (!upperArm && rl == farthest)) {
                        farthest = rl;
                        chosen = yy;
                    }
                }
                if (chosen < 0 || !ColumnRun(column - 1, chosen, top, bottom))
                    return true;
                --column;
            }
        };
        int up = 0, down = 0;
        if (!follow(upper, true, up) || !follow(lower, false, down))
            continue;

        // 4. Arms of like length that part, long enough and inside the band.
        if (up == down) {
            int differing = 0;
            for (int k = 0; k < up; ++k)
                differing += int(upper.First(k) != lower.First(k)) + int(upper.Last(k) != lower.Last(k));
            if (3 * differing < 2 * up)
                continue;
        }
        if (2 * down < up || down > 2 * up)
            continue;
        const int n = std::min(up, down) - std::min(up, down) % 2;
        if (n < 2 || n < t - t / 4 || n > kAngleMaxArmHeads * t)
            continue;
        if (pointX - n / 2 < band.left || pointX - n / 2 >= band.right)
            continue;

        // 5. The upper edge rises and the lower edge falls away from the point.
        const auto upperTop = [&](int k) { return upper.First(k); };
        const auto lowerBottom = [&](int k) { return lower.Last(k) - 1; };
        if (!(upperTop(0) > upperTop(n / 2) && upperTop(n / 2) > upperTop(n - 1)))
            continue;
        if (!(lowerBottom(0) < lowerBottom(n / 2) && lowerBottom(n / 2) < lowerBottom(n - 1)))
            continue;

        // 6. Both arms open steadily and run straight.
        int upperScore = 0, lowerScore = 0;
        for (int k = 1; k < n; ++k) {
            const int rise = upperTop(k - 1) - upperTop(k);
            upperScore += rise > 0 ? kUpperOut * rise : rise == 0 ? kUpperSame : kUpperIn * rise;
            const int fall = lowerBottom(k) - lowerBottom(k - 1);
            lowerScore += fall > 0 ? kLowerOut * fall : fall == 0 ? kLowerSame : kLowerIn * fall;
        }
        if (upperScore <= kOpenNeedPerColumn * n || lowerScore <= kOpenNeedPerColumn * n)
            continue;
        const auto straight = [&](const TEnds& ends) {
            const double target =
                (ends.First(n - 2) + ends.Last(n - 2) - 1 + ends.First(n - 1) + ends.Last(n - 1) - 1) / 4.0;
            return CountOnLine(
                n, pointY, target, n - 1.5, [&](int k) { return ends.First(k); },
                [&](int k) { return ends.Last(k) - 1; });
        };
        if (4 * straight(upper) < 3 * n || 4 * straight(lower) < 3 * n)
            continue;

        // 7. The accent's rectangle.
        result.Set(pointX - n, upperTop(n - 1), pointX + 1, lowerBottom(n - 1) + 1);
        return true;
    }
    return false;
}

// ---- Tenuto bar

bool MarkDetector::FindBar(const TShortRect& band, const TShortRect& chordBox, int s, int t, bool downward,
                           const CLocStaveParams& params, TShortRect& result) const {
    if (band.IsEmpty() || s <= 0 || t <= 0)
        return false;
    TShortRect widened;
    widened.Set(band.left - t / 2, band.top, band.right + t / 2, band.bottom);
    m_image.ClipShortRectToPage(widened);
    if (widened.IsEmpty())
        return false;
    const std::span<int16_t> rowsOf = Buffer(params, kFirstBuffer);
    const std::span<int16_t> columnsOf = Buffer(params, kSecondBuffer);
    const int width = widened.Width(), height = widened.Height();
    if (rowsOf.size() < size_t(height) || columnsOf.size() < size_t(width))
        return false;
    int min = 0, max = 0, mean = 0;
    m_image.GetRowProjection(widened, min, max, mean, rowsOf);
    // Rows black across the whole widened band are stave lines: they count as empty.
    for (int i = 0; i < height; ++i)
        if (rowsOf[size_t(i)] >= width - 2)
            rowsOf[size_t(i)] = 0;

    const int faint = t / 2;
    const int tolerance = Tolerance(t);
    const int maxHeight = kBarMaxHeightNum * s / kBarMaxHeightDen;
    const auto rowAt = [&](int j) { return downward ? j : height - 1 - j; };

    // The bar of the rows top..bottom (inclusive), when it is one.
    const auto testBar = [&](int top, int bottom) {
        const int shift = downward ? 1 : -1;
        TShortRect shifted;
        shifted.Set(widened.left, top + shift, widened.right, bottom + shift + 1);
        m_image.ClipShortRectToPage(shifted);
        if (shifted.IsEmpty())
            return false;
        int low = 0, peak = 0, average = 0;
        m_image.GetColumnProjection(shifted, low, peak, average, columnsOf);
        if (peak <= 0)
            return false;
        // The peak column nearest the middle, extended while the counts stay high.
        const int middle = width / 2;
        int at = -1;
        for (int k = 0; k <= width && at < 0; ++k) {
            if (middle - k >= 0 && columnsOf[size_t(middle - k)] == peak)
                at = middle - k;
            else if (middle + k < width && columnsOf[size_t(middle + k)] == peak)
                at = middle + k;
        }
        if (at < 0)
            return false;
        const int threshold = (peak + 3 * low) / 4;
        int first = at, last = at;
        while (first > 0 && columnsOf[size_t(first - 1)] > threshold)
            --first;
        while (last < width - 1 && columnsOf[size_t(last + 1)] > threshold)
            ++last;
        const int barLeft = widened.left + first, barRight = widened.left + last;
        const int length = last - first + 1;
        const int centre = (barLeft + barRight) / 2;
        if (length < t - t / 4 || length > kBarMaxLengthHeads * t || centre < chordBox.left ||
            centre >= chordBox.right)
            return false;
        const int beyondLeft = std::max(0, chordBox.left - barLeft);
        const int beyondRight = std::max(0, barRight - (chordBox.right - 1));
        if (beyondLeft > tolerance || beyondRight > tolerance || beyondLeft + beyondRight > 2 * tolerance)
            return false;
        // A stroke of its own: short rows, thin columns, square ends.
        for (int y = top; y <= bottom; ++y) {
            int l = 0, r = 0;
            if (!RowRun(centre, y, l, r) || r - l > kBarMaxLengthHeads * t || l < barLeft - tolerance ||
                r - 1 > barRight + tolerance)
                return false;
        }
        const int middleRow = (top + bottom) / 2;
        for (int x = barLeft; x <= barRight; ++x) {
            int a = 0, b = 0;
            if (ColumnRun(x, middleRow, a, b) &&
                (b - a > maxHeight || a < top - tolerance || b - 1 > bottom + tolerance))
                return false;
        }
        for (const int y : {top, bottom}) {
            int l = 0, r = 0;
            if (RowRun(barLeft, y, l, r) && l < barLeft - tolerance)
                return false;
            if (RowRun(barRight, y, l, r) && r - 1 > barRight + tolerance)
                return false;
        }
        TShortRect bar;
        bar.Set(barLeft, top, barRight + 1, bottom + 1);
        int total = 0;
        m_image.GetColumnProjection(bar, low, peak, average, columnsOf, &total);
        const int rows = bottom - top + 1;
        if (3 * int64_t(total) <= 2 * int64_t(rows) * length)
            return false;
        result = bar;
        return true;
    };

    for (int j = 0; j < height;) {
        while (j < height && rowsOf[size_t(rowAt(j))] <= faint)
            ++j;
        const int first = j;
        while (j < height && rowsOf[size_t(rowAt(j))] >= faint)
            ++j;
        const int rows = j - first;
        if (rows == 0)
            break;
        const int a = widened.top + rowAt(first), b = widened.top + rowAt(j - 1);
        if (rows > 1 && rows <= maxHeight && testBar(std::min(a, b), std::max(a, b)))
            return true;
    }
    return false;
}

// ---- Bracket bowing

bool MarkDetector::FindBracket(const TShortRect& band, int t, const CLocStaveParams& params,
                               TShortRect& result) const {
    if (band.IsEmpty() || t <= 0)
        return false;
    const std::span<int16_t> rowsOf = Buffer(params, kFirstBuffer);
    const std::span<int16_t> columnsOf = Buffer(params, kSecondBuffer);
    const int bandWidth = band.Width(), height = band.Height();
    if (rowsOf.size() < size_t(height))
        return false;
    int min = 0, max = 0, mean = 0;
    m_image.GetRowProjection(band, min, max, mean, rowsOf);
    const int margin = bandWidth / kBracketMarginDen;

    for (int j = height - 1; j >= 0;) {
        // 1. The next group of rows, upward, at least half the band wide: the bar.
        while (j >= 0 && 2 * rowsOf[size_t(j)] < bandWidth)
            --j;
        const int barBottomIndex = j;
        while (j >= 0 && 2 * rowsOf[size_t(j)] >= bandWidth)
            --j;
        if (barBottomIndex < 0)
            break;
        const int barTop = band.top + j + 1, barBottom = band.top + barBottomIndex;
        const int thickness = barBottom - barTop + 1;

        // 2. The bar's length over its rows, short of both ends of the widened box.
        TShortRect widened;
        widened.Set(band.left - margin, barTop, band.right + margin, barBottom + 1);
        m_image.ClipShortRectToPage(widened);
        const int width = widened.Width();
        if (widened.IsEmpty() || columnsOf.size() < size_t(width))
            continue;
        int low = 0, peak = 0, average = 0;
        m_image.GetColumnProjection(widened, low, peak, average, columnsOf);
        const int middle = width / 2;
        if (2 * columnsOf[size_t(middle)] < thickness)
            continue;
        int first = middle, last = middle;
        while (first > 0 && 2 * columnsOf[size_t(first - 1)] >= thickness)
            --first;
        while (last < width - 1 && 2 * columnsOf[size_t(last + 1)] >= thickness)
            ++last;
        const int length = last - first + 1;
        if (first == 0 || last == width - 1 || length < t)
            continue;
        const int barLeft = widened.left + first, barRight = widened.left + last;

        // 3. A leg down from each end, and nothing between them reaching as far or rising above the bar.
        const int barMiddle = (barTop + barBottom) / 2;
        const auto legEnd = [&](int x) {
            int a = 0, b = 0;
            if (!ColumnRun(x, barMiddle, a, b) || b - 1 - barTop <= 2 * thickness)
                return -1;
            return b - 1;
        };
        int leftLeg = -1, leftEnd = -1;
        for (int x = barLeft + length / 4; x >= barLeft && leftLeg < 0; --x)
            if ((leftEnd = legEnd(x)) >= 0)
                leftLeg = x;
        int rightLeg = -1, rightEnd = -1;
        for (int x = barRight - length / 4; x <= barRight && rightLeg < 0; ++x)
            if ((rightEnd = legEnd(x)) >= 0)
                rightLeg = x;
        if (leftLeg < 0 || rightLeg < 0 || rightLeg <= leftLeg)
            continue;
        bool clean = true;
        for (int x = leftLeg + 1; x < rightLeg && clean; ++x) {
            int a = 0, b = 0;
            if (ColumnRun(x, barMiddle, a, b) && (b - 1 - barTop > 2 * thickness || a < barTop - thickness))
                clean = false;
        }
        if (!clean)
            continue;

        // 4. The bracket's rectangle down to the lower leg's end.
        result.Set(barLeft, barTop, barRight + 1, std::max(leftEnd, rightEnd) + 1);
        return true;
    }
    return false;
}
