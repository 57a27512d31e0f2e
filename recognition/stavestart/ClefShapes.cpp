// The clef shape scorers: features measured on the projections and row runs of a candidate box, each mapped
// through its criterion's trapezoid, and their weighted mean as the score.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <span>

#include "recognition/engine/PageRecognizer.h"
#include "recognition/notes/DotFinder.h"
#include "recognition/stavestart/ClefScoring.h"

namespace {

// The rows of box projected into out (zeroed first); the row count, 0 when the box is empty, off the page or
// larger than out.
int ProjectRows(const CRleImage& rle, const TShortRect& box, std::span<int16_t> out) {
    if (box.IsEmpty() || size_t(box.Height()) > out.size())
        return 0;
    std::fill_n(out.begin(), box.Height(), int16_t(0));
    int min = 0, max = 0, mean = 0;
    rle.GetRowProjection(box, min, max, mean, out);
    return box.Height();
}

// Column counterpart of ProjectRows with the same contract. A result of 0 means nothing was
// written to out, so callers must not read counts from it.
int ProjectColumns(const CRleImage& rle, const TShortRect& box, std::span<int16_t> out) {
    if (box.IsEmpty() || size_t(box.Width()) > out.size())
        return 0;
    std::fill_n(out.begin(), box.Width(), int16_t(0));
    int min = 0, max = 0, mean = 0;
    rle.GetColumnProjection(box, min, max, mean, out);
    return box.Width();
}

// A point off the page counts as white, so callers may probe a row or a column beyond a box
// without testing the page edge themselves.
bool Black(const CRleImage& rle, int x, int y) {
    if (x < 0 || y < 0 || x >= rle.GetWidth() || y >= rle.GetHeight())
        return false;
    int a = x, e = x;
    return rle.GetRowRun(a, e, y) == 0;
}

// The run (black or white) of row y holding x: [a, e); answers whether it is black.
bool RunAt(const CRleImage& rle, int x, int y, int& a, int& e) {
    // Both ends are set before the page test, so an off-page point comes back as the empty run [x,
    // x) with false. Loops that step from run to run rely on that to notice that they make no
    // progress.
    a = x;
    e = x;
    if (x < 0 || y < 0 || x >= rle.GetWidth() || y >= rle.GetHeight())
        return false;
    return rle.GetRowRun(a, e, y) == 0;
}

// The first black run of row y starting in [from, to): [a, e); false when none.
bool NextBlackRun(const CRleImage& rle, int from, int to, int y, int& a, int& e) {
    // Steps from run to run instead of pixel by pixel. The run holding the start column is tested
    // first, and the ends returned are not clipped to [from, to), so callers that sum or compare
    // widths clip them.
    for (int x = std::max(0, from); x < to && x < rle.GetWidth();) {
        if (RunAt(rle, x, y, a, e))
            return true;
        // A run that does not reach past x would leave the loop standing on the same column for
        // good.
        if (e <= x)
            return false;
        x = e;
    }
    return false;
}

// Rounded mean of counts[first, last).
int RoundedMean(std::span<const int16_t> counts, int first, int last) {
    // The range is clamped to the counts, so callers can pass bounds that run over either end. An
    // empty range gives 0, which callers that divide by the mean have to catch.
    first = std::max(first, 0);
    last = std::min<int>(last, int(counts.size()));
    const int n = last - first;
    if (n <= 0)
        return 0;
    int sum = 0;
    for (int i = first; i < last; ++i)
        sum += counts[size_t(i)];
    // Adding half the divisor rounds to nearest: a sum of 7 over 2 rows gives (7 + 1) / 2 = 4.
    return (sum + n / 2) / n;
}

// Marks the rows of a row projection that a stave line crosses (count at threshold or more), with the row
// after each and the row before it unless that row follows an excluded pair.
void MarkLineRows(std::span<const int16_t> counts, int threshold, std::span<uint8_t> excluded) {
    const int n = int(counts.size());
    std::fill(excluded.begin(), excluded.end(), uint8_t(0));
    for (int i = 0; i < n; ++i) {
        if (counts[size_t(i)] < threshold)
            continue;
        // The values 1 (at threshold) and 2 (neighbour) are both just "excluded" to the readers,
        // which test for nonzero. A neighbour that reaches the threshold itself is turned into a 1
        // when the loop gets to it.
        excluded[size_t(i)] = 1;
        if (i + 1 < n)
            excluded[size_t(i + 1)] = 2;
        // Keeps a single free row between two close crossings. With row 4 at threshold, rows 3 to
        // 5 are excluded; if row 7 is at threshold too, rows 5 and 4 are already marked, so row 6
        // stays available to the symbol.
        const bool followsPair = i >= 3 && excluded[size_t(i - 2)] != 0 && excluded[size_t(i - 3)] != 0;
        if (i >= 1 && !followsPair)
            excluded[size_t(i - 1)] = std::max<uint8_t>(excluded[size_t(i - 1)], 2);
    }
}

// The symbol's rows around the middle row of a widened row projection: it goes on until `emptyRun` empty
// rows in a row, or until an excluded row outside the stave (rows [staveTop, staveBottom)) lies farther than
// `far` rows from the stave. first and last are rows of the projection; false when the middle finds nothing.
bool SymbolRows(std::span<const int16_t> counts, std::span<const uint8_t> excluded, int middle, int staveTop,
                int staveBottom, int emptyRun, int far, int& first, int& last) {
    const int n = int(counts.size());
    first = last = -1;
    // Both passes start on the middle row itself: the upward one yields first and the downward one
    // last.
    for (int dir : {-1, 1}) {
        int empty = 0, reached = -1;
        for (int i = middle; i >= 0 && i < n; i += dir) {
            if (excluded[size_t(i)] != 0) {
                // Distance from the stave in rows, 0 inside it. With the stave at rows [10, 50),
                // row 8 is 2 outside and row 50 is 1 outside.
                const int outside = i < staveTop ? staveTop - i : i >= staveBottom ? i - staveBottom + 1 : 0;
                if (outside > far)
                    break;
                // An excluded row says nothing about the symbol, so it neither extends the reach
                // nor counts as empty. It does restart the count of empty rows, so a gap
                // interrupted by a stave line is not added up across the line.
                empty = 0;
                continue;
            }
            if (counts[size_t(i)] == 0) {
                if (++empty >= emptyRun)
                    break;
                continue;
            }
            empty = 0;
            reached = i;
        }
        if (reached < 0)
            continue;
        if (dir < 0)
            first = reached;
        else
            last = reached;
    }
    // Only one direction found ink, which can happen when the middle row is itself empty or
    // excluded. The symbol then shrinks to the single row reached.
    if (first < 0)
        first = last;
    if (last < 0)
        last = first;
    return first >= 0;
}

} // namespace

// Gives the inner rows of the four spaces relative to box.top, both ends inclusive. A space that
// lies outside the box or is too narrow comes out with last below first, so a test for first <=
// row <= last matches nothing there.
void CPageRecognizer::GetSpaceRows(const TShortRect& box, const TStave& stave, int (&first)[4],
                                   int (&last)[4]) const {
    TStaveLines atLeft, atRight;
    atLeft.x = box.left;
    // The right edge of a box is exclusive, so its last column is one to the left.
    atRight.x = box.right - 1;
    InterpolateStaveLines(atLeft, stave);
    InterpolateStaveLines(atRight, stave);
    for (int k = 0; k < 4; ++k) {
        // Averaging the line at both edges gives one height for a sloping stave: 100 at the left
        // and 104 at the right make 102. The m_unit rows next to each line are then left out of
        // the space.
        const int upper = (atLeft.GetLineY(k) + atRight.GetLineY(k)) / 2;
        const int lower = (atLeft.GetLineY(k + 1) + atRight.GetLineY(k + 1)) / 2;
        first[k] = std::max<int>(box.top, upper + m_unit) - box.top;
        last[k] = std::min<int>(box.bottom - 1, lower - m_unit) - box.top;
    }
}

// Finds the symbol's rows, then its columns, then measures ten features on that smaller rectangle.
// A result of 0 means no usable symbol, and box is narrowed only when a score is computed. The
// front of work holds the row counts and the rest the column counts.
double CPageRecognizer::ScoreCClef(TShortRect& box, std::span<int16_t> work) const {
    const int hh = box.Height(), wd = box.Width();
    if (hh <= 0 || wd <= 0)
        return 0;
    TFuzzyCriterion criteria[kCClefFeatures + 1];
    SetCClefCriteria(criteria);
    // A feature that the size does not allow to be measured gets a value one below its criterion's
    // low bound, instead of a ratio with a meaningless divisor.
    auto unmeasured = [&](int i) { return criteria[i].low - 1; };

    // Row projection of the box widened by a third of the stave above and below.
    TShortRect wide = box;
    wide.top = int16_t(box.top - hh / 3);
    wide.bottom = int16_t(box.bottom + hh / 3);
    // Clipping can move the top, so all row indexes below are taken against wide.top and not
    // against the intended margin.
    m_rle.ClipShortRectToPage(wide);
    const int rows = ProjectRows(m_rle, wide, work);
    if (rows == 0 || size_t(2 * rows) > work.size())
        return 0;
    std::span<const int16_t> counts = work.first(size_t(rows));
    std::array<uint8_t, 4096> excludedRows{};
    // The marks live in a fixed array, so a projection with more rows than it holds is rejected
    // rather than cut short.
    if (rows > int(excludedRows.size()))
        return 0;
    std::span<uint8_t> excluded(excludedRows.data(), size_t(rows));
    // A row counts as a stave line from about seven eighths of the width: for a width of 32 the
    // threshold is 228 / 8 + 1 = 29.
    MarkLineRows(counts, (7 * wd + 4) / 8 + 1, excluded);
    int first = 0, last = 0;
    // One empty row is enough to end the symbol here. A line outside the stave, such as a ledger
    // line, may be crossed up to an eighth of the height away: 5 rows for a height of 40.
    if (!SymbolRows(counts, excluded, (box.top + box.bottom) / 2 - wide.top, box.top - wide.top,
                    box.bottom - wide.top, 1, (hh + 4) / 8, first, last))
        return 0;
    const int top = wide.top + first, bottom = wide.top + last + 1;
    const int sh = bottom - top;
    if (!PassesCClefGate(sh, hh))
        return 0;

    // The symbol's columns: the box's columns holding ink in the symbol's rows.
    TShortRect symbol;
    symbol.Set(box.left, top, box.right, bottom);
    // If the rest of work is too short for the width, the count is 0 and the symbol is dropped by
    // the left >= right test.
    const int columns = ProjectColumns(m_rle, symbol, work.subspan(size_t(rows)));
    std::span<const int16_t> colCounts = work.subspan(size_t(rows), size_t(columns));
    // Columns holding no more than the stave lines' share are not the symbol's.
    int base = INT32_MAX;
    for (int i = 0; i < columns; ++i)
        base = std::min<int>(base, colCounts[size_t(i)]);
    // The lowest column count serves as the background level. Counts of 5, 5, 9, 12, 5 give a base
    // of 5 and keep columns 2 and 3. When all columns are equal nothing is left, and the score is
    // 0.
    int left = 0, right = columns;
    while (left < right && colCounts[size_t(left)] <= base)
        ++left;
    while (right > left && colCounts[size_t(right - 1)] <= base)
        --right;
    if (left >= right)
        return 0;
    const int x0 = box.left + left, x1 = box.left + right; // columns [x0, x1)
    const int sw = x1 - x0;
    const int middleRow = (top + bottom) / 2;

    double values[kCClefFeatures];
    values[0] = double(top - box.top) / hh;
    values[1] = double(sh) / hh;
    values[2] = double(sh) / sw;

    // Features 3 and 4: the bars of the C in the first third of its columns.
    auto runThroughMiddle = [&](int x) {
        int y = middleRow, end = middleRow;
        if (m_rle.GetColumnRun(x, y, end) != 0)
            return 0;
        return std::min(end, bottom) - std::max(y, top);
    };
    if (sw <= 1) {
        values[3] = unmeasured(3);
    } else {
        int tallest = 0;
        // The tall bar is looked for in the first sixth only: 4 columns for a width of 24. A width
        // of 2 gives no columns and a value of 0.
        for (int x = x0; x < x0 + (sw + 3) / 6; ++x)
            tallest = std::max(tallest, runThroughMiddle(x));
        values[3] = double(tallest) / sh;
    }
    if (sw > 3 && sh > 3) {
        // Feature 4 is the widest gap between columns whose run covers more than three quarters of
        // the height. With full columns at offsets 0 to 3 and 6 the gap is 6 - 3 - 1 = 2; for a
        // symbol 24 wide and 40 high that is 2 / 6, about 0.33.
        int widest = 0, lastFull = -1;
        for (int x = x0; x < x0 + sw / 3 + 1; ++x) {
            if (runThroughMiddle(x) > (3 * sh + 2) / 4) {
                if (lastFull >= 0)
                    widest = std::max(widest, x - lastFull - 1);
                lastFull = x;
            }
        }
        values[4] = double(widest) / (std::min(sw, sh) / 4.0);
    } else {
        values[4] = unmeasured(4);
    }

    // Features 5 to 8: the two arms right of the bars, each followed up and down from the middle of its half.
    const int centreX = x0 + sw / 2;
    auto lineRow = [&](int y) {
        const int i = y - wide.top;
        return i >= 0 && i < rows && excluded[size_t(i)] != 0;
    };
    // Finds a starting run for one half's arm, follows it up and down within that half, and lets
    // each row vote on whether the run's left and right ends move left as a bow's would. Line rows
    // are stepped over, and the last run found stays the reference.
    auto followArm = [&](int halfTop, int halfBottom, double& leftValue, double& rightValue) {
        leftValue = rightValue = 0;
        const int start = (halfTop + halfBottom) / 2;
        int ra = 0, re = 0, startRow = -1;
        for (int k = 0; k < halfBottom - halfTop && startRow < 0; ++k) {
            // Rows are tried outward from the middle of the half: 0, -1, +1, -2, +2 and so on, so
            // the arm is picked up as near to its centre as possible.
            const int y = start + (k % 2 == 0 ? k / 2 : -(k + 1) / 2);
            if (y < halfTop || y >= halfBottom || lineRow(y))
                continue;
            int a = 0, e = 0;
            // The search reaches a quarter of the width beyond the symbol's right edge, since the
            // column trimming may have cut off a thin arm end.
            for (int x = centreX; NextBlackRun(m_rle, x, x1 + sw / 4, y, a, e); x = e) {
                // The knee between the bows stands about at the middle column; a run starting within an arm's
                // width of the middle is that stroke, not an arm.
                if (a > centreX + (sw + 8) / 16 && e <= x1 + sw / 4 && e - a >= (sw + 8) / 16) {
                    ra = a;
                    re = e;
                    startRow = y;
                    break;
                }
            }
        }
        if (startRow < 0) {
            // Without an arm both values are -1, clearly below the small values a weak arm earns.
            leftValue = rightValue = -1;
            return;
        }
        int leftFor = 0, leftAgainst = 0, rightFor = 0, rightAgainst = 0, bad = 0, misses = 0;
        int reachedUp = 0, reachedDown = 0;
        for (int dir : {-1, 1}) {
            int pa = ra, pe = re;
            for (int y = startRow + dir; y >= halfTop && y < halfBottom; y += dir) {
                if (lineRow(y))
                    continue;
                // The arm is expected to continue under the middle of the previous run. If that
                // point is white, a run touching the previous one's extent is accepted, at the
                // price of a miss. If there is none, the arm ends in this direction.
                const int probe = (pa + pe) / 2;
                int a = 0, e = 0;
                if (!RunAt(m_rle, probe, y, a, e)) {
                    ++misses;
                    if (!NextBlackRun(m_rle, pa, pe + 1, y, a, e))
                        break;
                }
                // A run that reaches into the left quarter has merged with the bars and is no
                // evidence for an arm.
                if (a < x0 + sw / 4)
                    ++bad;
                // Leaving the middle row, the ends of a bow move left.
                if (a < pa)
                    ++leftFor;
                else if (a > pa)
                    ++leftAgainst;
                if (e < pe)
                    ++rightFor;
                else if (e > pe)
                    ++rightAgainst;
                pa = a;
                pe = e;
                (dir < 0 ? reachedUp : reachedDown) += 1;
            }
        }
        // When both ends bend as expected, an arm reaching further down than up gets a bonus and
        // the reverse a deduction: 10 rows down against 1 up adds (9 + 3) / 6 = 2 to both counts.
        if (leftFor > leftAgainst && rightFor > rightAgainst) {
            leftFor += (reachedDown - reachedUp + 3) / 6;
            rightFor += (reachedDown - reachedUp + 3) / 6;
        }
        // The integer half is at least 1, because widths of 1 or less take the other branch. One
        // miss is forgiven in the right value, as the step that ends a walk is counted as a miss
        // too.
        const double half = sw / 2;
        leftValue = (leftFor - bad + 1 - leftAgainst) / half;
        rightValue = (rightFor - (misses - 1) - rightAgainst) / half;
    };
    if (sw <= 1) {
        for (int i = 5; i <= 8; ++i)
            values[i] = unmeasured(i);
    } else {
        // The halves meet at the middle row, which belongs to the lower one, so no row votes in
        // both.
        followArm(top, middleRow, values[5], values[6]);
        followArm(middleRow, bottom, values[7], values[8]);
    }

    // Feature 9: the ink between the bars and the bows.
    TShortRect strip;
    strip.Set(x0 + sw / 3, top, x1 - sw / 3, bottom);
    if (strip.IsEmpty()) {
        values[9] = unmeasured(9);
    } else {
        // This overwrites the row counts at the front of work. They are no longer needed by now,
        // and the line marks have their own array.
        const int n = ProjectRows(m_rle, strip, work);
        values[9] = double(RoundedMean(work.first(size_t(n)), 0, n)) / strip.Width();
    }

    // Only the rows are narrowed. The box keeps its left and right edges, although the features
    // were measured on the columns [x0, x1).
    box.top = int16_t(top);
    box.bottom = int16_t(bottom);
    return ScoreCClefFeatures(std::span<const double, kCClefFeatures>(values));
}

// Works on the projection of the box itself, so row indexes such as top and bottomRow are relative
// to the original box.top until the end. The box must not be changed before the last feature is
// measured. On success it is cut to the symbol's rows and widened to take in the dots.
double CPageRecognizer::ScoreBassClef(TShortRect& box, const TStave& stave, std::span<int16_t> work,
                                      int mode) const {
    TStaveLines lines;
    lines.x = (box.left + box.right) / 2;
    InterpolateStaveLines(lines, stave);
    if (lines.lineCount != 5)
        return 0;
    const int hh = box.Height(), wd = box.Width();
    if (hh <= 0 || wd <= 0)
        return 0;
    TFuzzyCriterion criteria[kBassFeatures + 1];
    SetBassClefCriteria(criteria);
    const int rows = ProjectRows(m_rle, box, work);
    if (rows == 0 || size_t(2 * rows) > work.size())
        return 0;
    std::span<int16_t> counts = work.first(size_t(rows));
    // A row is partial when it and both neighbours hold more than 1 but fewer than wd - 2 black
    // pixels. That rules out blank rows, specks and rows filled by a stave line, and the scans for
    // top and bottom stop at the first such row.
    auto partial = [&](int i) {
        return i >= 1 && i + 1 < rows && counts[size_t(i - 1)] > 1 && counts[size_t(i - 1)] < wd - 2 &&
               counts[size_t(i)] > 1 && counts[size_t(i)] < wd - 2 && counts[size_t(i + 1)] > 1 &&
               counts[size_t(i + 1)] < wd - 2;
    };
    // Symbol top in the upper half, below any gap that follows a stray mark.
    int top = 0;
    for (int i = 1; i < hh / 2; ++i)
        if (partial(i)) {
            top = i;
            // The partial test has already shown row i + 1 to be inked, so i + 2 is the first row
            // that can begin a gap. With a partial row 3 and rows 5 to 8 empty, the top moves to
            // row 9.
            int j = i + 2;
            if (j < rows && counts[size_t(j)] == 0) {
                while (j < rows && counts[size_t(j)] == 0)
                    ++j;
                top = j;
            }
            // A top this low would leave too little of the symbol, so the scan's result is dropped
            // for the box's top row. For a height of 40 the limit is row 15.
            if (top > (3 * hh + 4) / 8)
                top = 0;
            break;
        }
    // Symbol bottom scanning up to the middle.
    int bottomRow = -1;
    // The starting row depends on the mode: for a height of 40 it is 40 - 5 - 2 = 33 in
    // kClefStartMode and 40 - 10 - 2 = 28 otherwise.
    for (int i = hh - hh / (mode == kClefStartMode ? 8 : 4) - 2; i >= hh / 2; --i)
        if (partial(i)) {
            bottomRow = i;
            break;
        }
    if (bottomRow < 0)
        return 0;
    // An empty row between the middle and the bottom separates the symbol from ink below it, so
    // the bottom moves to just above the lowest such gap row.
    for (int i = bottomRow - 1; i >= hh / 2; --i)
        if (counts[size_t(i)] == 0) {
            bottomRow = i - 1;
            break;
        }
    const int sh = bottomRow - top + 1;
    if (!PassesBassClefGates(sh, wd, hh, lines.lineCount) || sh <= 0)
        return 0;

    // Line rows take the count of the next space's first row.
    int spaceFirst[4], spaceLast[4];
    // The space rows share the index base of counts only because box still has its original top
    // here.
    GetSpaceRows(box, stave, spaceFirst, spaceLast);
    std::array<uint8_t, 4096> lineRowFlags{};
    if (rows > int(lineRowFlags.size()))
        return 0;
    for (int i = 0; i < rows; ++i) {
        int space = -1;
        for (int k = 0; k < 4; ++k)
            if (i >= spaceFirst[k] && i <= spaceLast[k])
                space = k;
        if (space >= 0)
            continue;
        // Rows outside the spaces are dominated by stave lines, so their counts would distort the
        // means below. Rows under the last space borrow from its last row instead. The flag also
        // lets feature 7 skip these rows.
        lineRowFlags[size_t(i)] = 1;
        int next = 3;
        for (int k = 0; k < 4; ++k)
            if (i < spaceFirst[k]) {
                next = k;
                break;
            }
        const int from = i > spaceLast[3] ? spaceLast[3] : spaceFirst[next];
        if (from >= 0 && from < rows)
            counts[size_t(i)] = counts[size_t(from)];
    }

    double values[kBassFeatures];
    values[0] = double(top) / hh;
    values[1] = double(sh) / hh;
    values[2] = double(sh) / wd;
    const int middle = (top + bottomRow) / 2;
    const int quarter = (bottomRow - top + 2) / 4;
    const int upper = RoundedMean(counts, top, middle + 1),
              lower = RoundedMean(counts, middle + 1, bottomRow + 1);
    // A lower half without ink gets a fixed ratio instead of a division by zero; feature 6 does
    // the same with 0.8.
    values[3] = lower == 0 ? 6.0 : double(upper) / lower;
    values[4] = double(RoundedMean(counts, top, top + quarter)) / wd;
    values[5] = double(RoundedMean(counts, bottomRow + 1 - quarter, bottomRow + 1)) / wd;
    const int above = RoundedMean(counts, middle + 1 - quarter, middle + 1);
    const int below = RoundedMean(counts, middle + 1, middle + 1 + quarter);
    values[6] = below == 0 ? 0.8 : double(above) / below;

    // Feature 7: the lower contours of the hook close in toward the bottom going down on the left.
    {
        const int lowerRows = bottomRow - middle;
        // The divisor at the end is lowerRows - 5, so at least 6 rows are needed to keep it
        // positive.
        if (lowerRows < 6) {
            values[7] = 0.15 - 1;
        } else {
            // Exclusive right limit that leaves out about the last eighth of the box: for a width
            // of 32 it is box.right - 5.
            const int e = box.right - (wd + 4) / 8 - 1;
            int m = 0, nBack = 0, c = 0, prevLeft = -1, prevRight = -1;
            for (int i = bottomRow - 4; i > middle; --i) {
                // In a row that is nearly full, or that belongs to a stave line, the contour would
                // be the line's and not the hook's.
                if (counts[size_t(i)] >= (5 * wd + 3) / 6 || lineRowFlags[size_t(i)] != 0)
                    continue;
                const int y = box.top + i;
                int a = 0, end = 0;
                if (!NextBlackRun(m_rle, box.left, e, y, a, end))
                    continue;
                const int leftContour = a;
                int rightContour = end;
                for (int x = end; NextBlackRun(m_rle, x, e, y, a, end); x = end)
                    rightContour = std::min(end, e);
                if (prevLeft >= 0) {
                    // Going up, the stroke of the hook moves right.
                    if (leftContour > prevLeft)
                        ++m;
                    else if (leftContour < prevLeft)
                        ++nBack;
                }
                // Looks for white inside the row. Either the point halfway between the contours is
                // white, or its run stops short of the right contour. Such a row counts against
                // the hook only if the ink starts off the box's left edge and either ends before
                // the limit or spans half the width.
                const int probe = std::max(leftContour + 1, (leftContour + rightContour) / 2);
                int pa = 0, pe = 0;
                const bool hole = !RunAt(m_rle, probe, y, pa, pe) || pe < rightContour;
                if (hole && leftContour > box.left &&
                    (rightContour < e || rightContour - leftContour >= wd / 2))
                    ++c;
                prevLeft = leftContour;
                prevRight = rightContour;
            }
            (void)prevRight;
            // A hole weighs twice as much as a step the wrong way. With 15 lower rows, 9 good
            // steps, 1 hole and 1 back step the value is (9 - 2 - 1) / 10 = 0.6.
            values[7] = std::min(1.0, double(m - 2 * c - nBack) / (lowerRows - 5));
        }
    }

    // Feature 8: the two dots right of the symbol in the two upper spaces.
    int symbolRight = box.right;
    int dotRight = box.right;
    int dotsFound = 0, faults = 0, firstDotSpace = -1;
    {
        const int sp = (hh + 2) / 4;
        DotFinder finder(m_rle);
        // The dot finder gets the part of work behind the row counts, split into two equal halves.
        const std::span<int16_t> dotWork = work.subspan(size_t(rows));
        const size_t halfWork = dotWork.size() / 2;
        // A space is searched when its dot rows lie beside the symbol. The symbol's top is its first row
        // inked with both neighbours, so a head that starts in the top space (a smaller clef before a
        // barline) begins a row or two below that space's dot rows: they may reach a quarter spacing above
        // the symbol's top and below its bottom.
        const int reach = (sp + 2) / 4;
        for (int k = 0; k < 4 && sp > 0; ++k) {
            // Three rows are left out at both ends of a space to stay clear of the lines: with a
            // spacing of 10, space 1 is searched in rows 13 to 16. A spacing of 6 or less leaves
            // no rows, and the space is skipped.
            const int r0 = box.top + k * sp + 3, r1 = box.top + (k + 1) * sp - 3;
            if (r0 < box.top + top - reach || r1 > box.top + bottomRow + reach || r1 <= r0)
                continue;
            TShortRect found;
            bool hit = false;
            // The windows are tried in turn until one yields a dot: first overlapping the symbol's
            // edge by two columns, then starting just right of it, then twice as wide for a dot
            // standing further off.
            const int tries[3][3] = {{symbolRight - 2, symbolRight + sp / 2 - 2, sp / 2},
                                     {symbolRight + 1, symbolRight + 1 + sp / 2, sp / 2},
                                     {symbolRight + 1, symbolRight + 1 + sp, sp}};
            for (const auto& t : tries) {
                TShortRect window;
                window.Set(t[0], r0, t[1], r1);
                m_rle.ClipShortRectToPage(window);
                if (window.IsEmpty())
                    continue;
                const int size = std::max(2, t[2]);
                // The last test rejects a dot that sticks out of its window by more than a
                // sixteenth of a spacing, which points to something larger than a dot.
                if (finder.FindDot(window, dotWork.first(halfWork), dotWork.subspan(halfWork),
                                   std::max(2, size / 3), size, 0, found) != 0 &&
                    found.right <= t[1] + sp / 16) {
                    hit = true;
                    break;
                }
            }
            if (!hit)
                continue;
            // The first dot is at fault when it starts more than a third of the symbol's height
            // below the top. A later one is at fault unless it lies in the space right after the
            // first, so a third dot is a fault as well.
            if (dotsFound == 0) {
                firstDotSpace = k;
                if (found.top > box.top + top + sh / 3)
                    ++faults;
            } else if (k != firstDotSpace + 1) {
                ++faults;
            }
            ++dotsFound;
            dotRight = std::max<int>(dotRight, found.right + 1);
        }
        // Two dots without a fault give 2, two with one fault 1.45. Three dots with one fault
        // would give 2.45 and are capped at 2.
        values[8] = std::min(dotsFound - 0.55 * faults, 2.0);
        if (dotsFound == 0)
            values[8] = 0;
    }

    // Feature 9: the black right of the symbol's middle column leans out at the top and in below it.
    {
        const int w = (box.left + symbolRight) / 2;
        int m = 0, n = 0, c = 0, prevOffset = -1;
        for (int i = top; i <= bottomRow; ++i) {
            const int y = box.top + i;
            const bool upperQuarter = i < top + quarter;
            int sum = 0, length = 0;
            int a = 0, e = 0;
            // The start is 3 columns right of the middle in the upper quarter and 3 columns left
            // of it below, so a stroke crossing the middle further down is still picked up.
            for (int x = upperQuarter ? w + 3 : w - 3; NextBlackRun(m_rle, x, symbolRight, y, a, e); x = e) {
                const int runEnd = std::min(e, symbolRight);
                // Weights the run's middle, as an offset from column w, by the run's length. With
                // w at 20, the run [24, 30) adds 6 * (26 - 20) = 36, and the rounded mean for that
                // row alone is (72 + 6) / 12 = 6.
                sum += (runEnd - a) * ((a + runEnd - 1) / 2 - w);
                length += runEnd - a;
            }
            if (length == 0) {
                // Only a row blank across the whole box, with white just left of it as well,
                // counts as a break. A row with ink only in its left part is passed over without a
                // vote.
                if (Black(m_rle, box.left - 1, y) == false &&
                    !NextBlackRun(m_rle, box.left, symbolRight, y, a, e))
                    ++c;
                continue;
            }
            const int offset = (2 * sum + length) / (2 * length);
            // An offset left of the middle column is negative and, like the initial -1, gives the
            // next row nothing to compare with.
            if (prevOffset >= 0) {
                const int sense = upperQuarter ? 1 : -1;
                if ((offset - prevOffset) * sense > 0)
                    ++m;
                else if ((offset - prevOffset) * sense < 0)
                    ++n;
            }
            prevOffset = offset;
        }
        values[9] = (m - n - 1.5 * c) / sh;
    }

    // Feature 10: the curl inside the hook's head.
    {
        const int depth = (sh + 3) / 5;
        int m = 0, n = 0, openRow = -1, gapMid = 0, gapEnd = 0, after = 0;
        // Seeks the row where the curl opens: the second white gap of the row, lying in the middle
        // part of the box, with white below it and black within three rows above.
        for (int i = top; i < top + sh / 2 && openRow < 0; ++i) {
            const int y = box.top + i;
            int a = 0, e = 0;
            if (!NextBlackRun(m_rle, box.left, box.right, y, a, e))
                continue;
            int gaps = 0;
            // x stands at the start of a white gap in each round: the gap is measured, then the
            // black run behind it is skipped. Four gaps at most are looked at, and a run that
            // makes no progress ends the row.
            for (int x = e, runs = 1; runs < 5 && x < box.right; ++runs) {
                int ga = x, ge = x;
                if (RunAt(m_rle, x, y, ga, ge) || ge <= x)
                    break;
                ++gaps;
                const int mid = (ga + std::min<int>(ge, box.right)) / 2;
                if (gaps == 2 && mid > a + (box.right - box.left + 2) / 4 &&
                    mid < box.right - (box.right - box.left) / 3 && ge - ga > (wd + 8) / 16 &&
                    !Black(m_rle, mid, y + 1) &&
                    (Black(m_rle, mid, y - 1) || Black(m_rle, mid, y - 2) || Black(m_rle, mid, y - 3))) {
                    openRow = i;
                    gapMid = mid;
                    gapEnd = ge;
                    int ba = 0, be = 0;
                    // Width of the black stroke that bounds the gap on the right; the rows below
                    // are compared with it.
                    after = RunAt(m_rle, ge, y, ba, be) ? be - ba : 0;
                    break;
                }
                int ba = ge, be = ge;
                if (!RunAt(m_rle, ge, y, ba, be) || be <= ge)
                    break;
                x = be;
            }
        }
        // An opening below the symbol's top quarter is not followed, so both counts stay 0.
        if (openRow >= 0 && openRow <= top + sh / 4) {
            for (int i = openRow + 1; i < std::min(openRow + depth, middle); ++i) {
                const int y = box.top + i;
                int ga = 0, ge = 0;
                if (RunAt(m_rle, gapMid, y, ga, ge))
                    break;
                // Going down, the curl should widen: the gap's right end moving right and the
                // bounding stroke growing thicker each count for it, the end moving left against
                // it. Black at the gap's middle closes the curl.
                if (ge > gapEnd)
                    ++m;
                else if (ge < gapEnd)
                    ++n;
                int ba = 0, be = 0;
                const int runWidth = RunAt(m_rle, ge, y, ba, be) ? be - ba : 0;
                if (runWidth > after)
                    ++m;
                after = runWidth;
                gapEnd = ge;
                gapMid = (ga + ge) / 2;
            }
        }
        values[10] = (m >= sh / 20 && sh > 3 && depth > 0) ? double(m - n) / depth : -1;
    }

    box.top = int16_t(box.top + top);
    // box.top has already been moved, so top is taken off again. With an old top of 100, top 5 and
    // bottomRow 33, the box becomes rows 105 to 134, the bottom being exclusive.
    box.bottom = int16_t(box.top - top + bottomRow + 1);
    box.right = int16_t(dotRight);
    return ScoreBassFeatures(std::span<const double, kBassFeatures>(values));
}

// Finds the rows first, trims neighbours off the sides, then finds the rows again in the trimmed
// columns. The features use the result. At least two columns are required because the box is split
// into a left and a right half.
double CPageRecognizer::ScoreTrebleClef(TShortRect& box, std::span<int16_t> work, int mode) const {
    const int hh = box.Height(), wd = box.Width();
    if (hh <= 0 || wd <= 1)
        return 0;
    // The box's own height stands in for the symbol's here, which spares the projections for a
    // hopeless box. The gates are applied again once the real height is known.
    if (!PassesTrebleClefGates(hh, wd, hh))
        return 0;
    // Row projections of the box's left and right halves, widened by a quarter of the stave.
    TShortRect wide = box;
    wide.top = int16_t(box.top - hh / 4);
    wide.bottom = int16_t(box.bottom + hh / 4);
    m_rle.ClipShortRectToPage(wide);
    const int rows = wide.Height();
    if (rows <= 0 || size_t(4 * std::max(rows, wd)) > work.size())
        return 0;
    const int halfX = box.left + wd / 2;
    TShortRect leftHalf = wide, rightHalf = wide;
    leftHalf.right = int16_t(halfX);
    rightHalf.left = int16_t(halfX);
    // The left counts, the right counts and their sum lie one after another in work and are read
    // until the band features. Only the area behind them is reused, first for columns and then for
    // the trimmed rows.
    std::span<int16_t> leftCounts = work.first(size_t(rows));
    std::span<int16_t> rightCounts = work.subspan(size_t(rows), size_t(rows));
    std::span<int16_t> both = work.subspan(size_t(2 * rows), size_t(rows));
    ProjectRows(m_rle, leftHalf, leftCounts);
    ProjectRows(m_rle, rightHalf, rightCounts);
    for (int i = 0; i < rows; ++i)
        both[size_t(i)] = int16_t(leftCounts[size_t(i)] + rightCounts[size_t(i)]);
    std::array<uint8_t, 4096> excludedRows{};
    if (rows > int(excludedRows.size()))
        return 0;
    std::span<uint8_t> excluded(excludedRows.data(), size_t(rows));
    // Threshold of five sixths of the width: 25 for a width of 30.
    MarkLineRows(both, (5 * wd + 3) / 6, excluded);
    int first = 0, last = 0;
    // Two empty rows in a row are needed to end the symbol here, so a break of one row in a thin
    // stroke does not cut it.
    if (!SymbolRows(both, excluded, (box.top + box.bottom) / 2 - wide.top, box.top - wide.top,
                    box.bottom - wide.top, 2, (hh + 3) / 6 - 1, first, last))
        return 0;
    int top = wide.top + first, bottom = wide.top + last + 1;

    // Columns that belong to neighbours (a brace, a barline, a stave line end) are trimmed off both sides.
    int x0 = box.left, x1 = box.right;
    {
        const int sh = bottom - top;
        // A column is foreign when its ink covers about seven eighths of the height, or of one
        // half. For a height of 48 the limits are 43 for both halves together and 22 for one.
        const int t = 7 * sh / 8 + 1, nHalf = (t + 1) / 2;
        TShortRect upperBox, lowerBox;
        upperBox.Set(box.left, top, box.right, (top + bottom) / 2);
        lowerBox.Set(box.left, (top + bottom) / 2, box.right, bottom);
        std::span<int16_t> upperCols = work.subspan(size_t(3 * rows), size_t(wd));
        std::span<int16_t> lowerCols = work.subspan(size_t(3 * rows + wd), size_t(wd));
        if (ProjectColumns(m_rle, upperBox, upperCols) != 0 &&
            ProjectColumns(m_rle, lowerBox, lowerCols) != 0) {
            // Only the outer columns can be trimmed, about a sixth of the width plus one on each
            // side, so the clef's own vertical stroke further in is not mistaken for a barline.
            const int reach = std::min(wd, (wd + 3) / 6 + 1);
            // The innermost foreign column decides, as later hits overwrite earlier ones. One more
            // column beyond it is dropped for a ragged edge: a hit at column 1 makes column 3 the
            // first one kept.
            for (int i = 0; i < reach; ++i)
                if (upperCols[size_t(i)] + lowerCols[size_t(i)] >= t || upperCols[size_t(i)] > nHalf ||
                    lowerCols[size_t(i)] > nHalf)
                    x0 = box.left + i + 2;
            for (int i = wd - 1; i >= wd - reach; --i)
                if (upperCols[size_t(i)] + lowerCols[size_t(i)] >= t ||
                    upperCols[size_t(i)] >= (15 * nHalf + 8) / 16 || lowerCols[size_t(i)] > nHalf)
                    x1 = box.left + i - 1;
        }
        if (x1 - x0 < 2)
            return 0;
        TShortRect trimmed;
        trimmed.Set(x0, top, x1, bottom);
        std::span<int16_t> trimmedRows = work.subspan(size_t(3 * rows), size_t(rows));
        // Rows whose ink came only from the trimmed columns are now empty at the ends and are
        // dropped.
        const int n = ProjectRows(m_rle, trimmed, trimmedRows);
        int a = 0, b = n;
        while (a < b && trimmedRows[size_t(a)] == 0)
            ++a;
        while (b > a && trimmedRows[size_t(b - 1)] == 0)
            --b;
        // The bottom has to be set first, because both offsets count from the old top.
        bottom = top + b;
        top = top + a;
    }
    const int sh = bottom - top, sw = x1 - x0;
    if (!PassesTrebleClefGates(sh, wd, hh) || sw <= 0 || sh <= 0)
        return 0;

    double values[kTrebleFeatures];
    values[0] = double(top - box.top) / hh;
    values[1] = double(sh) / hh;
    values[2] = double(sh) / sw;

    // Features 3 to 5: the halves' mean counts in the four space bands below the top line.
    {
        int leftMeans = 0, rightMeans = 0, bandLeft[4] = {}, bandRight[4] = {};
        const int band = std::max(1, hh / 4);
        for (int k = 0; k < 4; ++k) {
            int sumL = 0, sumR = 0, n = 0;
            for (int y = box.top + k * band; y < box.top + (k + 1) * band; ++y) {
                const int i = y - wide.top;
                // Rows outside the symbol and line rows do not enter a band's mean, and a band
                // left without rows counts as 0.
                if (y < top || y >= bottom || i < 0 || i >= rows || excluded[size_t(i)] != 0)
                    continue;
                sumL += leftCounts[size_t(i)];
                sumR += rightCounts[size_t(i)];
                ++n;
            }
            bandLeft[k] = n > 0 ? (sumL + n / 2) / n : 0;
            bandRight[k] = n > 0 ? (sumR + n / 2) / n : 0;
            leftMeans += bandLeft[k];
            rightMeans += bandRight[k];
        }
        // Left sum 30 and right sum 18 give means of 8 and 5; with a width of 20 the feature is 3
        // / 20 = 0.15. It is positive when the left half is the heavier one.
        values[3] = double((leftMeans + 2) / 4 - (rightMeans + 2) / 4) / sw;
        values[4] = double(bandLeft[0] + bandRight[0]) / sw;
        values[5] = double(bandLeft[2] + bandRight[2]) / sw;
    }

    auto isExcluded = [&](int y) {
        const int i = y - wide.top;
        return i >= 0 && i < rows && excluded[size_t(i)] != 0;
    };
    // Feature 6: the upper loop, a white gap between two strokes followed down from where it opens.
    int loopRight = -1;
    {
        const int columnsMiddle = (x0 + x1) / 2;
        int found = 0, missed = 0, run = 0, gapMid = -1, openRow = top;
        for (int y = top; y <= top + sh / 4 && gapMid < 0; ++y) {
            int a = 0, e = 0, a2 = 0, e2 = 0;
            if (!NextBlackRun(m_rle, x0, x1, y, a, e) || !NextBlackRun(m_rle, e, x1, y, a2, e2))
                continue;
            // The gap must be narrower than a third of the symbol and lie right of its middle, and
            // only the top quarter is searched for it.
            if (a2 - e < (sw + 2) / 3 && (e + a2) / 2 > columnsMiddle) {
                gapMid = (e + a2) / 2;
                loopRight = e2;
                found = 1;
                openRow = y;
            }
        }
        if (gapMid >= 0) {
            // Follows the gap down from its middle until it is lost for three rows in succession.
            // Lost rows are charged only if the gap is found again, so the rows that end the loop
            // cost nothing.
            for (int y = openRow + 1; y < bottom && run < 3; ++y) {
                if (isExcluded(y))
                    continue;
                int ga = 0, ge = 0;
                if (!RunAt(m_rle, gapMid, y, ga, ge) && ga > x0 && ge < x1) {
                    ++found;
                    missed += run;
                    run = 0;
                    gapMid = (ga + ge) / 2;
                    int ba = 0, be = 0;
                    // The right end of the loop's right stroke is kept up to date, as feature 7
                    // starts its walk from there.
                    if (RunAt(m_rle, ge, y, ba, be))
                        loopRight = be;
                } else {
                    ++run;
                }
            }
            values[6] = double(found - missed) / sh;
        } else {
            values[6] = 1.0 / sh;
        }
    }

    // Feature 7: the stroke right of the loop descends to the left.
    {
        // Starts below the loop's top curve and stops at two thirds of the height, before the
        // bowl. If the symbol and the box share their top, with heights of 48 and 40, the rows are
        // 9 to 31.
        const int from = std::max(box.top + hh / 8 - 1, top + (sh + 3) / 6 + 1);
        const int to = top + 2 * sh / 3;
        int forCount = 0, against = 0, prevMid = -1;
        int probe = loopRight > x0 ? loopRight - 1 : x1 - 1;
        for (int y = from; y < to; ++y) {
            if (isExcluded(y))
                continue;
            int a = 0, e = 0;
            if (!RunAt(m_rle, probe, y, a, e)) {
                // The rightmost black run left of the probe.
                int la = -1, le = -1;
                for (int x = x0; NextBlackRun(m_rle, x, probe + 1, y, a, e); x = e) {
                    la = a;
                    le = e;
                }
                if (la < 0)
                    continue;
                a = la;
                e = le;
            }
            const int mid = (a + e - 1) / 2;
            if (prevMid >= 0) {
                // A step to the left speaks for the stroke. A step to the right counts against it,
                // and so does a run that stays in place but is wider than half the symbol, since
                // that is no single stroke.
                if (mid < prevMid)
                    ++forCount;
                else if (mid > prevMid || e - a > sw / 2 + 2)
                    ++against;
            }
            prevMid = mid;
            probe = mid;
        }
        // A long, consistent descent earns a bonus of a twentieth of the width, rounded: 2 for a
        // width of 30.
        if (forCount >= std::max(sw / 7, 7))
            forCount += (sw + 10) / 20;
        values[7] = double(forCount - against) / sw;
    }

    // Feature 8: the lower bowl, whose strokes follow two circles about its centre.
    values[8] = 0.1 - 1;
    if (sw > 4) {
        const int half = (top + bottom) / 2;
        int widest = -1, widestRow = -1, widestLeft = 0, widestRight = 0, runStart = -1;
        for (int y = half; y < bottom; ++y) {
            int a = 0, e = 0;
            if (isExcluded(y) || !NextBlackRun(m_rle, x0, x1, y, a, e))
                continue;
            const int leftContour = std::max(a, x0);
            int rightContour = std::min(e, x1) - 1;
            for (int x = e; NextBlackRun(m_rle, x, x1, y, a, e); x = e)
                rightContour = std::min(e, x1) - 1;
            const int span = rightContour - leftContour + 1;
            // Keeps the widest row of the lower half, and for equally wide rows the middle of the
            // stretch: rows 60 to 64 give 62. A narrower row ends the stretch, so an equal width
            // further down no longer moves the centre.
            if (span > widest) {
                widest = span;
                runStart = y;
                widestRow = y;
                widestLeft = leftContour;
                widestRight = rightContour;
            } else if (span == widest && runStart >= 0) {
                widestRow = (runStart + y) / 2;
            } else {
                runStart = -1;
            }
        }
        if (widestRow >= 0 && widest >= (3 * sw + 2) / 4 && widestRow < bottom - sh / 4) {
            int la = 0, le = 0, ra = 0, re = 0;
            RunAt(m_rle, widestLeft, widestRow, la, le);
            RunAt(m_rle, widestRight, widestRow, ra, re);
            const int leftMid = (la + le - 1) / 2, rightMid = (ra + re - 1) / 2;
            const int dl = leftMid - widestLeft, dr = widestRight - rightMid;
            // The two strokes must be of similar thickness. For a width of 30 their half widths
            // may differ by less than 8 and by a factor of 6 at most, so 1 and 5 pass but 1 and 7
            // do not.
            const bool balanced = std::abs(dl - dr) < (sw + 2) / 4 &&
                                  (dl <= 0 || dr <= 0 || (std::max(dl, dr) <= 6 * std::min(dl, dr)));
            if (balanced) {
                const int cx = (widestLeft + widestRight) / 2, cy = widestRow;
                // Squared radii and a squared tolerance let the distances be compared in integers
                // without roots. The outer circle passes through the bowl's edges, the inner one
                // through the middle of the right stroke.
                const long outer2 = long(widest / 2) * (widest / 2);
                const long inner2 = long(rightMid - cx) * (rightMid - cx);
                const long t = long((sw + 2) / 4) * ((sw + 2) / 4);
                int forCount = 0, against = 0;
                for (int side : {-1, 1}) {
                    // Each of the four arcs starts afresh from the centre row, with the stroke's
                    // edges there as the first reference.
                    for (int dir : {-1, 1}) {
                        int px = side < 0 ? leftMid : rightMid;
                        int prevOuter = side < 0 ? widestLeft : widestRight;
                        int prevInner = side < 0 ? le - 1 : ra;
                        // The strokes are followed over the bowl's height, until they turn across.
                        for (int y = cy + dir; y >= top && y < bottom && std::abs(y - cy) <= widest / 2;
                             y += dir) {
                            if (isExcluded(y))
                                continue;
                            int a = 0, e = 0;
                            // White under the probe, or a run wider than half the bowl, means that
                            // the stroke has ended or turned across, and its edges no longer trace
                            // the circle.
                            if (!RunAt(m_rle, px, y, a, e) || e - a > widest / 2)
                                break;
                            const int outerX = side < 0 ? a : e - 1, innerX = side < 0 ? e - 1 : a;
                            const long dy2 = long(y - cy) * (y - cy);
                            const long outerD = long(outerX - cx) * (outerX - cx) + dy2 - outer2;
                            const long innerD = long(innerX - cx) * (innerX - cx) + dy2 - inner2;
                            // Between the limits a row gives no vote. For a width of 30 the
                            // tolerance is 64: an outer deviation up to 64 counts for and from 96
                            // against. The inner edge may deviate outward up to 96, and counts
                            // against when it is more than 64 inside or more than 160 outside.
                            if (std::abs(outerD) <= t)
                                ++forCount;
                            else if (2 * std::abs(outerD) >= 3 * t)
                                ++against;
                            if (std::abs(innerD) <= t || (innerD > 0 && 2 * innerD <= 3 * t))
                                ++forCount;
                            else if (innerD < 0 || 2 * innerD > 5 * t)
                                ++against;
                            // Away from the centre row both edges of a bowl move toward its middle column.
                            const int inward = side < 0 ? 1 : -1;
                            if ((outerX - prevOuter) * inward > 0)
                                ++forCount;
                            else if ((outerX - prevOuter) * inward < 0)
                                ++against;
                            if ((innerX - prevInner) * inward > 0)
                                ++forCount;
                            else if ((innerX - prevInner) * inward < 0)
                                ++against;
                            prevOuter = outerX;
                            prevInner = innerX;
                            px = (a + e - 1) / 2;
                        }
                    }
                }
                // The divisor is at least 2 because of the width test above. A row can cast up to
                // four votes per stroke, so the value is not limited to 1.
                values[8] = double(forCount - against) / (sw / 2);
            }
        }
    }

    // The columns are narrowed as well as the rows, so the caller gets the clef without the
    // trimmed neighbours. The returns of 0 above leave box as it was.
    box.Set(x0, top, x1, bottom);
    return ScoreTrebleFeatures(std::span<const double, kTrebleFeatures>(values), mode);
}
