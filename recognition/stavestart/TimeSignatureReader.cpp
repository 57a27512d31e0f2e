// The time-signature area reader: the signature after a clef, a key or a barline on one stave, read from
// column and row projections of the page and the stave's lines.
#include <algorithm>
#include <span>

#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/stavestart/TimeProfiles.h"

namespace {

// The code CheckDigitColumn answers for a column that is no barline.
constexpr int kDigitColumnOk = 1028;

// Each fraction is taken from the outer lines of the first section, so one stave size serves
// however far right a reader looks. The members h8r and h16 round to nearest, the others cut off:
// h = 70 gives h4 = 17, h8 = 8, h8r = 9 and h16 = 4.
struct TStaveFractions {
    int h = 0;   // stave height of the first section
    int h2 = 0;  // H / 2
    int h4 = 0;  // H / 4
    int h8 = 0;  // H / 8
    int h8r = 0; // (H + 4) / 8
    int h16 = 0; // (H + 8) / 16

    // A section with no line or just one gives h = 0, which makes the other fractions 0 too;
    // ReadTimeSignatureArea and IsTimeSignatureAt stop on that.
    explicit TStaveFractions(const TStave& stave) {
        const TStaveLines& lines = stave.FirstSection();
        h = lines.lineCount > 0 ? lines.GetLineY(lines.lineCount - 1) - lines.GetLineY(0) : 0;
        h2 = h >> 1;
        h4 = h >> 2;
        h8 = h >> 3;
        h8r = (h + 4) >> 3;
        h16 = (h + 8) >> 4;
    }
};

// The column must be stored in lines before the interpolation, which learns the wanted x from
// nowhere else.
TStaveLines LinesAt(const TStave& stave, int x) {
    TStaveLines lines;
    lines.x = x;
    InterpolateStaveLines(lines, stave);
    return lines;
}

TShortRect Rect(int left, int top, int right, int bottom) {
    TShortRect r;
    r.Set(left, top, right, bottom);
    return r;
}

// A band of rows around y: from y - half to y + half inclusive.
TShortRect Band(int left, int right, int y, int half) {
    // The bottom edge is exclusive, hence the + 1: the band has 2 * half + 1 rows, so half = 0
    // still gives one row.
    return Rect(left, y - half, right, y + half + 1);
}

// The first run of counts above level starting at or after from: [first, end); first = -1 when none.
struct TRun {
    int first = -1;
    int end = -1;
    int peak = 0;
    int Width() const { return first < 0 ? 0 : end - first; }
};

// The level itself does not count as above it. Counts 0, 5, 7, 2 with level 4 give first = 1, end
// = 3 and peak = 7 when the profile starts at 0. A run still open at the profile's end is closed
// there, and a start past the end finds nothing.
TRun FindRunAbove(const TTimeProfile& p, int from, int level) {
    TRun run;
    for (int x = std::max(from, p.start); x < p.End(); ++x) {
        if (p.At(x) > level) {
            run.first = x;
            run.end = x;
            while (run.end < p.End() && p.At(run.end) > level) {
                run.peak = std::max(run.peak, p.At(run.end));
                ++run.end;
            }
            break;
        }
    }
    return run;
}

} // namespace

// Answers 0 for no signature, 2 for cut time, 4 for common time, or numerator and denominator
// packed by CheckStackedDigits. The single symbol is tried first, and digits are read only when
// that gives 0. The box is replaced only by a successful reading.
int CPageRecognizer::ReadTimeSignatureArea(TShortRect& box, std::span<int16_t> buffer, const TStave& stave) {
    const TStaveFractions f(stave);
    const int u = std::max(1, m_unit);
    const int w = m_rle.GetWidth();
    if (f.h <= 0 || buffer.size() < 3)
        return 0;
    const size_t third = buffer.size() / 3;
    std::span<int16_t> b0 = buffer.first(third);
    const TShortRect entry = box;

    // 1 and 2. The first dark column after the entry box, between the second and the fourth line.
    TStaveLines lines = LinesAt(stave, entry.left);
    // The search reaches two stave heights past the entry box but stays u columns clear of the
    // page's right edge. Near that edge the rectangle can become empty, and then only the digit
    // reader gets a chance.
    const int searchRight = std::min(entry.right + 2 * f.h, w - u);
    TShortRect search = Rect(entry.right + 2 * u, lines.GetLineY(1), searchRight, lines.GetLineY(3));
    int result = 0;
    if (!search.IsEmpty()) {
        TTimeProfile p = ColumnProfile(m_rle, search, b0);
        int x1 = search.right;
        // The threshold is relative to the tallest column of the whole search area, so bare stave
        // lines and specks are stepped over when something taller follows.
        for (int x = search.left; x < search.right && p.max > 0; ++x)
            if (p.At(x) > ThreeQuarters(p.max)) {
                x1 = x;
                break;
            }
        if (p.max > 0 && x1 < search.right) {
            // 3 and 4. The first dark part from x1.
            TShortRect b = search;
            // The window runs from a quarter stave height left of x1 to half a height right of it:
            // h = 64 and x1 = 200 give 184 to 232 if the search area starts no later than 184. The
            // lines are interpolated again at its left edge because the stave may slope.
            b.left = ClampToShort(std::max<int>(x1 - f.h4, search.left));
            b.right = ClampToShort(x1 + f.h2);
            const TStaveLines at = LinesAt(stave, b.left);
            b.top = ClampToShort(at.GetLineY(1));
            b.bottom = ClampToShort(at.GetLineY(3));
            const TTimeProfile p2 = ColumnProfile(m_rle, b, b0);
            // The level rises to three quarters of each column passed, so the dark part ends where
            // the ink falls off, not where it vanishes. With columns 16, 20, 14 and a maximum of
            // 20, v starts at min(20, 15) = 15; 16 and 20 pass, 14 stops the walk, and x2 = x1 +
            // 2.
            int v = std::min(p2.At(x1 + 1), ThreeQuarters(p2.max));
            int x2 = x1;
            while (x2 < p2.End() && p2.At(x2) > v) {
                v = std::max(v, ThreeQuarters(p2.At(x2)));
                ++x2;
            }
            result = ReadSingleTimeSymbol(box, b, x1, x2, v, buffer, stave);
            if (result != 0)
                return result;
        }
    }

    // 7. Two stacked digits.
    return ReadStackedDigits(box, entry, buffer, stave);
}

// Tests two shapes on one column profile: first a C with a stroke through it, then a plain C. The
// first dark part, x1 to x2, is the left curve in both, and level carries on from the caller's
// walk. The box is written only just before 2 or 4 is returned.
int CPageRecognizer::ReadSingleTimeSymbol(TShortRect& box, const TShortRect& dark, int x1, int x2, int level,
                                          std::span<int16_t> buffer, const TStave& stave) {
    const TStaveFractions f(stave);
    const int u = std::max(1, m_unit);
    TShortRect bc = dark;
    // Half a space is added above the second line and below the fourth. A plain C ends near those
    // lines, so only a longer stroke can fill the enlarged band.
    bc.top = ClampToShort(bc.top - f.h8r);
    bc.bottom = ClampToShort(bc.bottom + f.h8r);
    // The clip must come before the height is taken, as the stroke tests compare column counts
    // with the rows really present on the page.
    m_rle.ClipShortRectToPage(bc);
    const size_t half = buffer.size() / 2;
    std::span<int16_t> b0 = buffer.first(half);
    std::span<int16_t> b1 = buffer.subspan(half);
    const TTimeProfile p = ColumnProfile(m_rle, bc, b0);
    const int tallest = p.max;
    const int height = bc.Height();
    if (p.Size() == 0 || tallest == 0)
        return 0;
    const TStaveLines lines = LinesAt(stave, dark.left);
    auto space = [&](int k) { return (lines.GetLineY(k) + lines.GetLineY(k + 1)) / 2; };
    const TStaveLines& first = stave.FirstSection();

    // With h = 64 and 16 rows between lines the band is 48 rows high, so a column of 40 or more
    // counts as a stroke.
    if (tallest >= height - f.h8) {
        // A column across the whole band: the stroke of a cut-time sign.
        int xs = p.start;
        while (xs < p.End() && p.At(xs) < tallest)
            ++xs;
        // The stroke starts at its first tallest column and grows left, then right. The level
        // reached on the left walk is kept for the right one, so sloping ink beside the stroke is
        // cut off early.
        int strokeLevel = tallest / 2;
        int left = xs;
        int right = xs + 1;
        while (left - 1 >= p.start && p.At(left - 1) >= strokeLevel) {
            --left;
            strokeLevel = std::max(strokeLevel, ThreeQuarters(p.At(left)));
        }
        while (right < p.End() && p.At(right) >= strokeLevel) {
            strokeLevel = std::max(strokeLevel, ThreeQuarters(p.At(right)));
            ++right;
        }
        // The stroke must stand right of the C's left curve and be narrower than 2 * u; a barline
        // met first has no dark part before it and fails here.
        if (left > x2 && right - left < 2 * u) {
            // Half a unit is skipped to leave the stroke's edge behind. The C's right part then
            // begins at the first column with a quarter stave height of ink and ends where the ink
            // drops below three quarters of a column already passed.
            int x = right + u / 2;
            while (x < p.End() && p.At(x) < f.h4)
                ++x;
            const int partStart = x;
            int partLevel = f.h4;
            while (x < p.End() && p.At(x) >= partLevel) {
                partLevel = std::max(partLevel, ThreeQuarters(p.At(x)));
                ++x;
            }
            if (x > partStart) {
                const TShortRect candidate = Rect(x1, bc.top, x, bc.bottom);
                // In the outer spaces just the stroke should cross the sign, so both the emptiest
                // row and the mean must stay under one and a half units: u = 4 gives a limit of 6.
                const int limit = u + (u + 1) / 2;
                bool outerClear = true;
                for (int k : {0, 3}) {
                    const TTimeProfile rows =
                        RowProfile(m_rle, Band(candidate.left, candidate.right, space(k), f.h16), b1);
                    outerClear = outerClear && rows.Size() > 0 && rows.min < limit && rows.mean < limit;
                }
                const TTimeProfile inner = RowProfile(
                    m_rle, Rect(partStart, first.GetLineY(1), candidate.right, first.GetLineY(3)), b1);
                // An empty row to the right of the stroke is the mouth of the C; without one the
                // shape is closed and is not taken for cut time.
                if (outerClear && inner.Size() > 0 && inner.min == 0) {
                    box = candidate;
                    return 2;
                }
            }
        }
        // A nearly full column that did not make a cut-time sign rules out the plain C as well. In
        // the 48-row example 44 or more ends here, while 40 to 43 goes on to the test below.
        if (tallest >= height - f.h16)
            return 0;
    }

    // A compact symbol of two dark parts: the common-time C.
    int v = level;
    // This walk crosses the hollow between the two dark parts. The level sinks to twice the
    // lightest column so far, so the hollow ends at a clear rise: from v = 15, columns 6, 5, 9
    // lower it to 10 and a column of 12 starts the second part.
    int x = x2 + u / 2;
    while (x < p.End() && p.At(x) <= v) {
        v = std::min(v, 2 * p.At(x));
        ++x;
    }
    const int x3 = x;
    while (x < p.End() && p.At(x) > v)
        ++x;
    const int end = x;
    // Both parts must exist, the hollow may be at most a quarter of the stave height and the whole
    // symbol at most half of it: 16 and 32 columns for h = 64.
    if (!(x2 > x1 && x2 < x3 && x3 < end && x3 - x2 <= (f.h + 2) >> 2 && end - x1 <= (f.h + 1) >> 1))
        return 0;
    const TShortRect candidate = Rect(x1, bc.top, end, bc.bottom);
    TTimeProfile bands[4];
    for (int k = 0; k < 4; ++k) {
        // One thin strip in the middle of each space keeps the stave lines out of the counts. The
        // strips reach u beyond the symbol on both sides.
        bands[k] = RowProfile(m_rle, Band(candidate.left - u, candidate.right + u, space(k), f.h16),
                              buffer.subspan(size_t(k) * (buffer.size() / 4), buffer.size() / 4));
        if (bands[k].Size() == 0)
            return 0;
    }
    // A C leaves the two outer spaces free and crosses both inner ones, so an outer strip needs an
    // empty row while an inner strip needs more than u pixels in each of its rows.
    for (int k : {0, 3})
        if (bands[k].min != 0 || bands[k].mean >= u)
            return 0;
    for (int k : {1, 2})
        if (bands[k].min <= u || bands[k].mean <= u)
            return 0;
    const int bandHeight = 2 * f.h16 + 1;
    // The left curve has to show in both inner spaces: as a tall column in the upper one and as a
    // long row in the lower one. For h = 64 the strip has 9 rows and more than 4 pixels are asked
    // of each.
    const TTimeProfile leftColumns =
        ColumnProfile(m_rle, Band(candidate.left - u, candidate.left + 2 * u, space(1), f.h16), b0);
    const TTimeProfile leftRows =
        RowProfile(m_rle, Band(candidate.left - u, candidate.left + 2 * u, space(2), f.h16), b1);
    if (leftColumns.max <= bandHeight / 2 || leftRows.max <= bandHeight / 2)
        return 0;
    // The opening of the C: an empty row at its right edge, or less ink below the middle line than above.
    const TTimeProfile opening = RowProfile(
        m_rle, Rect(candidate.right - 2 * u, lines.GetLineY(1), candidate.right + u, lines.GetLineY(3)), b0);
    const bool open = opening.Size() > 0 && opening.min == 0;
    if (!open && !(bands[2].max < bands[1].max && bands[2].mean < bands[1].mean))
        return 0;
    box = candidate;
    return 4;
}

// Profiles the upper and lower halves of the stave apart and walks their dark runs from left to
// right until an upper and a lower one start close together. Such a pair sets a column that
// CheckStackedDigits judges.
int CPageRecognizer::ReadStackedDigits(TShortRect& box, const TShortRect& entry, std::span<int16_t> buffer,
                                       const TStave& stave) {
    const TStaveFractions f(stave);
    const int u = std::max(1, m_unit);
    const TStaveLines lines = LinesAt(stave, entry.left);
    const int y0 = lines.GetLineY(0);
    const int y2 = lines.GetLineY(2);
    const int y4 = lines.GetLineY(4);
    const TShortRect area =
        Rect(entry.right + 2 * u, y0, std::min(entry.right + 2 * f.h, m_rle.GetWidth() - u), y4);
    // With h4 at 0 the distance test in the loop could never hold, so there is no point in
    // walking.
    if (area.IsEmpty() || f.h4 <= 0)
        return 0;
    const size_t third = buffer.size() / 3;
    std::span<int16_t> b2 = buffer.subspan(2 * third, third);
    const TTimeProfile upper = ColumnProfile(m_rle, Rect(area.left, y0, area.right, y2), buffer.first(third));
    const TTimeProfile lower =
        ColumnProfile(m_rle, Rect(area.left, y2, area.right, y4), buffer.subspan(third, third));
    if (upper.Size() == 0 || lower.Size() == 0)
        return 0;
    TRun up = FindRunAbove(upper, area.left, f.h4);
    TRun low = FindRunAbove(lower, area.left, f.h4);
    // Every pass moves one run right by at least one column, so the walk ends within the area's width.
    while (up.first >= 0 && low.first >= 0 && up.end < area.right && low.end < area.right) {
        if (std::abs(up.first - low.first) < f.h4) {
            const int mid = (up.first + low.first) / 2;
            // The window is wider than the pair itself, so that a second digit of the same number
            // can be found beside a narrow one.
            TShortRect candidate =
                Rect(std::max<int>(mid - f.h4, area.left), y0, (up.end + low.end) / 2 + f.h2, y4);
            m_rle.ClipShortRectToPage(candidate);
            const TTimeProfile full = ColumnProfile(m_rle, candidate, b2);
            // The stave lines put ink into each column, so the threshold is set above the lightest
            // one: min = 10 and mean = 24 give max(15, 17) = 17.
            const int threshold = std::max(full.min + full.min / 2, (full.min + full.mean) / 2);
            int left = mid;
            int right = mid;
            while (left - 1 >= full.start && full.At(left - 1) > threshold)
                --left;
            while (right < full.End() && full.At(right) > threshold)
                ++right;
            if (right - left < f.h4) {
                // A narrow column (a one): the digit beside it belongs to the same number.
                const int e = right;
                int x = e;
                // The neighbour is first sought within 3 * u of the narrow column, then further
                // right. It is taken in only if it is at least h8 wide and ends before e + 5 * u.
                // With u = 4, e = 100 and h8 = 8, a digit from 106 to 117 sets right to 117; one
                // ending at 125 leaves it at 112.
                while (x < e + 3 * u && x < full.End() && full.At(x) <= threshold)
                    ++x;
                if (x >= e + 3 * u || x >= full.End())
                    for (x = e + 3 * u; x < full.End() && full.At(x) <= threshold;)
                        ++x;
                const int start = x;
                while (x < full.End() && full.At(x) > threshold)
                    ++x;
                right = x - start >= f.h8 && x < e + 5 * u ? x : e + 3 * u;
            }
            if (right - left >= f.h8) {
                // A negative verdict lets the walk go on to the next pair; 0 is final and ends the
                // search without a signature.
                const int verdict = CheckStackedDigits(box, Rect(left, y0, right, y4), lines, buffer, stave);
                if (verdict >= 0)
                    return verdict;
            }
        }
        // The run that starts further left moves on, the upper one on a tie. The run and its
        // profile are both chosen before next is overwritten, because the assignment can change
        // the outcome of the same comparison.
        TRun& next = up.first <= low.first ? up : low;
        const TTimeProfile& profile = up.first <= low.first ? upper : lower;
        next = FindRunAbove(profile, next.end + u, f.h4);
    }
    return 0;
}

// Answers -1 when the column does not look like digits and the caller may try further right, 0
// when it is a solid block, a barline or unreadable, and otherwise the packed numbers.
int CPageRecognizer::CheckStackedDigits(TShortRect& box, const TShortRect& column, const TStaveLines& lines,
                                        std::span<int16_t> buffer, const TStave& stave) {
    const TStaveFractions f(stave);
    const int u = std::max(1, m_unit);
    const int half = std::max(0, f.h16 / 2);
    // Nothing sticks out above the top line or below the bottom line.
    for (int y : {lines.GetLineY(0) - f.h8r, lines.GetLineY(4) + f.h8r}) {
        // One empty row in the strip is enough, because a stroke running on past the stave would
        // leave ink in each row.
        const TTimeProfile band = RowProfile(m_rle, Band(column.left - u, column.right + u, y, half), buffer);
        if (band.Size() == 0 || band.min != 0)
            return -1;
    }
    // Digit strokes cross every space.
    const int a = (u + 4) >> 3;
    const int b = (u >> 1) - a;
    for (int k = 1; k <= 4; ++k) {
        const int y = (lines.GetLineY(k - 1) + lines.GetLineY(k)) / 2;
        auto fails = [&](const TTimeProfile& band) {
            return band.mean <= u - a || (b >= k % 2 + band.min && band.mean <= 2 * u) || b + u >= band.max;
        };
        const TTimeProfile band = RowProfile(m_rle, Band(column.left, column.right, y, half), buffer);
        if (band.Size() == 0)
            return -1;
        if (!fails(band))
            continue;
        // These limits are the mean and maximum limits of fails turned round, so a second try is
        // given only to a strip that failed on its emptiest row.
        if (!(band.max > u / 2 + u - a && band.mean > u - a))
            return -1;
        // The strip moves one row towards the line through the middle of its digit: down in the
        // upper space of a digit, up in the lower.
        const int shifted = y + (k % 2 == 1 ? 1 : -1);
        const TTimeProfile again = RowProfile(m_rle, Band(column.left, column.right, shifted, half), buffer);
        if (again.Size() == 0 || fails(again))
            return -1;
    }
    // Not a solid block, not a barline, and two numbers read.
    const int shrink = (column.Width() + 4) >> 3;
    const TTimeProfile inner = ColumnProfile(
        m_rle, Rect(column.left + shrink, column.top, column.right - shrink, column.bottom), buffer);
    if (inner.Size() == 0 || inner.mean >= column.Height() - column.Height() / 16)
        return 0;
    if (CheckDigitColumn(column, buffer, stave) == 0)
        return 0;
    int numerator = 0;
    int denominator = 0;
    if (!ReadTimeDigitPair(column, numerator, denominator, buffer, stave))
        return 0;
    box = column;
    // 3/4 becomes 3 * 256 + 4 = 772. A numerator of 1 or more gives at least 256, which keeps
    // digits apart from the symbol codes 2 and 4.
    return (numerator << 8) | denominator;
}

// Answers 0 for a barline, and also when there is no profile to judge. The box is widened by u on
// both sides so that a stroke at its edge is measured in full.
int CPageRecognizer::CheckDigitColumn(const TShortRect& box, std::span<int16_t> buffer, const TStave& stave) {
    const TStaveFractions f(stave);
    const int u = std::max(1, m_unit);
    TShortRect wide = box;
    wide.left = ClampToShort(wide.left - u);
    wide.right = ClampToShort(wide.right + u);
    const TTimeProfile p = ColumnProfile(m_rle, wide, buffer);
    if (p.Size() == 0)
        return 0;
    // Without a column taller than about seven eighths of the stave there can be no barline, and
    // the runs need not be looked at.
    if (p.max <= f.h - f.h8)
        return kDigitColumnOk;
    const TRun first = FindRunAbove(p, p.start, p.mean);
    const TRun second = first.first >= 0 ? FindRunAbove(p, first.end, p.mean) : TRun{};
    const int tall = ThreeQuarters(p.max);
    const int w1 = first.Width();
    const int w2 = second.Width();
    // A single barline is one tall run narrower than u. For a double one both runs must be tall,
    // but only the second has a width limit, so a thick stroke followed by a thin one is caught
    // too.
    if (w1 > 0 && ((w1 < u && second.first < 0 && first.peak > tall) ||
                   (w2 > 0 && w2 < u + u / 2 && first.peak > tall && second.peak > tall)))
        return 0;
    return kDigitColumnOk;
}

// Checks a cut-time box against the lines passed in: a tall stroke, a curve to its left, and ink
// in both halves of the stave that peaks at the stroke.
bool CPageRecognizer::VerifyCutTime(const TShortRect& box, const TStaveLines& lines,
                                    std::span<int16_t> buffer) {
    const int u = std::max(1, m_unit);
    const int hs = lines.GetLineY(4) - lines.GetLineY(0);
    const int hs8 = (hs + 4) >> 3;
    if (hs <= 0)
        return false;
    const size_t half = buffer.size() / 2;
    // 1. A stroke three spacings tall.
    const TTimeProfile p = ColumnProfile(m_rle, box, buffer.first(half));
    if (p.Size() == 0 || p.max < lines.GetLineY(3) - lines.GetLineY(0))
        return false;
    // The stroke is the first group of neighbouring columns that equal the maximum exactly; a
    // column one pixel shorter ends it.
    int strokeStart = p.start;
    while (strokeStart < p.End() && p.At(strokeStart) != p.max)
        ++strokeStart;
    int strokeEnd = strokeStart;
    while (strokeEnd < p.End() && p.At(strokeEnd) == p.max)
        ++strokeEnd;
    // 2. The C left of it.
    int leftTallest = 0;
    for (int x = p.start; x < strokeStart; ++x)
        leftTallest = std::max(leftTallest, p.At(x));
    if (leftTallest < (hs + 4) >> 2)
        return false;
    // 3. Above and below the middle line the tallest columns stand at the stroke.
    const int low = (hs + 8) >> 4;
    for (const TShortRect part : {Rect(box.left, lines.GetLineY(0) - hs8, box.right, lines.GetLineY(2)),
                                  Rect(box.left, lines.GetLineY(2), box.right, lines.GetLineY(4) + hs8)}) {
        const TTimeProfile q = ColumnProfile(m_rle, part, buffer.subspan(half));
        // For hs = 64 and even spacing each part has 40 rows and its tallest column must have 4 to
        // 36, so a line running through the whole part is refused.
        if (q.Size() == 0 || q.max < low || q.max > low + ((hs + 1) >> 1))
            return false;
        int start = q.start;
        while (start < q.End() && q.At(start) != q.max)
            ++start;
        int end = start;
        while (end < q.End() && q.At(end) == q.max)
            ++end;
        // The peak may be displaced by half a unit, by its own width or by the stroke's width,
        // whichever is largest.
        const int allowed = std::max({(u + 1) >> 1, end - start, strokeEnd - strokeStart});
        if (std::abs(start - strokeStart) > allowed)
            return false;
    }
    return true;
}

// Runs five tests from cheap emptiness to shape and stops at the first that fails, so true means
// that all of them held.
bool CPageRecognizer::VerifyCommonTime(const TShortRect& box, const TStaveLines& lines,
                                       std::span<int16_t> buffer) {
    const int u = std::max(1, m_unit);
    const int hs = lines.GetLineY(4) - lines.GetLineY(0);
    if (hs <= 0 || box.IsEmpty())
        return false;
    const int c = (hs + 8) >> 4;
    const int hs8 = (hs + 4) >> 3;
    const int y0 = lines.GetLineY(0);
    const int y1 = lines.GetLineY(1);
    const int y2 = lines.GetLineY(2);
    const int y3 = lines.GetLineY(3);
    const int y4 = lines.GetLineY(4);
    // The arguments are rows first and then columns, which is not the order Rect takes.
    auto rows = [&](int top, int bottom, int left, int right) {
        return RowProfile(m_rle, Rect(left, top, right, bottom), buffer);
    };
    // 1. The spaces above and below the C are empty.
    TTimeProfile above = rows(y0 + c, y1 - c, box.left, box.right);
    if (above.Size() == 0 || above.mean != 0) {
        // The upper space gets a second look a quarter unit higher, one row for u = 4, in case the
        // C's top reaches into the first strip.
        const int up = (u + 2) >> 2;
        above = rows(y0 + c - up, y1 - c - up, box.left, box.right);
        if (above.Size() == 0 || above.mean != 0)
            return false;
    }
    const TTimeProfile below = rows(y3 + c, y4 - c, box.left, box.right);
    if (below.Size() == 0 || below.mean != 0)
        return false;
    // 2. Only the lines run through the outer spaces.
    for (const TShortRect band :
         {Rect(box.left, y0 + hs8, box.right, y1), Rect(box.left, y3, box.right, y4 - hs8)}) {
        const TTimeProfile p = ColumnProfile(m_rle, band, buffer);
        // Stave lines add the same ink to each column, so the tallest may exceed the mean by no
        // more than 4 pixels, whatever the stave size.
        if (p.Size() == 0 || p.max - p.mean > 4)
            return false;
    }
    // 3. The C's body between the second and the fourth line.
    const TTimeProfile body = rows(y1 + c, y3 - c, box.left, box.right);
    if (body.Size() == 0 || body.mean < c)
        return false;
    // 4. The lower arm stands out in the right half.
    const int mid = (box.left + box.right) / 2;
    const TTimeProfile arm = ColumnProfile(m_rle, Rect(mid, y2 + c, box.right, y3), buffer);
    // A level profile means just lines or nothing in this quarter; the arm has to lift some column
    // at least 2 pixels over the mean.
    if (arm.Size() == 0 || arm.max - arm.mean < 2)
        return false;
    // 5. The left half is closed from the second to the fourth line.
    for (const TShortRect half : {Rect(box.left, y1, mid, y2), Rect(box.left, y2, mid, y3)}) {
        const TTimeProfile p = RowProfile(m_rle, half, buffer);
        if (p.Size() == 0 || p.min <= 0)
            return false;
    }
    return true;
}

// The box comes by value, so the caller's copy stays as it was. Answers 0, 2, 4 or packed digits,
// judged mainly from the ink in the first columns of the box.
int CPageRecognizer::IsTimeSignatureAt(TShortRect box, std::span<int16_t> buffer, const TStave& stave) {
    const TStaveFractions f(stave);
    const int u = std::max(1, m_unit);
    if (f.h <= 0)
        return 0;
    const TStaveLines& lines = stave.FirstSection();
    const int y2 = lines.GetLineY(2);
    box.top = ClampToShort(lines.GetLineY(0) + 1);
    box.bottom = ClampToShort(lines.GetLineY(4) - 1);
    const int right = std::min<int>(box.left + f.h4 - f.h16, box.right);
    // The three bands are half a stave high and adjoin: for h = 64 they cover y2 - 48 to y2 - 16,
    // y2 - 16 to y2 + 16 and y2 + 16 to y2 + 48. Half of each outer band thus lies beyond the
    // stave.
    const int a = (f.h + 2) >> 2;
    const int c = (f.h + 1) >> 1;
    const TShortRect middle = Rect(box.left, y2 - a, right, y2 + a);
    const TShortRect upper = Rect(box.left, y2 - a - c, right, y2 + a - c);
    const TShortRect lower = Rect(box.left, y2 - a + c, right, y2 + a + c);
    auto emptyRows = [](const TTimeProfile& p) {
        return int(std::count(p.values.begin(), p.values.end(), int16_t(0)));
    };
    const size_t quarter = buffer.size() / 4;
    const TTimeProfile rm = RowProfile(m_rle, middle, buffer.first(quarter));
    const TTimeProfile ru = RowProfile(m_rle, upper, buffer.subspan(quarter, quarter));
    const TTimeProfile rl = RowProfile(m_rle, lower, buffer.subspan(2 * quarter, quarter));
    if (rm.Size() == 0 || ru.Size() == 0 || rl.Size() == 0)
        return 0;
    const int em = emptyRows(rm);
    const int nm = 2 * a - em;
    const int nu = 2 * a - emptyRows(ru);
    const int nl = 2 * a - emptyRows(rl);
    std::span<int16_t> work = buffer.subspan(3 * quarter, quarter);

    // 3. A full middle band between nearly empty outer bands: two narrow strokes are an accidental, anything
    // else ends the key.
    const int outer = f.h4 - f.h16;
    if (em <= u && nu < std::min(outer, ru.mean + ru.min) && nl < std::min(outer, rl.mean + rl.min)) {
        const TTimeProfile cm = ColumnProfile(m_rle, middle, work);
        // A stroke column must fill over nine sixteenths of the inked rows: 32 rows give k = 2 +
        // 16 = 18.
        const int k = (nm >> 4) + (nm >> 1);
        TRun first;
        int level = k;
        for (int x = cm.start; x < cm.End(); ++x) {
            if (cm.At(x) <= level)
                continue;
            first.first = x;
            first.end = x;
            while (first.end < cm.End() && cm.At(first.end) > level) {
                // Unlike FindRunAbove, this walk raises its level, so the flank of a thick stroke
                // is not counted: columns 20, 28, 20 from level 18 give a width of 2, not 3.
                level = std::max(level, ThreeQuarters(cm.At(first.end)));
                ++first.end;
            }
            break;
        }
        const TRun second = first.first >= 0 ? FindRunAbove(cm, first.end, k) : TRun{};
        // The allowed width of the first stroke follows the outer bands' lightest rows but is held
        // between one and a half and two units.
        const int limit = std::clamp((ru.min + rl.min) / 2, u + u / 2, 2 * u);
        if (first.first < 0 || first.Width() > limit || second.first < 0 || second.first <= first.first ||
            second.Width() > u + u / 2)
            return 4;
    }

    // 4. Stacked digits.
    const int lowCount = (2 * a - u + 1) >> 1;
    const int highCount = (2 * a + 2 * u + 1) >> 1;
    if (em < u && nu >= lowCount && nu <= highCount && nl >= lowCount && nl <= highCount) {
        int numerator = 0;
        int denominator = 0;
        return ReadTimeDigitPair(box, numerator, denominator, buffer, stave) ? (numerator << 8) | denominator
                                                                             : 0;
    }

    // 5. A stroke through the whole box: a cut-time sign or a barline.
    TShortRect x = Rect(box.left - f.h8r, y2 - a - f.h8r, right + f.h8r, y2 + a + f.h8r);
    m_rle.ClipShortRectToPage(x);
    const TTimeProfile cx = ColumnProfile(m_rle, x, work);
    if (cx.Size() == 0)
        return 0;
    // The comparison is strict, so h2 - 1 admits columns of exactly half the stave height.
    const TRun r1 = FindRunAbove(cx, cx.start, f.h2 - 1);
    const TRun r2 = r1.first >= 0 ? FindRunAbove(cx, r1.end + u, f.h2 - 1) : TRun{};
    if (r1.first >= 0 && r1.Width() < 2 * u && cx.max >= x.Height() - ((f.h + 16) >> 5)) {
        // Two narrow strokes of nearly equal, nearly full height are no cut-time sign yet; they
        // pass on to the next test, and other cases answer 2.
        if (r2.first < 0 || r2.Width() >= 2 * u || std::abs(r1.peak - r2.peak) >= f.h16 ||
            r1.peak <= x.Height() - f.h16 || r2.peak <= x.Height() - f.h16)
            return 2;
    }

    // 6. A wide stroke beside a narrow one around the middle line.
    int centre = 0;
    if (r1.first >= 0 && r2.first >= 0 && r2.end - r1.first > f.h4 + f.h16) {
        centre = (x.left + x.right) / 2;
    } else {
        int start = cx.start;
        while (start < cx.End() && cx.At(start) < cx.max)
            ++start;
        int end = start;
        while (end < cx.End() && cx.At(end) >= cx.max)
            ++end;
        centre = (start + end) / 2;
    }
    const int side = ((f.h + 16) >> 5) + a;
    TShortRect z = Rect(centre - side, y2 - f.h8r - f.h16, centre + side, y2 + f.h8r + f.h16);
    m_rle.ClipShortRectToPage(z);
    const TTimeProfile cz = ColumnProfile(m_rle, z, work);
    if (cz.Size() == 0)
        return 0;
    // The highest of three levels wins: a window of 24 rows with max 20 and mean 8 gives max(12,
    // 10, 14) = 14.
    const int level = std::max({(z.Height() + 1) / 2, (cz.max + 1) / 2, (cz.max + cz.mean) / 2});
    const TRun z1 = FindRunAbove(cz, cz.start, level);
    const TRun z2 = z1.first >= 0 ? FindRunAbove(cz, z1.end + u, level) : TRun{};
    // The wide part must come first, as a curve with a stroke after it. For u = 4, widths 10 and 4
    // pass; 7 and 4 differ by less than u and fail.
    if (z1.first >= 0 && z2.first >= 0 && std::abs(z1.Width() - z2.Width()) >= u && z1.Width() > u + u / 2 &&
        z2.Width() <= u + u / 2 && z2.first - z1.end >= u)
        return 2;
    return 0;
}
