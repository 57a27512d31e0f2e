// The digits of a time signature, read by shape tests on projections and run lookups of the page.
#include <algorithm>
#include <array>
#include <climits>
#include <span>
#include <vector>

#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/stavestart/TimeProfiles.h"

namespace {

// Rows a followed run or recorded profile holds at most.
constexpr int kMaxRecordRows = 128;
// The numbers a time signature's upper and lower half may hold.
constexpr std::array<int, 9> kNumerators{1, 2, 3, 4, 5, 6, 8, 9, 12};
// Zero is in neither list, so a half that could not be read fails the lookup as well and stays 0.
constexpr std::array<int, 4> kDenominators{2, 4, 8, 16};

// Profile measures over the inclusive index range [i, j], bounded by the profile.
struct TMeasures {
    std::span<const int16_t> p;

    int Size() const { return int(p.size()); }
    // Reads outside the profile give 0, so the tests that look at neighbouring rows need no bounds
    // check here.
    int At(int i) const { return i >= 0 && i < Size() ? p[size_t(i)] : 0; }
    // (sum + n / 2) / n; 0 when i >= j.
    int Mean(int i, int j) const {
        // Clamping comes before the emptiness test, so a range that overshoots the profile is
        // averaged over the part that exists. A range left with one entry also gives 0, not that
        // entry.
        i = std::max(i, 0);
        j = std::min(j, Size() - 1);
        if (i >= j)
            return 0;
        long sum = 0;
        for (int k = i; k <= j; ++k)
            sum += p[size_t(k)];
        const int n = j - i + 1;
        // Half of n is added so that the division rounds to nearest: a sum of 11 over 4 entries
        // gives (11 + 2) / 4 = 3.
        return int((sum + n / 2) / n);
    }
    // The first minimum (maximum) and its index; (0, -1) for an empty range.
    std::pair<int, int> Min(int i, int j) const { return Extreme(i, j, true); }
    std::pair<int, int> Max(int i, int j) const { return Extreme(i, j, false); }

private:
    // The strict comparisons keep the earliest index on a tie. The position tests for the five and
    // the search for the gap after a one depend on that index, not only on the value.
    std::pair<int, int> Extreme(int i, int j, bool lowest) const {
        i = std::max(i, 0);
        j = std::min(j, Size() - 1);
        if (i > j)
            return {0, -1};
        int best = i;
        for (int k = i + 1; k <= j; ++k)
            if (lowest ? p[size_t(k)] < p[size_t(best)] : p[size_t(k)] > p[size_t(best)])
                best = k;
        return {p[size_t(best)], best};
    }
};

TShortRect Rect(int left, int top, int right, int bottom) {
    TShortRect r;
    r.Set(left, top, right, bottom);
    return r;
}

// One row of a hole record: the strokes' outer and inner edges.
struct THoleRow {
    int leftOuter = 0;
    // First white column of the hole, so leftInner - leftOuter is the width of the left stroke.
    int leftInner = 0;
    // First column past the hole, where the right stroke begins; rightOuter is exclusive in the
    // same way.
    int rightInner = 0;
    int rightOuter = 0;
};

} // namespace

// Returns true only when both halves give an accepted number. On failure the outputs are still
// set: the half that was read keeps its number and the other is 0, so a caller must not take a
// nonzero numerator alone for success.
bool CPageRecognizer::ReadTimeDigitPair(const TShortRect& box, int& numerator, int& denominator,
                                        std::span<int16_t> buffer, const TStave& stave) {
    numerator = 0;
    denominator = 0;
    if (box.IsEmpty())
        return false;
    TShortRect upper;
    TShortRect lower;
    std::array<int, 5> y{};
    SplitTimeSignatureBox(box, stave, upper, lower, y);
    // Each half is read against its own three stave lines. The line in its middle, second for the
    // upper half and fourth for the lower, is the crossing row at which the digit tests divide the
    // shape.
    int top = ReadTimeNumber(upper, buffer, y[0], y[1], y[2]);
    int bottom = ReadTimeNumber(lower, buffer, y[2], y[3], y[4]);
    // A three, six or nine below the line is an eight read badly; the lists decide the rest.
    if (std::find(kNumerators.begin(), kNumerators.end(), top) == kNumerators.end())
        top = 0;
    if (bottom == 3 || bottom == 6 || bottom == 9)
        bottom = 8;
    if (std::find(kDenominators.begin(), kDenominators.end(), bottom) == kDenominators.end())
        bottom = 0;
    numerator = top;
    denominator = bottom;
    return top != 0 && bottom != 0;
}

// Cuts the box at the middle stave line and fits each half by itself, since the two numbers may
// differ in width and in the white around them.
void CPageRecognizer::SplitTimeSignatureBox(const TShortRect& box, const TStave& stave, TShortRect& upper,
                                            TShortRect& lower, std::array<int, 5>& lineY) {
    TStaveLines atLeft;
    atLeft.x = box.left;
    InterpolateStaveLines(atLeft, stave);
    TStaveLines atRight;
    atRight.x = box.right - 1;
    InterpolateStaveLines(atRight, stave);
    // Averaging the heights at the first and last column allows for a sloping stave: a line at 100
    // on the left and 104 on the right is taken as 102.
    for (int k = 0; k < 5; ++k)
        lineY[size_t(k)] = (atLeft.GetLineY(k) + atRight.GetLineY(k)) / 2;
    // Bottom edges are exclusive, so the row of the middle line belongs to both halves.
    upper = Rect(box.left, box.top, box.right, lineY[2] + 1);
    lower = Rect(box.left, lineY[2], box.right, box.bottom);
    for (TShortRect* half : {&upper, &lower}) {
        // The width must be fitted first, because the row trimming judges a row by whether its run
        // covers the box from left to right.
        FitDigitBoxWidth(*half);
        TrimDigitBoxRows(*half);
    }
}

// Moves the side edges to the digit's ink. Columns empty in the upper or lower half are dropped
// first, then the edges walk outward again while either half still shows ink, which gives back
// columns that were empty in one half only.
void CPageRecognizer::FitDigitBoxWidth(TShortRect& box) const {
    const int h = box.Height();
    const int w = box.Width();
    if (h <= 0 || w <= 0)
        return;
    // Margin that lets ink near the box's ends and its middle row, such as stave lines, pass
    // without filling a column. With top 100 and height 40, g is 5 and m is 120: a column is empty
    // above when the white run through row 110 starts before 105 and ends after 115.
    const int g = (h + 4) / 8;
    const int m = (box.top + box.bottom) / 2;
    auto emptyAt = [&](int x, int row, int from, int to) {
        int y = row;
        int end = 0;
        // Columns off the page count as empty, so an edge lying there is pulled inward.
        if (x < 0 || x >= m_rle.GetWidth())
            return true;
        return m_rle.GetColumnRun(x, y, end) == 1 && y < from && end > to;
    };
    auto emptyUpper = [&](int x) { return emptyAt(x, box.top + h / 4, box.top + g, m - g); };
    auto emptyLower = [&](int x) { return emptyAt(x, box.bottom - h / 4, m + g, box.bottom - g); };
    // Ink of column x in rows [from, to) other than stave lines (black rows running on for more than twice
    // the box's height). A digit whose hole is closed by stave lines (an engraved six under the middle line,
    // its bowl on the bottom line) has columns that the gap tests take for empty; its ink in other rows
    // keeps them in the digit when the edges move outward.
    const int lineRun = 2 * h;
    auto inkBesideLines = [&](int x, int from, int to) {
        if (x < 0 || x >= m_rle.GetWidth())
            return false;
        for (int y = from; y < to;) {
            int start = y;
            int end = 0;
            const bool white = m_rle.GetColumnRun(x, start, end) == 1;
            // The run is cut to the range examined, and at least one row is consumed so that the
            // loop must advance.
            end = std::min(std::max(end, y + 1), to);
            if (!white)
                for (int row = y; row < end; ++row) {
                    int left = x;
                    int right = 0;
                    if (m_rle.GetRowRun(left, right, row) == 0 && right - left <= lineRun)
                        return true;
                }
            y = end;
        }
        return false;
    };
    auto outsideUpper = [&](int x) { return emptyUpper(x) && !inkBesideLines(x, box.top, m); };
    auto outsideLower = [&](int x) { return emptyLower(x) && !inkBesideLines(x, m, box.bottom); };
    // Net change in width over both edges, negative when the box shrinks; it decides below whether
    // the new edges are taken.
    int n = 0;
    int left = box.left;
    int right = box.right - 1;
    while (left < right && emptyUpper(left))
        ++left, --n;
    while (left < right && emptyLower(left))
        ++left, --n;
    // Outward walks are bounded by the old width: anything further is refused by the count anyway.
    for (int k = 0; k < w && left > 0 && !outsideUpper(left - 1); ++k)
        --left, ++n;
    for (int k = 0; k < w && left > 0 && !outsideLower(left - 1); ++k)
        --left, ++n;
    while (right > left && emptyUpper(right))
        --right, --n;
    while (right > left && emptyLower(right))
        --right, --n;
    for (int k = 0; k < w && right + 1 < m_rle.GetWidth() && !outsideUpper(right + 1); ++k)
        ++right, ++n;
    for (int k = 0; k < w && right + 1 < m_rle.GetWidth() && !outsideLower(right + 1); ++k)
        ++right, ++n;
    const int width = right + 1 - left;
    // A small change is always taken; a larger widening only up to two digits side by side, each at most as
    // wide as the box is high: a number of a one and a digit is wider than high, and its box, cut inside the
    // number by the digit column of both halves, must reach its two digits to be read in the two-digit form.
    if (std::abs(n) <= (w + 2) / 5 || (n > 0 && width <= 2 * h)) {
        // For a width of 30 a net change of up to (30 + 2) / 5 = 6 columns is accepted in either
        // direction. When the change is refused, neither edge moves.
        box.left = ClampToShort(left);
        box.right = ClampToShort(right + 1);
    }
}

// Removes remains of the bounding stave lines and white margins from the top and bottom, so that
// the row fractions used by the digit tests refer to the digit itself.
void CPageRecognizer::TrimDigitBoxRows(TShortRect& box) const {
    const int h = box.Height();
    if (h <= 0 || box.Width() <= 0)
        return;
    const int centre = (box.left + box.right) / 2;
    // The run through the centre must be black and cover the full width, which separates a stave
    // line from a digit's horizontal stroke that ends inside the box.
    auto lineRow = [&](int y) {
        int x = centre;
        int end = 0;
        return m_rle.GetRowRun(x, end, y) == 0 && x <= box.left && end >= box.right;
    };
    auto whiteRow = [&](int y) {
        int x = box.left;
        int end = 0;
        return m_rle.GetRowRun(x, end, y) == 1 && end >= box.right;
    };
    // Limits how many full black rows count as line: 4 for a height of 40. A broad black foot is
    // therefore not eaten away row by row.
    const int lineLimit = (h + 5) / 10;
    auto trim = [&](int start, int step, int stop) {
        int y = start;
        int removed = 0;
        while (removed < lineLimit && y != stop && lineRow(y))
            y += step, ++removed;
        // A single row that is not a full line but has white behind it is dropped too; it may be
        // the uneven edge of the line, and leaving it would stop the white rows behind it from
        // being removed.
        if (y != stop && y + step != stop && !lineRow(y) && whiteRow(y + step))
            y += step, ++removed;
        while (y != stop && whiteRow(y))
            y += step, ++removed;
        return removed;
    };
    const int top = trim(box.top, 1, box.bottom);
    const int bottom = trim(box.bottom - 1, -1, box.top - 1);
    // Both ends are judged together: at height 40 the limit is 43 / 6 = 7, so 6 rows above and 3
    // below are trimmed, while 7 at either end leaves the whole box unchanged.
    if (std::max(top, bottom) < (h + 3) / 6 && top + bottom < h) {
        box.top = ClampToShort(box.top + top);
        box.bottom = ClampToShort(box.bottom - bottom);
    }
}

// Draws the sides in to the outermost ink seen from each edge, so that white margins do not make a
// single digit look like a two-digit number.
void CPageRecognizer::NarrowWideNumberBox(TShortRect& box, int crossY) const {
    const int h = box.Height();
    const int f = (h + 5) / 10;
    int left = INT_MAX;
    int right = INT_MIN;
    for (int y = box.top + f + 1; y < box.bottom - f; ++y) {
        // Rows close to the crossing line are left out, as are those at the box's ends, because a
        // stave line there would reach the edges and hide the white beside the digit.
        if (std::abs(y - crossY) <= f)
            continue;
        int x = box.left;
        int end = 0;
        // A row that is white right across says nothing about where the ink starts and is passed
        // over.
        if (m_rle.GetRowRun(x, end, y) == 1 && end < box.right)
            left = std::min(left, end);
        x = box.right - 1;
        if (m_rle.GetRowRun(x, end, y) == 1 && end >= box.right && x > box.left)
            right = std::max(right, x);
    }
    // An edge for which no row gave a bound stays where it was.
    const int newLeft = left == INT_MAX ? box.left : left;
    const int newRight = right == INT_MIN ? box.right : right + 1;
    if (newLeft < newRight) {
        box.left = ClampToShort(newLeft);
        box.right = ClampToShort(newRight);
    }
}

// Returns 0 for a number that cannot be read. The box is taken by value, so narrowing it here does
// not alter the caller's half.
int CPageRecognizer::ReadTimeNumber(TShortRect box, std::span<int16_t> buffer, int topY, int crossY,
                                    int bottomY) {
    if (box.IsEmpty())
        return 0;
    // Integer form of a width of at least 1.15 times the height: a box 40 high is wide from 46
    // columns on. The test is repeated after narrowing, and only a box still wide is treated as
    // two digits.
    auto wide = [](const TShortRect& b) { return 100 * b.Width() >= 115 * b.Height(); };
    if (wide(box))
        NarrowWideNumberBox(box, crossY);
    if (!wide(box))
        return std::max(0, ReadTimeDigit(box, buffer, topY, crossY, bottomY));
    // A one followed by a digit.
    const int w = box.Width();
    const int h = box.Height();
    const TTimeProfile columns = ColumnProfile(m_rle, box, buffer);
    const TMeasures p{columns.values};
    const int k = (w + 1) / 3;
    // The one's stem must stand in the first third and fill about four fifths of the height, 32
    // rows of 40. The gap is then sought within another third to its right.
    const auto [tallest, at] = p.Max(0, k);
    if (at < 0 || tallest < (4 * h + 2) / 5)
        return 0;
    const auto [lowest, gap] = p.Min(at, at + k);
    if (gap < 0 || lowest > h / 2)
        return 0;
    // The second digit starts at the thinnest column after the stem. If the remainder is still
    // wide, it is no single digit and the number is refused.
    TShortRect rest = box;
    rest.left = ClampToShort(box.left + gap);
    if (rest.IsEmpty() || wide(rest))
        return 0;
    // The digit tests write their own profiles into the same buffer, so the column measures must
    // not be used after this call; the gap has been extracted by then.
    const int digit = ReadTimeDigit(rest, buffer, topY, crossY, bottomY);
    // An unread second digit rejects the whole number, so a ten is never returned.
    return digit > 0 ? 10 + digit : 0;
}

// Tries the shapes in a fixed order: two, then the loop digits, then five, four and one. A group
// that does not decide falls through to the next, so loosening an early test can take digits away
// from the later ones. Returns 0 when nothing fits; a seven is never returned.
int CPageRecognizer::ReadTimeDigit(const TShortRect& box, std::span<int16_t> buffer, int /*topY*/, int crossY,
                                   int /*bottomY*/) {
    const int h = box.Height();
    const int w = box.Width();
    // Below this size the fractions of width and height collapse to nothing. The buffer must hold
    // ten slices, each long enough for the longer side, since row and column profiles share one
    // slice size.
    if (h < 8 || w < 4 || buffer.size() < size_t(10 * std::max(h, w)))
        return 0;
    const int hw = w / 2;
    // Index of the crossing stave line in the row profiles.
    const int c = crossY - box.top;
    const int mid = (box.left + box.right) / 2;
    const size_t slice = buffer.size() / 10; // nine profiles at most
    int used = 0;
    // Each call takes the next slice, because earlier profiles are still read later. Five are made
    // at once, up to three more for the loop digits and one for the last group.
    auto rows = [&](int left, int right) {
        return TMeasures{RowProfile(m_rle, Rect(left, box.top, right, box.bottom),
                                    buffer.subspan(slice * size_t(used++), slice))
                             .values};
    };
    const TMeasures pr = rows(mid, box.right);
    const TMeasures pl = rows(box.left, mid);
    const TMeasures pw = rows(box.left, box.right);
    const TTimeProfile lowerCols =
        ColumnProfile(m_rle, Rect(box.left, (box.top + box.bottom) / 2, box.right, box.bottom),
                      buffer.subspan(slice * size_t(used++), slice));
    const TTimeProfile allCols = ColumnProfile(m_rle, box, buffer.subspan(slice * size_t(used++), slice));
    if (pr.Size() == 0 || pl.Size() == 0 || pw.Size() == 0 || allCols.Size() == 0)
        return 0;

    // A: the two.
    {
        // With h = 40 the bottom eighth starts at row 35. The right half must hold ink in the top
        // quarter and again from that row, yet thin out somewhere between the crossing line and
        // there, where a two's stroke has swung to the left.
        const int d = (7 * h + 4) / 8;
        const bool a1 = pr.Mean(0, (h + 2) / 4) > (hw + 4) / 8 && pr.Mean(d, h - 1) > (hw + 2) / 4 &&
                        pr.Min(c + h / 64, d).first <= (3 * hw + 4) / 8;
        const bool base = pw.Mean((3 * h + 2) / 4, h - 1) >= (3 * w + 4) / 8;
        // The foot of a two runs across the box; a heavy seven's stem fills as many pixels of the bottom
        // rows but never more than about half the width of one row.
        const bool foot = pw.Max((3 * h + 2) / 4, h - 1).first >= (3 * w + 2) / 4;
        const bool a2 =
            pl.Mean(1, (h + 2) / 4) >= (hw + 2) / 4 && pl.Mean((3 * h + 2) / 4, h - 2) >= (hw + 2) / 4 - 1;
        const TMeasures lc{lowerCols.values};
        // In the lower half no column may stand far above the average of the middle ones: at most
        // 8 rows for a height of 40. A vertical stem would produce such a peak.
        const bool a3 = lowerCols.Size() > 0 && lowerCols.max - lc.Mean(w / 4, 3 * w / 4) <= 2 * (h / 2) / 5;
        if (a1 && base && foot && a2 && a3) {
            // The foot of the two runs down to the left: its left edge moves left more often than right.
            int decreases = 0;
            int increases = 0;
            int previous = -1;
            bool started = false;
            // Starts below the crossing line so that the line itself is not taken for the digit's
            // left edge.
            for (int y = crossY + 2, n = 0; y < box.bottom && n < kMaxRecordRows; ++y) {
                int x = box.left;
                int end = 0;
                const bool white = m_rle.GetRowRun(x, end, y) == 1;
                // Rows with ink at the box's left edge are skipped until the first white one; from
                // then on such ink counts as distance 0.
                if (!started && !white)
                    continue;
                started = true;
                const int distance = white ? std::min<int>(end, box.right) - box.left : 0;
                if (previous >= 0) {
                    decreases += distance < previous ? 1 : 0;
                    increases += distance > previous ? 1 : 0;
                }
                previous = distance;
                ++n;
            }
            // Distances of 12, 10, 8, 8 and 5 give three decreases and no increase, which passes.
            // The margin of two keeps a single uneven row from deciding.
            if (decreases >= increases + 2)
                return 2;
        }
    }

    // B: the loop digits three, six, eight and nine.
    {
        const TMeasures pc{allCols.values};
        // Counts columns that are black from top to bottom; too many of them mean a blot rather
        // than strokes around holes.
        int solid = 0;
        for (int i = 0; i < pc.Size(); ++i)
            solid += pc.At(i) >= h ? 1 : 0;
        const auto [leftPeak, leftAt] = pc.Max(0, w / 2);
        const auto [rightPeak, rightAt] = pc.Max(w / 2 + 1, w - 1);
        const int f = std::min(leftPeak, rightPeak);
        // Two tall sides with a clear valley between them are needed. At height 40, peaks of 36
        // and 30 with a valley of 14 pass: the peaks differ by 6, within 16, and the valley lies
        // 16 below the lower peak, where 12 is required.
        const int v = leftAt >= 0 && rightAt >= 0 ? pc.Min(leftAt, rightAt).first : 0;
        const bool b1 = solid <= (2 * w + 2) / 4 + 1 && allCols.max >= (4 * h + 2) / 5 &&
                        allCols.max - f <= (2 * h + 2) / 5 && f - v >= (3 * h + 5) / 10;
        // The right half must carry ink above and below the crossing line and near the bottom,
        // which these digits share.
        const bool b2 = pr.Mean(2, c - 2) >= (hw + 2) / 4 && pr.Mean(c + 2, h - 2) >= (hw + 2) / 4 &&
                        pr.Mean((3 * h + 2) / 4, h - 2) > (hw + 4) / 8;
        // The left half is tested only near top and bottom, because a three is open there in
        // between.
        const bool b3 =
            pl.Mean(2, (h + 2) / 4) >= (hw + 2) / 4 && pl.Mean((3 * h + 2) / 4, h - 2) >= (hw + 2) / 4;
        if (b1 && b2 && b3) {
            const int quarterLeft = (box.left + mid) / 2;
            const int quarterRight = (mid + box.right) / 2;
            const TTimeProfile rq = RowProfile(m_rle, Rect(quarterRight, box.top, box.right, box.bottom),
                                               buffer.subspan(slice * size_t(used++), slice));
            const TMeasures prq{rq.values};
            const TMeasures ptq = rows(mid, quarterRight);
            const TMeasures plq = rows(box.left, quarterLeft);
            const int from = (h + 2) / 4;
            const int to = (3 * h + 2) / 4;
            // The right half almost empties in some row above the crossing line, as at the opening
            // of a six.
            const bool s3 = pr.Min(h / 4, c).first <= (hw + 2) / 5;
            // The outermost right quarter must not thin out much between one quarter and three
            // quarters of the height, as it would at the waist of a three or an eight.
            const bool t9a = w / 4 - prq.Min(from, to).first <= (rq.mean + 1) / 2;
            bool t9b = true;
            {
                int rises = 0;
                int falls = 0;
                bool decided = false;
                // Counts steady rises and falls over three successive rows in the quarter just
                // right of the centre. A rise after a fall ends the count in favour of the nine;
                // one clear swelling, more than two rises followed by more than two falls, speaks
                // against it.
                for (int i = from; i <= to - 2 && i + 2 < ptq.Size(); ++i) {
                    const int p0 = ptq.At(i), p1 = ptq.At(i + 1), p2 = ptq.At(i + 2);
                    if (p0 < p1 && p1 < p2) {
                        if (falls > 0) {
                            decided = true;
                            break;
                        }
                        ++rises;
                    } else if (p1 < p0 && p2 < p1) {
                        ++falls;
                    }
                }
                if (!decided)
                    t9b = !(rises > 2 && falls > 2);
            }
            const bool s9 = t9a && t9b;
            // The left side stays inked through the middle rows. If it does not, the loops are
            // open to the left.
            const bool s8 = pl.Min(from, to).first > (hw + 4) / 8;
            bool s6 = false;
            {
                // Looks for a waist on the left: the outer left quarter gets thinner and later
                // thicker again. The smooth side of a six does not do this.
                bool fell = false;
                for (int i = from; i <= to - 1 && i + 1 < plq.Size(); ++i) {
                    if (plq.At(i) > plq.At(i + 1))
                        fell = true;
                    else if (plq.At(i) < plq.At(i + 1) && fell) {
                        s6 = true;
                        break;
                    }
                }
            }
            bool loose = false;
            // The loop analysis proposes a digit and the profile measures above confirm or correct
            // it.
            int k = ClassifyDigitLoops(box, loose);
            if (k == 6) {
                if (s3)
                    return 6;
                // Without the opening on the right a proposed six is not accepted. A loose one is
                // left to the tests further down, a firm one is judged again as an eight.
                k = loose ? 0 : 8;
            }
            if (k == 8)
                return !s8 ? 3 : !s6 ? 6 : s9 ? 9 : 8;
            if (k == 9)
                return s9 ? 9 : 3;
            if (k == 3)
                return 3;
        }
    }

    // C: five, four and one.
    {
        // A five has its left ink high in the upper part and low in the lower one. At height 40
        // the first peak must lie at row 15 or above and the second at row 25 or below, with a
        // thin place in the left half between.
        const bool c1 =
            std::min(pl.Min(h / 4, c).first, pl.Min(c, (3 * h + 2) / 4).first) <= (3 * hw + 4) / 8 &&
            pl.Max(h / 8, c - h / 8).second <= (3 * h + 4) / 8 &&
            pl.Max(c + h / 8, (7 * h + 4) / 8).second >= (5 * h + 4) / 8;
        const bool c2 = pr.Min(h / 4, c - h / 64).first <= (hw + 2) / 4;
        if (c1 && c2 && TestDigitFive(box))
            return 5;
        const TMeasures plq = rows(box.left, (box.left + mid) / 2);
        // Ink in the upper left corner rules out both remaining digits, the four and the one.
        if (plq.Mean((h + 4) / 8, c / 2) > ((w / 4) + 1) / 2)
            return 0;
        // Both remaining digits also need a stem, here a column filled for about three quarters of
        // the height.
        if (allCols.max < (3 * h + 2) / 4)
            return 0;
        const int e = (h + 4) / 8;
        // Much ink at or below the crossing line points to the bar of a four; a narrow stem in
        // both places leaves the one.
        bool c4 = !(pw.Mean(c + e, h - e - 1) < (h + 2) / 4 && pw.Mean(c, c + e - 1) < (h + 1) / 2);
        if (c4) {
            bool inRange = false;
            // Any one of three measures of the bottom rows may show a stem or foot of moderate
            // width. Several are tried because a remnant of a stave line can spoil a single one.
            for (int value :
                 {pw.Mean(7 * h / 8, 11 * h / 12), pw.Mean(5 * h / 6, 7 * h / 8), pw.Min(h - 5, h - 1).first})
                if (value > (w + 4) / 8 && value <= (3 * w + 2) / 4) {
                    inRange = true;
                    break;
                }
            c4 = inRange && pw.Max(c + e, h - e - 1).first >= (5 * w + 4) / 9;
        }
        if (c4)
            return TestDigitFour(box, crossY);
        const int e1 = (h + 5) / 10;
        const int a = pw.Mean(e1, c - e1);
        const int b = pw.Mean(c + e1, h - e1 - 1);
        const int halfUnit = m_unit / 2;
        // A one is thicker above the line than below it, because of its flag, and its stem keeps
        // nearly the same width all the way down.
        if (a >= (h + 4) / 8 && b >= (h + 4) / 8 && b + halfUnit < a &&
            pw.Max(c + e1, h - e1 - 1).first - pw.Min(c + e1, h - e1 - 1).first <= w / 8)
            return 1;
    }
    return 0;
}

// Analyses the hole of each half and combines the two codes. Sets loose when the evidence rests on
// open sides or on two closed, even loops. Returns 0 if either hole is unreadable or the
// combination fits no digit.
int CPageRecognizer::ClassifyDigitLoops(const TShortRect& box, bool& loose) const {
    loose = false;
    const int m = (box.top + box.bottom) / 2;
    const TShortRect upperPart = Rect(box.left, box.top, box.right, m + 1);
    const TShortRect lowerPart = Rect(box.left, m + 1, box.right, box.bottom);
    const int upper = AnalyseDigitHole(upperPart, upperPart.bottom - 1, true);
    const int lower = AnalyseDigitHole(lowerPart, lowerPart.bottom - 1, false);
    if (upper < 0 || lower < 0)
        return 0;
    // The high four bits describe a hole's left side and the low four its right: 0 for a sound
    // stroke, 2 for the thinner one, 3 for a side that is open.
    const int uh = upper >> 4, ul = upper & 0xf, lh = lower >> 4, ll = lower & 0xf;
    // Both holes weak or open on the left, with sound right strokes, are the two bows of a three.
    if (uh != 0 && lh != 0 && ul == 0 && ll == 0) {
        loose = uh == 3 && lh == 3;
        return 3;
    }
    if (uh == 3 && lh == 0 && ul == 0 && ll == 0)
        return 3;
    if (upper == 0 && lower == 0) {
        loose = true;
        return 8;
    }
    // The upper hole is thin on the right and the lower one thin on the left, so the heavy stroke
    // runs diagonally from upper left to lower right, as in an eight.
    if (ul == 2 && lh == 2 && uh == 0 && ll == 0)
        return 8;
    // The order matters here: the thin-stroke eight above also has a weak upper right side and
    // would otherwise be taken for a six.
    if (ul != 0 && uh != 3 && ll != 3 && lh != 3) {
        loose = ul == 3;
        return 6;
    }
    // The mirrored case: the upper loop is sound and only the lower left is weak or open.
    if (lh != 0 && ll == 0 && upper == 0) {
        loose = lh == 3;
        return 9;
    }
    return 0;
}

// Finds the hole in one half of a digit, follows it from row to row and returns which side is open
// or thinner, in the code unpacked by ClassifyDigitLoops. Returns -1 when no usable hole is found.
// The flag upward selects the rows in which the strokes are compared.
int CPageRecognizer::AnalyseDigitHole(const TShortRect& part, int startRow, bool upward) const {
    const int l = part.left, t = part.top, r = part.right;
    const int h = part.Height();
    if (h < 4 || part.Width() < 3 || startRow < t || startRow >= part.bottom)
        return -1;
    // A lone black pixel (its eight neighbours white) is a noise speck, never part of a stroke: a hole with
    // one in it is still a hole, so the white runs below are read through such specks.
    auto speck = [&](int x, int y) {
        int s = x, e = 0;
        if (x < 0 || x >= m_rle.GetWidth() || m_rle.GetRowRun(s, e, y) == 1 || e - s > 1)
            return false;
        // The rows above and below must be white over all three neighbouring columns, so ink
        // touching only at a corner is still part of a stroke.
        for (int row : {y - 1, y + 1}) {
            int from = x - 1, to = 0;
            if (m_rle.GetRowRun(from, to, row) != 1 || to < x + 2)
                return false;
        }
        return true;
    };
    // On success start and end bound the white run, specks included. On failure they hold the
    // black run at x, and the steps below rely on that to find the edges of strokes.
    auto run = [&](int x, int y, int& start, int& end) {
        start = x;
        if (m_rle.GetRowRun(start, end, y) != 1) {
            if (!speck(x, y))
                return false;
            start = x;
            end = x + 1;
        }
        // Each pass takes in a white gap or a speck on either side, so the walk ends at the page's edges.
        for (bool grew = true; grew;) {
            grew = false;
            int s = start - 1;
            int e = 0;
            if (start > 0 && (m_rle.GetRowRun(s, e, y) == 1 || speck(start - 1, y))) {
                start = std::min(s, start - 1);
                grew = true;
            }
            s = end;
            if (end < m_rle.GetWidth() && (m_rle.GetRowRun(s, e, y) == 1 || speck(end, y))) {
                end = std::max(e, end + 1);
                grew = true;
            }
        }
        return true;
    };
    auto white = [&](int x, int y) {
        int s = 0, e = 0;
        return run(x, y, s, e);
    };

    // a. The hole column on the middle row.
    int column = (l + r) / 2;
    {
        const int y = startRow - h / 2;
        int s = 0, e = 0;
        // The centre may fall on a stroke. A white gap to its left that starts inside the box is
        // preferred, then one to its right that ends inside it; a gap reaching the box's edge lies
        // outside the digit.
        if (!run(column, y, s, e)) {
            if (s <= l + 1 && e >= r - 1)
                return -1;
            bool taken = false;
            if (s > l + 1) {
                int gs = 0, ge = 0;
                if (run(s - 1, y, gs, ge) && gs > l) {
                    column = (gs + ge) / 2;
                    taken = true;
                }
            }
            if (!taken) {
                if (e >= r - 1)
                    return -1;
                int gs = 0, ge = 0;
                if (!run(e, y, gs, ge) || ge >= r)
                    return -1;
                column = (gs + ge) / 2;
            }
        }
    }

    // b. The hole's lowest row: above the white below the loop and the loop's lower stroke.
    int y = startRow;
    int passed = 0;
    while (y >= t && white(column, y) && passed < h / 4)
        --y, ++passed;
    // White for a quarter of the height or more is taken to be the hole itself rather than the
    // space under the loop, so the search starts again from the first row.
    if (passed >= h / 4)
        y = startRow;
    while (y >= t && !white(column, y))
        --y;
    if (y < t)
        return -1;

    // c. Up through the hole to its top.
    int centre = column;
    int holeTop = t;
    int topCentre = column;
    // The centre of each white run is used to enter the next row, so a slanting hole can be
    // followed. The climb ends at ink; white passing a side of the box before that means the loop
    // is open there.
    for (int row = y; row >= t; --row) {
        int gs = 0, ge = 0;
        if (!run(centre, row, gs, ge)) {
            holeTop = row + 1;
            break;
        }
        topCentre = (gs + ge) / 2;
        if (gs < l)
            return 0x30;
        if (ge > r)
            return 0x03;
        centre = (gs + ge) / 2;
    }

    // d. Down through the hole, recording both strokes.
    std::vector<THoleRow> record;
    int clippings = 0;
    int high = 0;
    int low = 0;
    centre = topCentre;
    for (int row = holeTop; row < part.bottom && int(record.size()) < kMaxRecordRows; ++row) {
        int gs = 0, ge = 0;
        if (!run(centre, row, gs, ge))
            break;
        // Stricter than on the way up: white that merely touches the box's edge already counts as
        // open, since no stroke is left there to measure.
        if (gs <= l)
            high = 3;
        if (ge >= r)
            low = 3;
        if (high != 0 || low != 0)
            return (high << 4) | low;
        int ls = 0, le = 0;
        if (run(gs - 1, row, ls, le))
            return -1;
        THoleRow entry{ls, gs, ge, 0};
        int g2s = 0, g2e = 0;
        // If another piece of ink lies beyond a white gap inside the box, the stroke is measured
        // out to its far edge, so that a split or hollow stroke counts as one.
        if (ls > l && run(ls - 1, row, g2s, g2e) && g2s > l) {
            int s2 = 0, e2 = 0;
            run(g2s - 1, row, s2, e2);
            entry.leftOuter = s2;
        }
        int rs = 0, re = 0;
        run(ge, row, rs, re);
        entry.rightOuter = re;
        if (re < r && run(re, row, g2s, g2e) && g2e < r) {
            int s2 = 0, e2 = 0;
            run(g2e, row, s2, e2);
            entry.rightOuter = e2;
        }
        // Strokes that run on past the box, as along a stave line, are cut at its edge and
        // counted. The left and right sides count separately.
        if (entry.leftOuter < l)
            entry.leftOuter = l, ++clippings;
        if (entry.rightOuter > r)
            entry.rightOuter = r, ++clippings;
        record.push_back(entry);
        centre = (gs + ge) / 2;
    }

    // e. The thinner stroke.
    const int n = int(record.size());
    // Too few rows, or as many cut edges as rows, leave no dependable stroke widths.
    if (n <= 3 || n <= clippings)
        return -1;
    // Compares the strokes on the side nearer the digit's middle: of 12 rows the upper hole uses 5
    // to 11 and the lower hole 0 to 7. That is where three, six, eight and nine differ.
    const int from = upward ? n / 2 - 1 : 0;
    const int to = upward ? n - 1 : std::min(n - 1, n / 2 + 1);
    int sumLeft = 0, sumRight = 0, minLeft = INT_MAX, minRight = INT_MAX;
    for (int i = from; i <= to; ++i) {
        const THoleRow& row = record[size_t(i)];
        sumLeft += row.leftInner - row.leftOuter;
        sumRight += row.rightOuter - row.rightInner;
        minLeft = std::min(minLeft, row.leftInner - row.leftOuter);
        minRight = std::min(minRight, row.rightOuter - row.rightInner);
        if (i + 1 <= to) {
            const THoleRow& next = record[size_t(i + 1)];
            // Widths are also taken between one row's inner edge and the next row's outer edge, so
            // a slanting stroke joined by only a narrow bridge is seen as thin.
            minLeft = std::min({minLeft, row.leftInner - next.leftOuter, next.leftInner - row.leftOuter});
            minRight =
                std::min({minRight, next.rightOuter - row.rightInner, row.rightOuter - next.rightInner});
        }
    }
    const int count = to - from + 1;
    const int fMean = (sumLeft + count / 2) / count;
    const int gMean = (sumRight + count / 2) / count;
    // Means of 4 on the left and 8 on the right give a step of max(2, 7 / 3) = 2. As 8 - 2 is at
    // least 4, the left stroke is reported as thinner, unless the loop check below refuses the
    // hole.
    const int step = std::max(2, ((fMean + gMean) / 2 + 1) / 3);
    int code = 0;
    if (minLeft < minRight - step || gMean - step >= fMean)
        code = 0x20;
    else if (minRight < minLeft - step || fMean - step >= gMean)
        code = 0x02;

    // f. Going out from the middle row the loop must close at least as often as it opens.
    int closing = 0;
    int opening = 0;
    const int middle = n / 2;
    for (int direction : {-1, 1}) {
        for (int i = middle; i + direction >= 0 && i + direction < n; i += direction) {
            const THoleRow& a = record[size_t(i)];
            const THoleRow& b = record[size_t(i + direction)];
            for (auto [was, now] :
                 {std::pair{a.leftInner, b.leftInner}, std::pair{a.rightInner, b.rightInner}}) {
                // Distances are measured from the fixed hole column: an inner edge going from 5
                // columns away to 3 is closing. A shape that mostly widens outward is a gap
                // between strokes and not a loop.
                const int before = std::abs(was - column);
                const int after = std::abs(now - column);
                closing += after < before ? 1 : 0;
                opening += after > before ? 1 : 0;
            }
        }
    }
    return closing >= opening ? code : -1;
}

// Looks for the two marks of a five: an opening to the right under the top stroke, and a lower bow
// that is weak or open on the left but sound on the right.
bool CPageRecognizer::TestDigitFive(const TShortRect& box) const {
    const int h = box.Height();
    if (h < 8 || box.Width() < 3)
        return false;
    const int centre = (box.left + box.right + 1) / 2 - 1;
    const int row = box.top + (h + 2) / 4;
    bool open = false;
    for (int y = row - 2; y <= row + 2 && !open; ++y) {
        int x = centre;
        int end = 0;
        // One row of the five around a quarter of the height is enough. The white must reach the
        // right edge but begin inside the box, so that a stroke remains on its left; an entirely
        // white row does not count.
        open = m_rle.GetRowRun(x, end, y) == 1 && x > box.left && end >= box.right;
    }
    if (!open)
        return false;
    const TShortRect lowerPart = Rect(box.left, (box.top + box.bottom) / 2 + 1, box.right, box.bottom);
    const int hole = AnalyseDigitHole(lowerPart, lowerPart.bottom - 1, false);
    return hole >= 0 && (hole >> 4) != 0 && (hole & 0xf) == 0;
}

// Follows the shape from the top down to the crossing line and returns 4 if its edges move to the
// left often enough, otherwise 0. The crossing row must lie inside the box, as each walk stops
// there.
int CPageRecognizer::TestDigitFour(const TShortRect& box, int crossY) const {
    const int l = box.left, t = box.top, r = box.right;
    const int w = box.Width();
    const int h = box.Height();
    if (w < 4 || h < 8 || crossY <= t || crossY > box.bottom)
        return 0;
    const int k = (3 * w + 4) / 8;
    auto run = [&](int x, int y, int& start, int& end) {
        start = x;
        return m_rle.GetRowRun(start, end, y) == 1;
    };

    // a. The start row: where the white at the right edge reaches furthest left near the top.
    int start = -1;
    int furthest = INT_MAX;
    for (int y = t; y <= t + (h + 5) / 10; ++y) {
        int s = 0, e = 0;
        if (!run(r - 1, y, s, e) || e < r)
            continue;
        // The white has begun to retreat, so the row kept is the last at which it reached furthest
        // left.
        if (s > furthest)
            break;
        furthest = s;
        start = y;
    }
    if (start < 0)
        return 0;

    // b. Down the diagonal.
    int y = start;
    for (; y < crossY; ++y) {
        int s = 0, e = 0;
        if (!run(r - 1, y, s, e) && s > l + k) {
            // Ink going well beyond the right edge is a stave line and the row is skipped. Shorter
            // ink at the edge is stepped over, and the white to its left is measured instead.
            if (e > r + (w + 2) / 4)
                continue;
            int gs = 0, ge = 0;
            run(s - 1, y, gs, ge);
            s = gs;
        }
        // Stops at the first row whose ink reaches more than about three eighths of the width in
        // from the left: 9 columns for a width of 24.
        if (s > l + k)
            break;
    }
    if (y >= crossY)
        return 0;
    const int diagonalEnd = y;

    // c. Across the bar.
    const int k2 = (3 * w + 2) / 4;
    for (++y; y < crossY; ++y) {
        int s = 0, e = 0;
        const bool isWhite = run(l + k2, y, s, e);
        // Rows that are white across the box, or covered by a line running on past it, are passed
        // over; the walk ends at the first row showing a shape bounded by the box.
        if (isWhite && !(s <= l && e >= r))
            break;
        if (!isWhite && ((s > l && e < r + w / 4) || (e < r && s > l - w / 4)))
            break;
    }
    if (y >= crossY)
        return 0;
    // When rows had to be skipped, one more is left out, as the row next to a line may still carry
    // part of its edge.
    const int first = y - diagonalEnd > 1 ? y + 1 : y;

    // d. Profile 1: the stroke's left end followed leftward.
    std::vector<int> profile1;
    // The left end may jump at most a quarter of the width between rows; beyond that the stroke
    // counts as lost and the profile ends.
    const int reach = (w + 2) / 4;
    int followed = r - 1;
    for (int row = first; row < crossY && int(profile1.size()) < kMaxRecordRows; ++row) {
        int s = 0, e = 0;
        if (profile1.empty() && run(followed, row, s, e)) {
            // The first row: the stroke met going left from the right edge.
            int ls = 0, le = 0;
            if (s <= l || run(s - 1, row, ls, le))
                break;
            s = ls;
        } else if (run(followed, row, s, e)) {
            // White at the followed column: the nearest black run within reach, the left one on a tie.
            int ls = 0, le = 0, rs = 0, re = 0;
            const bool hasLeft = s > l && s - 1 >= followed - reach && !run(s - 1, row, ls, le);
            const bool hasRight = e < r && e <= followed + reach && !run(e, row, rs, re);
            if (!hasLeft && !hasRight)
                break;
            const bool takeLeft = hasLeft && (!hasRight || followed - (s - 1) <= e - followed);
            s = takeLeft ? ls : rs;
        }
        followed = std::max(s, l);
        profile1.push_back(followed);
    }
    // Fewer than four rows cannot show a direction.
    if (profile1.size() < 4)
        return 0;

    // e. Profile 2: the first ink from the left edge.
    std::vector<int> profile2;
    for (int row = first; row < crossY && int(profile2.size()) < kMaxRecordRows; ++row) {
        int s = 0, e = 0;
        // Rows with ink at the left edge, like rows without ink, are entered as the right edge.
        if (!run(l, row, s, e) || e >= r)
            profile2.push_back(r);
        else
            profile2.push_back(e);
    }

    // f. The diagonal runs down to the left.
    int falls = 0;
    int rises = 0;
    for (size_t i = 1; i < profile1.size(); ++i) {
        // A followed edge that stays in place counts as a fall, while one resting on the box's
        // left side counts as a rise, so a stroke stuck at the border cannot pass for a diagonal.
        if (profile1[i] == l || profile1[i] > profile1[i - 1])
            ++rises;
        else
            ++falls;
    }
    for (size_t i = 1; i < profile2.size(); ++i) {
        falls += profile2[i] < profile2[i - 1] ? 1 : 0;
        rises += profile2[i] > profile2[i - 1] ? 1 : 0;
    }
    const int n = int(profile1.size() + profile2.size());
    // Two profiles of 12 rows give n = 24: more than 3 falls, fewer than 6 rises and at least two
    // more falls than rises are required.
    if (falls > (n + 4) / 8 && rises < (n + 2) / 4 && falls >= rises + std::max(2, (n + 8) / 16))
        return 4;
    return 0;
}
