/*
 * Turns stem tips and ink runs into beam data for one stem, kept in two parallel records per end:
 * the traced line in endTraces and the levels in endBeams. RefineStemEnds fills the traces and may
 * shorten stemBox; AttachBeam enters the first level of an end, and the two level searches extend
 * it, SearchMoreBeams toward the stem's middle and SearchBeamLevels toward the tip. The page image
 * is taken from endTraces[0] or from the trace being judged, so the traces must be bound to an
 * image before these methods can find anything. Index 0 is the top end and 1 the bottom end. Level
 * rows run from firstY inward by a signed step, so code that reads them must order the two rows
 * first.
 */
#include <algorithm>
#include <cstdlib>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/notes/LocBeamTrace.h"
#include "recognition/notes/LocStem.h"
#include "recognition/notes/LocStemBeamSearch.h"

// The beams at a stem's two ends: the line traced from each end, the beam levels leaving the stem on each
// side with their rows, and where the stem's ink really ends.

namespace {

// A break below the tip is taken as the stem's real end only when it lies more than this many rows (top
// end) or at least one more (bottom end) inside the stem, and less than a third of the stem down.
constexpr int kMinTopBreakRows = 3;
// Measured from stemBox.bottom, which is one past the last row, while the top distance is measured
// from the first row itself.
constexpr int kMinBottomBreakRows = 4;
// ChooseTrace: a band beyond my line blacker than this (per mille) means my line lies inside a beam.
constexpr int kBeyondBandFill = 400;
// Levels a side may hold at one end when searched toward the tip.
constexpr int kMaxLevelsPerSide = 4;
// SearchMoreBeams stops after this many further levels (four a side at most, and a band of a stem).
constexpr int kMaxMoreLevelBands = 8;

// The counts alone say whether an end has beams; firstY, step, slope and the side rows can hold
// leftovers while both counts are zero.
bool HasLevel(const TLocEndBeams& beams) {
    return beams.leftCount != 0 || beams.rightCount != 0;
}

} // namespace

// Returns how many ends have a trace, 0 to 2. stemHeight is taken before either tip moves, so both
// ends are held to a third of the original height.
int CLocStem::RefineStemEnds(CLocStaveParams& params, bool compare) {
    const CRleImage* image = endTraces[0].GetImage();
    const int stemHeight = stemBox.Height();
    if (stemBox.IsEmpty() || !image || BeamStaveMeasures(params).spacing <= 0)
        return 0;
    const int top = std::max<int>(stemBox.top, 0);
    const int bottom = std::min<int>(stemBox.bottom, image->GetHeight()) - 1; // the stem's last row

    // Top end: traces from the tip, else from a break a little below it (the tip then moves there).
    if (!TraceEnd(0, top, params)) {
        // Ink at the tip that is cut off from the stem can spoil the trace. With top 100, height
        // 60, ink to row 101, white rows 102 to 105 and ink again from 106, last is 105 and m is
        // 5, which is above 3 and below 20. The tip moves to 105 only if a trace from there also
        // succeeds.
        int first = -1, last = -1;
        if (FindStemBreak(1, stemBox.top, stemBox.bottom, stemBox.left, stemBox.right, first, last)) {
            const int m = last - stemBox.top;
            if (m > kMinTopBreakRows && m < stemHeight / 3 && TraceEnd(0, last, params))
                stemBox.top = ClampToShort(last);
        }
    }
    // Bottom end: the same upward.
    if (!TraceEnd(1, bottom, params)) {
        // The walk goes from the bottom up to the top as it now stands, possibly already moved by
        // the step above.
        int first = -1, last = -1;
        if (FindStemBreak(1, stemBox.bottom, stemBox.top, stemBox.left, stemBox.right, first, last)) {
            const int w = stemBox.bottom - last;
            if (w >= kMinBottomBreakRows && w < stemHeight / 3 && TraceEnd(1, last, params))
                stemBox.bottom = ClampToShort(last);
        }
    }
    for (TLocBeamTrace& trace : endTraces)
        if (trace.present)
            trace.Normalize();

    // The slope search replaces or confirms traces. When just one end was traced, the other stays
    // without one even if the search found a line there; a missing end is filled only when both
    // were missing.
    if (compare) {
        TLocBeamTrace searched[2];
        searched[0].Init(hub);
        searched[1].Init(hub);
        CLocStemBeamSearch(*this, hub, params).FindEndBeams(searched[0], searched[1]);
        const bool neither = !endTraces[0].present && !endTraces[1].present;
        for (int end = 0; end < 2; ++end)
            if (neither || endTraces[size_t(end)].present)
                endTraces[size_t(end)] = ChooseTrace(endTraces[size_t(end)], searched[end], end, params);
    }
    return (endTraces[0].present ? 1 : 0) + (endTraces[1].present ? 1 : 0);
}

// Traces outwards from both edges of the stem and joins the results into the end's trace. Each
// side may go one mean head width beyond the stem, clipped to the page, and its target row lies
// three quarters of the stem height inward from y. One side found is enough to go on to the join.
bool CLocStem::TraceEnd(int end, int y, CLocStaveParams& params) {
    const CRleImage* image = endTraces[0].GetImage();
    if (!image)
        return false;
    const int headWidth = params.GetFirstHeadMean();
    const int leftLimit = std::max(stemBox.left - headWidth, 0);
    const int rightLimit = std::min(stemBox.right + headWidth, image->GetWidth());
    const int reach = stemBox.Height() * 3 / 4;
    const int yTarget = end == 0 ? y + reach : y - reach;

    TLocBeamTrace right, left;
    right.Init(hub);
    left.Init(hub);
    const bool rightFound = right.TraceFrom(stemBox.right, y, rightLimit, yTarget, params);
    const bool leftFound = left.TraceFrom(stemBox.left, y, leftLimit, yTarget, params);
    TLocBeamTrace& trace = endTraces[size_t(end)];
    trace.Init(hub);
    if (!rightFound && !leftFound)
        return false;
    return trace.JoinSides(left, right);
}

// The tests run in order and the first that decides wins: a missing line loses, lines whose ends
// agree within a stem width keep mine, and a line longer by at least one spacing takes over. Only
// then is the ink beyond mine measured.
TLocBeamTrace CLocStem::ChooseTrace(const TLocBeamTrace& mine, const TLocBeamTrace& other, int end,
                                    const CLocStaveParams& params) const {
    if (!mine.present)
        return other.present ? other : mine;
    if (!other.present)
        return mine;
    const int stemWidth = stemBox.Width();
    if (std::abs(mine.x0 - other.x0) <= stemWidth && std::abs(mine.x1 - other.x1) <= stemWidth)
        return mine;
    if ((other.x1 - other.x0) - (mine.x1 - mine.x0) >= BeamStaveMeasures(params).spacing)
        return other;
    // The band one thickness beyond mine, away from the stem's middle.
    const CRleImage* image = mine.GetImage();
    // The sign of the thickness is dropped here because t serves as a band height and as a
    // divisor.
    const int t = std::abs(mine.thickness);
    const int columns = mine.x1 - mine.x0 + 1;
    if (!image || t <= 0 || columns <= 0)
        return mine;
    // The start is clipped to the page but the area below still uses the full column count, so
    // columns left of the page count as white. With 50 columns and t 10 the area is 500: 201 black
    // pixels give 402 and choose other, 200 give exactly 400 and keep mine.
    const int startX = std::max(mine.x0, 0);
    const int startY = mine.GetY(startX) + (end == 0 ? -t : t);
    const TLineBlack band = ColumnBlackAlongLine(*image, startX, startY, mine.x1 + 1 - startX, t, mine.slope);
    if (band.columns > 0 && int64_t(band.total) * 1000 / (int64_t(columns) * t) > kBeyondBandFill)
        return other;
    return mine;
}

// Walks from yFrom toward yTo, both excluded, and reports the first gap of at least two rows that
// has ink before and after it. first and last are in walking order, so last is the gap row
// farthest from yFrom; both stay -1 when nothing is found. Mode 0 adds a second, looser pass if
// the strict one fails.
bool CLocStem::FindStemBreak(int mode, int yFrom, int yTo, int x0, int x1, int& first, int& last) const {
    first = last = -1;
    const CRleImage* image = endTraces[0].GetImage();
    if (!image || std::abs(yFrom - yTo) <= 1)
        return false;
    const int step = yTo > yFrom ? 1 : -1;
    const int centre = (x0 + x1 + 1) / 2;
    const int passes = mode == 0 ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
        bool seenPresent = false;
        int streak = 0, streakFirst = -1, streakLast = -1;
        for (int y = yFrom + step; y != yTo; y += step) {
            const TImageRun run = RowRunAt(*image, x0, y);
            bool absent = false;
            // The strict pass wants white across the whole width. The second judges by the centre
            // column: a black run from x0 that stops short of it counts as absent, as does a white
            // run that passes it.
            if (pass == 1)
                absent = !run.black && run.start <= x0 && run.end >= x1; // a gap covering x0 .. x1
            else
                absent = run.black ? run.end < centre : run.end > centre;
            if (absent) {
                if (streak++ == 0)
                    streakFirst = y;
                streakLast = y;
                continue;
            }
            // White rows before the first ink are no break, and a single white row is ignored as
            // noise in the stem. A gap that runs on to yTo is not reported, since no ink closes
            // it.
            if (streak >= 2 && seenPresent) {
                first = streakFirst;
                last = streakLast;
                return true;
            }
            streak = 0;
            seenPresent = true;
        }
    }
    return false;
}

// Counts the columns from x in the given direction over which a beam of this thickness and slope
// goes on. direction must be -1 or 1, as it is the only thing that moves x. The walk stops at the
// page's outermost columns without testing them.
int CLocStem::MeasureBeamRun(int x, int y, int thickness, double slope, int direction) const {
    const CRleImage* image = endTraces[0].GetImage();
    if (!image)
        return 0;
    // Three quarters of the thickness, rounded: a thickness of 10 needs a black run of 8 rows.
    const int needed = (3 * thickness + 2) / 4;
    const int start = x;
    while (x > 0 && x < image->GetWidth() - 1) {
        // The row is worked out from the start column each time, so rounding errors do not add up
        // along the beam.
        const int row = y + RoundedProduct((x - start) * slope);
        const TImageRun run = ColumnRunAt(*image, x, row);
        if (!run.black || run.end - run.start < needed)
            break;
        x += direction;
    }
    return std::abs(x - start);
}

// Adds levels inward from a first one, so it does nothing unless each side has at most one level
// and at least one side has one. The sides are followed separately, and one that misses a band is
// not tried again.
void CLocStem::SearchMoreBeams(int end, const CLocStaveParams& params) {
    TLocEndBeams& beams = endBeams[size_t(end == 0 ? 0 : 1)];
    const bool oneLevel = beams.leftCount >= 0 && beams.leftCount <= 1 && beams.rightCount >= 0 &&
                          beams.rightCount <= 1 && HasLevel(beams);
    const CRleImage* image = endTraces[0].GetImage();
    const TBeamStaveMeasures m = BeamStaveMeasures(params);
    if (!oneLevel || !image || beams.step == 0 || m.spacing <= 0 || stemBox.IsEmpty())
        return;
    const int step = beams.step;
    const int h = m.height;
    const int d = m.spacing;

    // The tip: the last row near it where the whole stem width is white.
    const int half = (h + 4) / 8;
    const int tip = end == 0 ? stemBox.top : stemBox.bottom - 1;
    const int inward = end == 0 ? 1 : -1;
    const int centre = (stemBox.left + stemBox.right) / 2;
    for (int i = 0; i < half; ++i) {
        const int y = tip + i * inward;
        const TImageRun run = RowRunAt(*image, centre, y);
        if (!run.black && run.start <= stemBox.left && run.end >= stemBox.right)
            beams.firstY = y;
    }

    // The probe reaches a sixth of the height, rounded, but at most one spacing, plus 2 columns
    // beyond the stem: height 40 and spacing 10 give 7 + 2 = 9.
    const int q = std::min((h + 3) / 6, d) + 2;
    const int xEnd[2] = {std::max(0, stemBox.left - q), std::min(image->GetWidth() - 1, stemBox.right + q)};
    const int xEdge[2] = {stemBox.left, stemBox.right - 1};
    int* count[2] = {&beams.leftCount, &beams.rightCount};
    int* sideY[2] = {&beams.leftY, &beams.rightY};
    bool active[2] = {beams.leftCount > 0, beams.rightCount > 0};
    const int headWidth = params.GetFirstHeadMean();
    // The far edge of a band must stay more than one spacing away from the stem's other end.
    auto inside = [&](int far) { return end == 0 ? far < stemBox.bottom - d : far > stemBox.top + d; };

    int bandFrom = beams.firstY + step;
    int bandTo = beams.firstY + 2 * step;
    for (int round = 0; round < kMaxMoreLevelBands && inside(bandTo); ++round) {
        int farSum = 0, continuing = 0;
        for (int side = 0; side < 2; ++side) {
            if (!active[side])
                continue;
            int mRow = bandFrom, toRow = bandTo, oRow = 0;
            bool taken = false;
            if (ProbeStackedBeam(*image, mRow, toRow, oRow, xEdge[side], xEnd[side], beams.slope) &&
                inside(oRow)) {
                // k is the row where the next level should start. After one level the gap is
                // assumed to be half a step; later it is the mean of the gaps so far. With step
                // 10, firstY 100, two levels and the side's row at 125, the gap is 125 - 20 - 100
                // = 5 and k is 130.
                const int c = *count[side];
                const int k = c < 2 ? *sideY[side] + (step + 1) / 2
                                    : *sideY[side] + (*sideY[side] - c * step - beams.firstY) / (c - 1);
                // A band is taken when its rows fit (for step 10, a start within 6 rows of k and a
                // far edge less than 8 from k + step), or failing that when its ink runs on for
                // one and a half head widths from the stem.
                const int as = std::abs(step);
                taken = (std::abs(k - mRow) <= (3 * as + 3) / 5 &&
                         std::abs(step + k - oRow) < (4 * as + 3) / 5) ||
                        MeasureBeamRun(xEdge[side], mRow + (step + 1) / 2, as, beams.slope,
                                       side == 0 ? -1 : 1) >= (3 * headWidth + 1) / 2;
            }
            if (!taken) {
                active[side] = false;
                continue;
            }
            ++*count[side];
            *sideY[side] = oRow;
            farSum += oRow;
            ++continuing;
        }
        if (continuing == 0)
            break;
        // Both sides share the next band, which starts two rows past the mean far edge of the
        // sides that went on.
        bandFrom = farSum / continuing + (step > 0 ? 2 : -2);
        bandTo = bandFrom + step;
    }
}

// Looks for levels that lie outside the first known one, so firstY moves toward the tip while
// leftY and rightY, the inner rows, stay. A hit on either side raises the count of both sides that
// already have levels. stemBox is left alone, so firstY can end up outside it.
void CLocStem::SearchBeamLevels(int end, const CLocStaveParams& params) {
    TLocEndBeams& beams = endBeams[size_t(end == 0 ? 0 : 1)];
    const CRleImage* image = endTraces[0].GetImage();
    const TBeamStaveMeasures m = BeamStaveMeasures(params);
    if (!HasLevel(beams) || !image || beams.step == 0 || m.spacing <= 0 || stemBox.IsEmpty())
        return;
    const int step = beams.step;
    const int q = std::min((m.height + 5) / 6, m.spacing) + 2;
    const int centre = (stemBox.left + stemBox.right) / 2;
    const int xEnd[2] = {std::max(0, stemBox.left - q), std::min(image->GetWidth() - 1, stemBox.right + q)};
    for (int round = 0; round < 2 * kMaxLevelsPerSide; ++round) {
        int newStart = 0, newOuter = 0;
        bool found = false;
        for (int side = 1; side >= 0; --side) { // the left result wins: it is asked last
            // Searched from the first level's edge one step toward the tip.
            int from = beams.firstY, to = beams.firstY - step, out = 0;
            if (ProbeStackedBeam(*image, from, to, out, centre, xEnd[side], beams.slope)) {
                newStart = from;
                newOuter = out;
                found = true;
            }
        }
        if (!found)
            break;
        // From two levels on, the new start must fit the mean gap. With step 10, firstY 100, leftY
        // 125 and two levels the gap is 5 and the expected row 95; a start more than 8 rows from
        // it ends the search.
        if (beams.leftCount >= 2) {
            const int expected =
                beams.firstY - (beams.leftY - beams.leftCount * step - beams.firstY) / (beams.leftCount - 1);
            if (std::abs(newStart - expected) > (3 * std::abs(step) + 2) / 4)
                break;
        }
        if (beams.leftCount > 0)
            ++beams.leftCount;
        if (beams.rightCount > 0)
            ++beams.rightCount;
        beams.firstY = newOuter;
        if (beams.leftCount >= kMaxLevelsPerSide || beams.rightCount >= kMaxLevelsPerSide)
            break;
    }
}

// Enters a beam with top row y, thickness b and columns x0 to x1 as the first level of an end. An
// end that already has levels is refused, which also means both counts are zero when they are set
// below.
bool CLocStem::AttachBeam(int y, int x0, int x1, int b, double slope, int end) {
    TLocEndBeams& beams = endBeams[size_t(end == 0 ? 0 : 1)];
    if (HasLevel(beams))
        return false;
    const int tip = end == 0 ? stemBox.top : stemBox.bottom;
    beams.firstY = end == 0 ? y : y + b;
    // The outer edge and the old tip are averaged when they are close: for b 10 within 7 rows, so
    // tip 100 and edge 106 give 103. This needs the tip as it was, so stemBox may change only
    // afterwards.
    if (std::abs(tip - beams.firstY) <= (2 * b + 2) / 3)
        beams.firstY = (tip + beams.firstY) / 2;
    beams.step = end == 0 ? b : -b;
    beams.slope = slope;
    beams.leftY = beams.rightY = beams.firstY + beams.step;
    // A side has the beam only if it extends one and a half thicknesses past the stem, 15 columns
    // for b 10. If neither side does, the stem's tip stays unmoved.
    const int reach = (3 * b + 1) / 2;
    if (x0 <= stemBox.left - reach)
        beams.leftCount = 1;
    if (x1 >= stemBox.right + reach)
        beams.rightCount = 1;
    if (!HasLevel(beams))
        return false;
    // The tip goes to the beam's own outer edge, not to the averaged firstY, and is kept on the
    // page.
    const CRleImage* image = endTraces[0].GetImage();
    if (end == 0)
        stemBox.top = ClampToShort(std::max(0, y));
    else
        stemBox.bottom = ClampToShort(image ? std::min(image->GetHeight(), y + b) : y + b);
    return true;
}

// Gives the rows over all levels of one side, gaps included. The outputs are untouched when the
// side has no level.
bool CLocStem::GetBeamSpan(int end, int side, int& x, int& y0, int& y1) const {
    const TLocEndBeams& beams = endBeams[size_t(end == 0 ? 0 : 1)];
    if ((side == 1 ? beams.rightCount : beams.leftCount) < 1)
        return false;
    const int last = side == 1 ? beams.rightY : beams.leftY;
    x = side == 1 ? stemBox.right : stemBox.left;
    const int low = std::min(beams.firstY, last), high = std::max(beams.firstY, last);
    y0 = low;
    y1 = high;
    return true;
}

// Level 0 is the one nearest the tip. Rows are counted in whole steps without the gaps between
// levels: at a bottom end with firstY 200 and step -10, level 1 is 180 to 190.
bool CLocStem::GetBeamLevelSpan(int end, int side, int& x, int& y0, int& y1, int level) const {
    const TLocEndBeams& beams = endBeams[size_t(end == 0 ? 0 : 1)];
    if (level < 0 || level >= (side == 1 ? beams.rightCount : beams.leftCount))
        return false;
    x = side == 1 ? stemBox.right : stemBox.left;
    const int a = beams.firstY + level * beams.step;
    const int b = a + beams.step;
    y0 = std::min(a, b);
    y1 = std::max(a, b);
    return true;
}

// sides 0 takes the left rows, 1 the right rows and any other value both. The rows are cut to the
// stem, and the box is empty when nothing remains.
TBox CLocStem::GetEndBeamBox(int end, int sides) const {
    const TLocEndBeams& beams = endBeams[size_t(end == 0 ? 0 : 1)];
    if (!HasLevel(beams))
        return TBox{};
    int low = beams.firstY, high = beams.firstY;
    if (sides != 1)
        low = std::min(low, beams.leftY), high = std::max(high, beams.leftY);
    if (sides != 0)
        low = std::min(low, beams.rightY), high = std::max(high, beams.rightY);
    low = std::max<int>(low, stemBox.top);
    high = std::min<int>(high, stemBox.bottom);
    if (low >= high)
        return TBox{};
    return TBox{stemBox.left, low, stemBox.Width(), high - low};
}

void CLocStem::ReestimateBeamCount(const CLocStaveParams& params, int end) {
    TLocBeamTrace& trace = endTraces[size_t(end == 0 ? 0 : 1)];
    if (trace.present && trace.beamCount > 1)
        trace.AdjustBeamCount(params);
}

// Zeroing the counts is enough to drop the levels, and it lets AttachBeam accept a new beam at
// this end.
void CLocStem::ClearEndBeams(int end) {
    TLocEndBeams& beams = endBeams[size_t(end == 0 ? 0 : 1)];
    if (HasLevel(beams))
        beams.leftCount = beams.rightCount = 0;
}
