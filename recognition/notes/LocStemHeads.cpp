// The note heads of a stem: head tries along the stem at every staff position on both sides, the head test
// at each, the extra and staff-position heads, the filter that keeps one consistent set, and then the
// chord's accidentals, dots and flag.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocHeadCandidates.h"
#include "recognition/notes/LocHeadRows.h"
#include "recognition/notes/LocStaffHeadSearch.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Line rows.
constexpr int kMinLineBox = 4;        // pixels: a scan box narrower or lower than this finds no line
constexpr int kLedgerAboveCode = 133; // + line count: the code of the first ledger line above the stave
constexpr int kTopLineCode = 131;     // + line count: the code of the top line
// Head tries.
constexpr int kThinStemShift = 3;      // pixels: a failed try of a thin-stem page is tried again this far out
constexpr int kMaxTryPositions = 100;  // the head-candidate search takes at most 100 positions
// Scores closer than this count as equal in FilterHeads, where head kind and then position decide.
constexpr double kScoreMargin = 0.001; // a head scoring higher by at least this beats another
// Extra heads and the solid-head net.
constexpr int kExtraOnHeadPermil = 599; // an extra head covering a found head by more than this goes
constexpr int kSolidHeadClass = 170;    // the solid-head net's class of a solid head
constexpr int kOutlineHeadClass = 169;  // ... and of an outline head

TBox BoxOfRect(const TShortRect& rect) {
    return TBox{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// An empty rectangle has area 0 rather than a product of negative sides, and the 64-bit result
// leaves room for the factor 1000 in RemoveExtraHeadsOnHeads.
int64_t Area(const TShortRect& rect) {
    return rect.IsEmpty() ? 0 : int64_t(rect.Width()) * rect.Height();
}

int64_t OverlapArea(const TShortRect& a, const TShortRect& b) {
    TShortRect common;
    return TShortRect::Intersect(common, a, b) ? Area(common) : 0;
}

// The rows of one line search: the line's y with its code, before they are ordered top first.
struct TFoundRow {
    int y = 0;
    int code = 0;
};

// Per-row black counts and their peaks over the scan range of FindLineRows.
class CLineProfile {
public:
    // Takes an inclusive bottom row. Rows that clipping to the page cuts away keep a count of 0,
    // so index r - top stays valid for the whole requested range.
    CLineProfile(const CRleImage& image, int left, int right, int top, int bottom) : m_top(top) {
        const int rows = std::max(0, bottom - top + 1);
        m_counts.assign(size_t(rows), 0);
        m_peaks.assign(size_t(rows), 0);
        m_runs.assign(size_t(rows), 0);
        TShortRect band;
        band.Set(left, top, right, bottom + 1);
        image.ClipShortRectToPage(band);
        if (band.IsEmpty())
            return;
        // The projection is indexed from the clipped band's top, which can lie below the requested
        // top, hence the two different offsets in the copy below.
        std::vector<int16_t> buffer(size_t(band.Height()) + 1);
        int min = 0, max = 0, mean = 0;
        image.GetRowProjection(band, min, max, mean, buffer);
        for (int r = band.top; r < band.bottom; ++r)
            m_counts[size_t(r - top)] = buffer[size_t(r - band.top)];
    }

    // Dense runs (count above half the width) give their rows the run's length, closed runs only; peaks
    // keep the local maxima (a plateau at its middle), the first row dropped and the last row kept.
    void FindPeaks(int width) {
        const int rows = int(m_counts.size());
        for (int r = 0; r < rows;) {
            // A row is dense only above half the width: at width 40, 20 black pixels are not
            // enough and 21 are.
            if (m_counts[size_t(r)] <= width / 2) {
                ++r;
                continue;
            }
            const int start = r;
            while (r < rows && m_counts[size_t(r)] > width / 2)
                ++r;
            // A run still open at the last row was cut off by the scan range, so its length is
            // unknown. Its rows keep 0, which StrongestPeak reads as thin.
            if (r < rows)
                for (int k = start; k < r; ++k)
                    m_runs[size_t(k)] = r - start;
        }
        // Starts at row 1 because each plateau is compared with the row before it.
        for (int r = 1; r < rows;) {
            const int value = m_counts[size_t(r)];
            int end = r;
            while (end + 1 < rows && m_counts[size_t(end + 1)] == value)
                ++end;
            const bool aboveLeft = value > m_counts[size_t(r - 1)];
            const bool aboveRight = end + 1 >= rows || value > m_counts[size_t(end + 1)];
            // A plateau that reaches the last row counts as higher than what follows. The middle
            // rounds down from one past the end: rows 4 to 6 mark row 5, and a single row marks
            // itself.
            if (aboveLeft && aboveRight && value > 0)
                m_peaks[size_t((r + end + 1) / 2)] = value;
            r = end + 1;
        }
        // The last row keeps its count even when it is no local maximum, as a line may be cut by
        // the edge of the range.
        if (rows > 1)
            m_peaks[size_t(rows - 1)] = m_counts[size_t(rows - 1)];
    }

    // The strongest accepted peak in rows from..to (the first of equal ones); -1 when none.
    int StrongestPeak(int from, int to, int width, int thinRun) const {
        // A peak needs about five sixths of the width, or about two thirds when it sits in a thin
        // run. At width 40 the need is 33 and the bonus 7, so a thin peak passes from 26 pixels
        // on.
        int best = -1;
        int bestValue = 0;
        const int need = (5 * width + 3) / 6;
        const int bonus = (width + 3) / 6;
        for (int y = std::max(from, m_top); y <= to && y - m_top < int(m_peaks.size()); ++y) {
            const size_t i = size_t(y - m_top);
            const int value = m_peaks[i];
            if (value <= 0)
                continue;
            const int extra = m_runs[i] < thinRun ? bonus : 0;
            // The bonus only helps a peak to be admitted. Peaks are ranked by their plain counts,
            // and the strict comparison keeps the upper of two equal ones.
            if (value + extra >= need && (best < 0 || value > bestValue)) {
                best = y;
                bestValue = value;
            }
        }
        return best;
    }

private:
    int m_top;
    std::vector<int> m_counts;
    std::vector<int> m_peaks;
    std::vector<int> m_runs;
};

} // namespace

// ---- Line rows and sizes

int LineSpacingOf(const TStaveLines& lines, int fallback) {
    // Averages the spacing over all the lines. The added 2 rounds to nearest for five lines: a
    // span of 81 gives 20 and one of 82 gives 21. Fewer than two lines have no spacing, so the
    // fallback is returned.
    const int n = std::clamp<int>(lines.lineCount, 0, TStaveLines::kMaxLines);
    if (n < 2)
        return fallback;
    return (lines.y[size_t(n - 1)] - lines.y[0] + 2) / (n - 1);
}

// Finds the stave and ledger lines crossing box and returns how many lie outside the beam's rows.
// That number can differ from rows.count, which holds the lines inside box, beam rows included.
// Ledger lines are followed outwards from the stave one at a time, each search starting from the
// line found before it.
int FindLineRows(const TShortRect& box, const TStaveLines& lines, TLocLineRows& rows,
                 const TShortRect& beamBox, const CLocStaveParams& params, const CRleImage& image) {
    rows.count = 0;
    rows.topPosition = -1;
    // The row box starts inverted and stays so unless a line outside the beam is found.
    rows.rowBox.Set(box.left, box.bottom, box.right, box.top);
    const TStave* stave = params.GetStave();
    const int n = std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines);
    const int d = LineSpacingOf(lines, stave != nullptr ? stave->spacing : 0);
    if (box.Width() < kMinLineBox || box.Height() < kMinLineBox || d < 1)
        return 0;
    const int first = lines.y[0];
    const int last = lines.y[size_t(n - 1)];
    // The scan range is stretched to touch the stave when box lies wholly above or below it, so
    // that the ledger lines between can be followed. With lines from 100 to 180, spacing 20 and a
    // box from 230 to 300, it starts at row 185.
    const int e = std::min<int>(box.top, last + d / 4);
    const int f = std::max<int>(box.bottom, first - d / 4);
    const int width = box.Width();
    CLineProfile profile(image, box.left, box.right, e, f);
    profile.FindPeaks(width);
    const int thickness = stave != nullptr ? stave->lineBandLevel : 0;
    // Runs shorter than this earn the bonus in StrongestPeak. A level of 10 gives 5, so runs of up
    // to 4 rows qualify.
    const int thinRun = (2 * thickness + 6) / 5;

    std::vector<TFoundRow> stored;
    int counted = 0;
    int rowTop = box.bottom, rowBottom = box.top;
    // FindHeadTries passes an inverted rectangle when the stem has no beam, and that must not hide
    // any line.
    const bool hasBeam = beamBox.top < beamBox.bottom;
    // A line under the beam is still stored, because the walk over positions needs every row, but
    // it neither counts nor widens the row box. A line outside box is counted but not stored.
    auto take = [&](int y, int code) {
        if (!hasBeam || y < beamBox.top || y >= beamBox.bottom) {
            ++counted;
            rowTop = std::min(rowTop, y);
            rowBottom = std::max(rowBottom, y + 1);
        }
        if (y >= box.top && y < box.bottom)
            stored.push_back(TFoundRow{y, code});
    };

    // Ledger lines above, each looked for between a third and three quarters of a spacing beyond the last.
    int code = n + kLedgerAboveCode;
    int previous = first;
    for (int expected = first - d; expected >= e; expected -= d, code += 2) {
        // With spacing 20 and the last line at row 100, the window runs from row 73 to row 86.
        // Measuring from the line just found, not from the expected row, lets the search follow
        // uneven ledger spacing.
        const int from = std::min(f - 1, std::max(e, previous - (4 * d / 3 + 1)));
        const int to = std::min(f - 1, std::max(e, previous - ((3 * d + 2) / 4 - 1)));
        if (from > to)
            break;
        const int peak = profile.StrongestPeak(from, to, width, thinRun);
        // Ledger lines run on from the stave without a gap, and the rows are read one position apart: a
        // bar found beyond a missing ledger line (a beam between the staves) is no ledger line.
        if (peak < 0)
            break;
        take(peak, code);
        previous = peak;
    }
    // The stave lines.
    for (int i = 0; i < n; ++i) {
        // The stave's own lines are taken from the interpolated rows without asking the profile,
        // so ink missing at this place does not lose them.
        const int y = lines.y[size_t(i)];
        if (y >= box.top && y <= std::min(box.bottom - 1, last + 2))
            take(y, kTopLineCode + n - 2 * i);
    }
    // Ledger lines below.
    code = kTopLineCode - n;
    previous = last;
    for (int expected = last + d; expected <= f; expected += d, code -= 2) {
        // Mirrors the window above the stave: from a line at row 180 with spacing 20 it covers
        // rows 194 to 207. Only the far end is clamped to the range, so the window can be empty.
        const int from = previous + (3 * d + 2) / 4 - 1;
        const int to = std::min(f - 1, previous + 4 * d / 3 + 1);
        if (from > to)
            break;
        const int peak = profile.StrongestPeak(from, to, width, thinRun);
        if (peak < 0)
            break; // no ledger line beyond a missing one, as above
        take(peak, code);
        previous = peak;
    }

    // Ledger lines above were stored from the stave upwards. Sorting puts the top row first, as
    // the walk in FindHeadTries expects.
    std::sort(stored.begin(), stored.end(), [](const TFoundRow& a, const TFoundRow& b) { return a.y < b.y; });
    for (const TFoundRow& row : stored) {
        // When the list is full, the lowest lines are the ones left out.
        if (rows.count >= TLocLineRows::kCapacity)
            break;
        // Only the top row's code is kept. The stored lines have no gap between them, so row k has
        // the code topPosition - 2 * k.
        if (rows.count == 0)
            rows.topPosition = row.code;
        rows.y[size_t(rows.count++)] = row.y;
    }
    if (counted > 0)
        rows.rowBox.Set(box.left, rowTop, box.right, rowBottom);
    return counted;
}

void GetHeadSizes(const CLocStaveParams& params, const TStaveLines& lines, std::array<int, 2>& out) {
    const TStave* stave = params.GetStave();
    const int d = LineSpacingOf(lines, stave != nullptr ? stave->spacing : 0);
    // Gives the try width, an eighth above the learnt mean of the solid heads (24 gives 27), and
    // then the try height, two pixels under the line spacing.
    out[0] = params.GetFirstHeadMean() * 9 / 8;
    out[1] = d - 2;
}

// Picks the real solid head whose reach from the stem is closest to the stave's mean and returns
// its box, stretched to take in the stem. The result is empty when the stave is unknown or has no
// solid head yet.
TShortRect FindTypicalSolidHead(const CLocStaveParams& params, const CLocPageHub* hub) {
    CLocStave* stave = hub != nullptr ? hub->FindStaveByParams(&params) : nullptr;
    if (stave == nullptr)
        return TShortRect{};
    struct TExtent {
        const CLocNote* head;
        const CLocStem* stem;
        int extent;
    };
    std::vector<TExtent> extents;
    int64_t sum = 0;
    for (int m = 0; m < stave->GetStemCount(); ++m) {
        const CLocStem& stem = stave->GetStem(m);
        // Centres are compared as left plus right, twice their value, so that halving cannot make
        // two different centres equal.
        const int stemCentre2 = stem.stemBox.left + stem.stemBox.right;
        for (int k = 0; k < std::min(stem.noteCount, CLocStem::kMaxNotes); ++k) {
            const CLocNote& head = stem.notes[size_t(k)];
            if (head.solid == 0)
                continue;
            const int headCentre2 = head.headBox.left + head.headBox.right;
            int extent = head.headBox.Width();
            // The reach is measured from the far edge of the stem. For a stem from column 50 to 53
            // and a head from 30 to 51 on its left it is 53 - 30 = 23, not the head's own width of
            // 21.
            if (headCentre2 < stemCentre2)
                extent = stem.stemBox.right - head.headBox.left;
            else if (headCentre2 > stemCentre2)
                extent = head.headBox.right - stem.stemBox.left;
            extents.push_back(TExtent{&head, &stem, extent});
            sum += extent;
        }
    }
    if (extents.empty())
        return TShortRect{};
    const int64_t mean = sum / int64_t(extents.size());
    const TExtent* best = &extents.front();
    // The strict comparison keeps the first of several heads equally close to the mean.
    for (const TExtent& e : extents)
        if (std::llabs(e.extent - mean) < std::llabs(best->extent - mean))
            best = &e;
    const bool left = best->head->headBox.left + best->head->headBox.right <
                      best->stem->stemBox.left + best->stem->stemBox.right;
    const int x = left ? best->head->headBox.left : best->stem->stemBox.left;
    TShortRect result;
    result.Set(x, best->head->headBox.top, x + best->extent, best->head->headBox.bottom);
    return result;
}

// ---- The stage's entry points

int CLocStem::Localise(CLocStaveParams& params) {
    // The first pass lets heads be checked with the net, searches dots and ledger heads, and
    // learns head widths. The beam pass skips all of these.
    beamPass = 0;
    return LocaliseHeads(params);
}

// Searches the heads afresh, but on the same tries: FindHeadTries does not rebuild a list that has
// entries.
int CLocStem::RelocaliseForBeam(CLocStaveParams& params) {
    beamPass = 1;
    return LocaliseHeads(params);
}

// Fills the try list and the extra heads that FindHeads consumes, so extra heads take part only if
// this has run before. The beams come first because they limit the rows tried, and the tries come
// before the candidates because they supply the positions.
void CLocStem::PrepareHeads(CLocStaveParams& params) {
    SearchMoreBeams(0, params);
    SearchMoreBeams(1, params);
    FindHeadTries(params);
    // The candidate search looks beside the stem at the tries' positions; what it finds is kept as the
    // stem's extra heads, which the head search takes after its own tries.
    CLocHeadCandidates candidates(stemBox, hub, params);
    std::array<int, kMaxTryPositions> positions{};
    std::array<int, kMaxTryPositions> centreYs{};
    const int count = CollectTryPositions(positions, centreYs);
    for (int i = 0; i < count; ++i)
        candidates.AddPosition(positions[size_t(i)], centreYs[size_t(i)]);
    candidates.Run();
    std::vector<CLocNote> found;
    found.reserve(size_t(candidates.GetCandidateCount()));
    for (int i = 0; i < candidates.GetCandidateCount(); ++i)
        found.push_back(candidates.GetCandidate(i));
    CollectExtraHeads(found);
}

int CLocStem::LocaliseHeads(CLocStaveParams& params) {
    if (stemBox.IsEmpty())
        throw CLocExc_BadRect(stemBox.left, stemBox.top, stemBox.right, stemBox.bottom);
    // Cleared first, so that every early return leaves the stem unaccepted. It is set again only
    // at the very end.
    accepted = 0;
    SearchMoreBeams(0, params);
    SearchMoreBeams(1, params);
    if (FindHeads(params) == 0)
        return 0;
    // Accidentals are searched in both passes, dots only in the first.
    FindAccidentals(params, 0);
    if (beamPass == 0) {
        FindDots(params);
        FindLooseDots(params);
    }
    if (noteCount == 0)
        return 0;
    // The direction must be current here: the wrong-end test and the choice of the flag's end both
    // read it.
    UpdateDirection();
    // A stem whose heads hang at the end where its tip should be is rejected, and its head counts
    // go back to zero together with the notes.
    if (HeadsAtWrongEnd()) {
        noteCount = 0;
        leftHeads = 0;
        rightHeads = 0;
        return 0;
    }

    const bool beamed = endBeams[0].leftCount > 0 || endBeams[0].rightCount > 0 ||
                        endBeams[1].leftCount > 0 || endBeams[1].rightCount > 0;
    CPageRecognizer* recognizer = hub != nullptr ? hub->GetOwner() : nullptr;
    // Flags are counted only for a stem with a solid head and no beam at either end.
    if (solid == 1 && !beamed && recognizer != nullptr) {
        flagBox = TShortRect{};
        const bool up = down == 0;
        flags = hub->IsHymnalFonts() ? recognizer->CountFlagBands(stemBox, up, flagBox, params)
                                     : recognizer->CountFlags(stemBox, up, flagBox, params);
        // The flag's box is stretched to the stem's tip, the top of an upward stem or the bottom
        // of a downward one. The dot clearing below then works on this larger box.
        if (flags > 0) {
            flagMarker = 1;
            if (up)
                flagBox.top = stemBox.top;
            else
                flagBox.bottom = stemBox.bottom;
            // The curled end of a stem-up sixteenth's or thirty-second's flag comes down level with the head
            // and reads as a dot; a dot inside the flag's box is that end (real dots sit right of the flag).
            ClearDotsWithin(flagBox);
        }
    }
    UpdateBox(true);
    accepted = 1;
    return 1;
}

// An upward stem from row 100 to 170 with heads from 95 to 115 gives above = -5 and below = 55, so
// its heads are at the wrong end. Heads that cover both ends, or neither, are not rejected.
bool CLocStem::HeadsAtWrongEnd() const {
    const int above = headsBox.top - stemBox.top;
    const int below = stemBox.bottom - headsBox.bottom;
    return down == 0 ? (above <= 0 && below > 0) : (above > 0 && below <= 0);
}

// Only first-pass stems of at least three quarters of the stave height teach widths: 60 pixels for
// a height of 80. The means steer the try sizes of later stems, so heads on doubtful short strokes
// must not shift them.
void CLocStem::LearnHeadWidths(CLocStaveParams& params) const {
    const int height = params.GetStaveHeight();
    if (beamPass != 0 || stemBox.Height() < (3 * height + 2) / 4)
        return;
    for (int k = 0; k < std::min(noteCount, kMaxNotes); ++k) {
        const CLocNote& head = notes[size_t(k)];
        if (head.solid != 0)
            params.AddFirstHeadWidth(head.headBox.Width());
        else
            params.AddSecondHeadWidth(head.headBox.Width());
    }
}

// ---- Head tries

int CLocStem::FindHeadTries(CLocStaveParams& params) {
    // The list is built once and then reused, so both passes and PrepareHeads work on the same
    // tries. Beams found after that no longer change it.
    if (headTries.count > 0)
        return headTries.count;
    const TStave* stave = params.GetStave();
    const CRleImage* image = hub != nullptr ? hub->GetRleImage() : nullptr;
    if (stave == nullptr || stave->spacing < 1 || image == nullptr || !image->IsBuilt())
        return 0;
    const int pageWidth = image->GetWidth();
    const int pageHeight = image->GetHeight();
    const int cx = (stemBox.left + stemBox.right + 1) / 2;
    TStaveLines lines;
    lines.x = cx;
    lines.lineCount = 5;
    InterpolateStaveLines(lines, *stave);
    std::array<int, 2> sizes{};
    GetHeadSizes(params, lines, sizes);
    const int h = sizes[0];
    const int g = sizes[1];
    const int d = LineSpacingOf(lines, stave->spacing);
    // A stave whose head width is not learnt or whose spacing leaves no try height has nothing to try.
    if (h < 1 || g < 1 || d < 2)
        return 0;
    // An eighth of the stave height, half a spacing on a five-line stave, is added at both ends
    // because a head's centre may lie a little past the end of the stem.
    const int half = (params.GetStaveHeight() + 4) / 8;
    const int top0 = std::max(0, stemBox.top - half);
    const int bottom0 = std::min(pageHeight - 1, stemBox.bottom + half);

    // The rows of the beams at the two ends (inverted while no end has a beam).
    int beamTop = bottom0, beamBottom = top0;
    // Takes the two rows in either order, so a beam may slope up or down away from the stem.
    auto coverBeamRows = [&](int a, int b) {
        beamTop = std::min({beamTop, a, b});
        beamBottom = std::max({beamBottom, a, b});
    };
    const TLocEndBeams& topEnd = endBeams[0];
    const TLocEndBeams& bottomEnd = endBeams[1];
    if (topEnd.leftCount >= 1)
        coverBeamRows(topEnd.firstY, topEnd.leftY);
    if (topEnd.rightCount > 0)
        coverBeamRows(topEnd.firstY, topEnd.rightY);
    if (bottomEnd.leftCount >= 1)
        coverBeamRows(bottomEnd.leftY, bottomEnd.firstY);
    if (bottomEnd.rightCount > 0)
        coverBeamRows(bottomEnd.rightY, bottomEnd.firstY);
    TShortRect beamBox;
    beamBox.Set(stemBox.left, beamTop, stemBox.right, beamBottom);

    TShortRect leftScan, rightScan;
    // Each scan reaches one and a quarter head widths to its own side and about a quarter across
    // the stem. For a try width of 24 and a stem at column 100, the left scan spans 71 to 104 and
    // the right one 94 to 130.
    leftScan.Set(std::max(0, cx - (5 * h + 2) / 4 + 1), top0, std::min(pageWidth - 1, cx + (h + 2) / 4 - 2),
                 bottom0);
    rightScan.Set(std::max(0, cx - (h + 2) / 4), top0, std::min(pageWidth - 1, cx + (5 * h + 2) / 4),
                  bottom0);
    TLocLineRows leftRows, rightRows;
    const int l = FindLineRows(leftScan, lines, leftRows, beamBox, params, *image);
    const int r = FindLineRows(rightScan, lines, rightRows, beamBox, params, *image);
    // The side with more lines outside the beam wins, since ink beside the stem can hide lines on
    // the other. On a tie the side with fewer stored rows is taken, and the left one if those are
    // equal too.
    const bool takeLeft = l > r || (l == r && leftRows.count <= rightRows.count);
    const TLocLineRows& rows = takeLeft ? leftRows : rightRows;
    rowCount = takeLeft ? l : r;
    rowBox = rows.rowBox;
    if (rowCount == 0 || rows.count == 0)
        return 0;

    // Tries start below any beam at the top end. With beams on both sides the lower of the two
    // limits holds, and the bottom end is narrowed in the same way.
    int upper = top0;
    if (topEnd.leftCount > 0)
        upper = std::max(upper, topEnd.leftY + topEnd.step / 2);
    if (topEnd.rightCount > 0)
        upper = std::max(upper, topEnd.rightY + topEnd.step / 2);
    int lower = bottom0;
    if (bottomEnd.leftCount > 0)
        lower = std::min(lower, bottomEnd.leftY + bottomEnd.step / 2);
    if (bottomEnd.rightCount > 0)
        lower = std::min(lower, bottomEnd.rightY + bottomEnd.step / 2);

    try {
        for (int side = 0; side < 2; ++side) {
            // The try box is one try width wide and touches the stem, on the left for side 0 and
            // on the right for side 1. Both sides use the same line rows.
            const int x0 = side == 0 ? std::max(0, stemBox.left - h) : stemBox.right;
            const int x1 = side == 0 ? stemBox.left : std::min(pageWidth, stemBox.right + h);
            int k = 0;
            int p = rows.topPosition;
            // Rows hidden by the beam are skipped, and the position drops by 2 for each so that it
            // still fits row k.
            while (k < rows.count && rows.y[size_t(k)] < upper) {
                p -= 2;
                ++k;
            }
            if (k >= rows.count)
                continue;
            int gap = d;
            int height = g;
            // Appends the try centred on row y; false when the walk ends there.
            auto addTry = [&](int centre, int tryHeight, int position) {
                // The walk stops a quarter of the try height before the lower limit. With a limit
                // of 200 and a height of 18, a centre at row 196 is already too low.
                if (centre >= lower - tryHeight / 4)
                    return false;
                const int top = centre - tryHeight / 2;
                const int bottom = top + tryHeight;
                if (bottom >= pageHeight)
                    return false;
                TLocHeadTry entry;
                entry.box.Set(x0, std::max(0, top), x1, bottom);
                entry.side = side;
                entry.position = position;
                headTries.Add(entry);
                return true;
            };
            const int r0 = rows.y[size_t(k)];
            bool onRow = true; // the walk stands on row k (else in the space below it)
            int position = p;
            // Chooses where the walk starts. For a row at 100 and a gap of 20, an upper limit
            // above row 85 starts in the space over it, one from 85 to 94 starts on the row
            // itself, and one from 95 on starts in the space below.
            if (upper < r0 - 3 * gap / 4) {
                const int spaceGap = k > 0 ? r0 - rows.y[size_t(k - 1)] : d;
                const int spaceHeight = k > 0 ? spaceGap - 2 : g;
                if (!addTry(r0 - spaceGap / 2, spaceHeight, p + 1))
                    continue;
            } else if (upper >= r0 - gap / 4) {
                // The gap is measured between the actual rows, and the try height is seven eighths
                // of it: 20 gives 18. The last row has none below it and keeps the gap in force.
                if (k + 1 < rows.count) {
                    gap = rows.y[size_t(k + 1)] - r0;
                    height = (7 * gap + 4) / 8;
                }
                onRow = false;
                position = p - 1;
            }
            // Alternates between a row and the space under it, one position lower each time. Rows
            // 100 and 120 with the first at position 136 give tries at 100, 110, 120 and 130 with
            // positions 136, 135, 134 and 133.
            for (;;) {
                const int centre = onRow ? rows.y[size_t(k)] : rows.y[size_t(k)] + gap / 2;
                if (!addTry(centre, height, position))
                    break;
                --position;
                if (onRow) {
                    onRow = false;
                    continue;
                }
                if (++k >= rows.count)
                    break;
                onRow = true;
                if (k + 1 < rows.count) {
                    gap = rows.y[size_t(k + 1)] - rows.y[size_t(k)];
                    height = (7 * gap + 4) / 8;
                }
            }
        }
    } catch (const CLocExc&) {
        // A 57th try ends the search with the tries made so far.
    }
    return headTries.count;
}

int CLocStem::CollectTryPositions(std::span<int> positions, std::span<int> centreYs) const {
    const int capacity = int(std::min({positions.size(), centreYs.size(), size_t(kMaxTryPositions)}));
    int count = 0;
    // A position tried on both sides is listed once, with the centre of its first try, so that the
    // candidate search is not given it twice.
    for (int i = 0; i < std::min(headTries.count, TLocHeadTryList::kCapacity) && count < capacity; ++i) {
        const TLocHeadTry& entry = headTries.entries[size_t(i)];
        if (std::find(positions.begin(), positions.begin() + count, entry.position) !=
            positions.begin() + count)
            continue;
        positions[size_t(count)] = entry.position;
        centreYs[size_t(count)] = (entry.box.top + entry.box.bottom) / 2;
        ++count;
    }
    return count;
}

void CLocStem::CollectExtraHeads(std::span<const CLocNote> candidates) {
    for (const CLocNote& note : candidates) {
        // A full list drops the remaining candidates quietly instead of calling Add again.
        if (extraHeads.count >= TLocHeadTryList::kCapacity)
            break;
        TLocHeadTry entry;
        entry.box = note.headBox;
        entry.side = note.leftOfStem != 0 ? 0 : 1;
        entry.position = note.position;
        extraHeads.Add(entry);
    }
}

// ---- Heads

CLocNote& CLocStem::TakeSlot() {
    if (noteCount >= kMaxNotes)
        throw CLocExc_NoEmptyNote();
    // The slot counts as a note from this moment, so a caller that finds no head must hand it back
    // before taking another.
    CLocNote& slot = notes[size_t(noteCount++)];
    slot.Clear();
    return slot;
}

// Frees the last slot only and leaves the left and right counts alone. It therefore suits a slot
// that CountKeptSlot has not yet counted.
void CLocStem::GiveBackSlot() {
    if (noteCount <= 0)
        throw CLocExc_NoTakenNote();
    notes[size_t(--noteCount)].Clear();
}

void CLocStem::CountKeptSlot(const CLocNote& slot) {
    (slot.leftOfStem != 0 ? leftHeads : rightHeads) += 1;
}

// Rebuilds the notes from nothing in three steps: the stem's own tries, the extra heads, then the
// ledger heads. The filter runs last because it weighs all of them against each other. An
// exception skips the filter and the bounds, while ordering and width learning still take place.
int CLocStem::FindHeads(CLocStaveParams& params) {
    while (noteCount > 0)
        GiveBackSlot();
    leftHeads = 0;
    rightHeads = 0;
    if (FindHeadTries(params) == 0)
        return 0;
    try {
        TakeHeadTries(params);
        TakeExtraHeads(params);
        AddLedgerHeads(params);
        if (noteCount > 0) {
            FilterHeads(params);
            UpdateHeadBounds();
        }
    } catch (const CLocExc&) {
        // A 16th head (or any other fault of one head) ends the search with the heads found so far.
    }
    OrderNotes();
    LearnHeadWidths(params);
    return noteCount;
}

void CLocStem::TakeHeadTries(CLocStaveParams& params) {
    // The head test sizes its boxes from the stave's running head-width means, so no reference head is
    // handed to it.
    const bool thin = hub != nullptr && hub->IsThinStemPage();
    for (int i = 0; i < std::min(headTries.count, TLocHeadTryList::kCapacity); ++i) {
        const TLocHeadTry& entry = headTries.entries[size_t(i)];
        CLocNote& slot = TakeSlot();
        slot.checkWithNet = beamPass == 0 ? 1 : 0;
        slot.netRetry = slot.checkWithNet;
        const int leftOfStem = entry.side == 0 ? 1 : 0;
        if (slot.FindHeadBesideStem(leftOfStem, entry.position, entry.box, params) != 0) {
            CountKeptSlot(slot);
            continue;
        }
        if (thin) {
            // The shifted attempt runs without the net retry. It moves the box away from the stem,
            // 3 pixels left on the left side and 3 right on the right side.
            slot.netRetry = 0;
            TShortRect moved = entry.box;
            moved.Offset(entry.side == 0 ? -kThinStemShift : kThinStemShift, 0);
            if (slot.FindHeadBesideStem(leftOfStem, entry.position, moved, params) != 0) {
                CountKeptSlot(slot);
                continue;
            }
        }
        GiveBackSlot();
    }
}

void CLocStem::RemoveExtraHeadsOnHeads() {
    // Runs backwards so that removing an entry does not disturb those still to be visited. The
    // inner loop must stop after a removal, as box then no longer refers to the removed entry.
    for (int i = extraHeads.count - 1; i >= 0; --i) {
        const TShortRect& box = extraHeads.entries[size_t(i)].box;
        for (int k = 0; k < noteCount; ++k) {
            const TShortRect& head = notes[size_t(k)].headBox;
            const int64_t smaller = std::min(Area(box), Area(head));
            // The overlap is measured against the smaller box, so a small box inside a large one
            // counts as fully covered. An overlap of 60 in 100 gives 600 and removes the extra
            // head; 59 gives 590 and keeps it.
            if (smaller > 0 && OverlapArea(box, head) * 1000 / smaller > kExtraOnHeadPermil) {
                extraHeads.Remove(i);
                break;
            }
        }
    }
}

void CLocStem::TakeExtraHeads(CLocStaveParams& params) {
    if (extraHeads.count == 0)
        return;
    // Must come before the net looks at the extra heads, since it could accept a head already
    // found and record it a second time.
    RemoveExtraHeadsOnHeads();
    for (int i = 0; i < std::min(extraHeads.count, TLocHeadTryList::kCapacity); ++i) {
        CLocNote& slot = TakeSlot();
        if (CheckSolidHead(extraHeads.entries[size_t(i)], params, slot))
            CountKeptSlot(slot);
        else
            GiveBackSlot();
    }
}

bool CLocStem::CheckSolidHead(const TLocHeadTry& entry, CLocStaveParams& params, CLocNote& slot) {
    sagacor::Sagacor* classifier = hub != nullptr ? hub->GetClassifier() : nullptr;
    const TStave* stave = params.GetStave();
    if (classifier == nullptr || stave == nullptr)
        return false;
    const TBox box = BoxOfRect(entry.box);
    const int d = stave->spacing;
    const int cx = (2 * box.x + box.width - 1) / 2;
    const int cy = (2 * box.y + box.height - 1) / 2;
    // The net sees a square of three spacings plus one pixel, centred on the box whatever the
    // box's size. With spacing 20 and a centre at column 112 it covers columns 82 to 142.
    const TBox window{cx - (3 * d + 1) / 2, cy - (3 * d + 1) / 2, 3 * d + 1, 3 * d + 1};
    const int answer = classifier->ClassifySolidNotehead(window).classId;
    // Any other class refuses the head before the slot is written, and the caller gives the slot
    // back.
    if (answer != kSolidHeadClass && answer != kOutlineHeadClass)
        return false;
    slot.found = 1;
    slot.byNet = 1;
    slot.headBox = entry.box;
    slot.leftOfStem = entry.side == 0 ? 1 : 0;
    slot.solid = answer == kSolidHeadClass ? 1 : 0;
    slot.position = entry.position;
    return true;
}

void CLocStem::AddLedgerHeads(CLocStaveParams& params) {
    if (beamPass != 0)
        return;
    const int tries = std::min(headTries.count, TLocHeadTryList::kCapacity);
    // The search receives the stem itself, so it must run after the other heads have been
    // recorded. What it returns is stored as outline heads.
    CLocStaffHeadSearch search(*this, headTries.entries.data(), headTries.entries.data() + tries, params);
    std::vector<TLocHeadTry> found;
    search.Run(found);
    for (const TLocHeadTry& entry : found) {
        CLocNote& slot = TakeSlot();
        slot.found = 1;
        slot.headBox = entry.box;
        slot.leftOfStem = entry.side == 0 ? 1 : 0;
        slot.solid = 0;
        slot.position = entry.position;
        CountKeptSlot(slot);
    }
}

// Thins the notes in stages: pairs at one position, misread solid heads, then a greedy choice of
// heads that do not collide, and last a false head at the stem's end. The found flags are cleared
// first because the greedy stage uses them to mark the heads it keeps.
void CLocStem::FilterHeads(CLocStaveParams& params) {
    UpdateDirection();
    const int count = std::min(noteCount, kMaxNotes);
    for (int k = 0; k < count; ++k)
        notes[size_t(k)].found = 0;

    // Two heads at one position: near the stem's top end the left one goes, near its bottom end the right
    // one; in between both stay.
    std::array<bool, kNoteSlots> drop{};
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const CLocNote& a = notes[size_t(i)];
            const CLocNote& b = notes[size_t(j)];
            if (drop[size_t(i)] || drop[size_t(j)] || a.position != b.position)
                continue;
            // Two heads of the same kind at one position are left to the greedy choice, unless
            // they are the only two heads of the stem.
            if (a.solid == b.solid && count != 2)
                continue;
            const int c = (a.headBox.top + a.headBox.bottom) / 2;
            const int t = a.headBox.Height();
            // For a stem top at 100 and a head 18 high, a centre above row 118 counts as near the
            // top end. The bottom end is judged by the same distance.
            if (c < stemBox.top + t)
                drop[size_t(a.leftOfStem != 0 ? i : j)] = true;
            else if (c > stemBox.bottom - t)
                drop[size_t(a.leftOfStem != 0 ? j : i)] = true;
        }
    }
    // Removal goes from the last note down so that the indexes in drop still match the notes not
    // yet visited.
    for (int k = count - 1; k >= 0; --k)
        if (drop[size_t(k)])
            RemoveNote(k, false);

    // Outline majority: a solid head between two outline heads a step apart on one side is a misread.
    int solids = 0;
    for (int k = 0; k < noteCount; ++k)
        solids += notes[size_t(k)].solid != 0 ? 1 : 0;
    // Applies only when outline heads are at least half of three or more notes.
    if (solids <= noteCount - solids && noteCount > 2) {
        for (int k = 0; k + 2 < noteCount; ++k) {
            const CLocNote& a = notes[size_t(k)];
            const CLocNote& b = notes[size_t(k + 1)];
            const CLocNote& c = notes[size_t(k + 2)];
            const bool oneSide =
                (a.leftOfStem != 0) == (b.leftOfStem != 0) && (b.leftOfStem != 0) == (c.leftOfStem != 0);
            if (oneSide && a.solid == 0 && b.solid != 0 && c.solid == 0 &&
                std::abs(a.position - b.position) == 1 && std::abs(b.position - c.position) == 1) {
                // The removal changes the notes that a, b and c refer to, so the loop must end
                // here.
                RemoveNotesByKind(false);
                break;
            }
        }
    }

    // Greedy choice, best head first.
    const int height = params.GetStaveHeight();
    // For a stave height of 80 the limit is 140 pixels. Below it, heads at the same position on
    // opposite sides of the stem exclude each other.
    const bool shortStem = stemBox.Height() < (7 * height + 2) / 4;
    solids = 0;
    for (int k = 0; k < noteCount; ++k)
        solids += notes[size_t(k)].solid != 0 ? 1 : 0;
    const int outlines = noteCount - solids;
    // An equal number of solid and outline heads favours the solid ones.
    const int winningKind = solids >= outlines ? 1 : 0;
    std::array<bool, kNoteSlots> chosen{};
    int foundCount = 0;
    for (int pass = 0; pass < noteCount; ++pass) {
        int best = -1;
        for (int k = 0; k < noteCount; ++k) {
            if (chosen[size_t(k)])
                continue;
            if (best < 0) {
                best = k;
                continue;
            }
            const CLocNote& head = notes[size_t(k)];
            const CLocNote& current = notes[size_t(best)];
            // Scores of 0.9000 and 0.9005 are a tie. The more frequent kind then wins; between two
            // solid heads, the higher one on an upward stem and the lower one on a downward stem.
            // Two tied outline heads stay in list order.
            if (head.score >= current.score + kScoreMargin) {
                best = k;
            } else if (current.score >= head.score + kScoreMargin) {
                continue;
            } else if ((head.solid != 0) != (current.solid != 0)) {
                if ((head.solid != 0 ? 1 : 0) == winningKind)
                    best = k;
            } else if (head.solid != 0 && current.solid != 0) {
                if (down == 0 ? head.position > current.position : head.position < current.position)
                    best = k;
            }
        }
        // Marks the head as considered, kept or not, so that each pass handles a new one and the
        // loop ends.
        chosen[size_t(best)] = true;
        CLocNote& candidate = notes[size_t(best)];
        bool blocked = false;
        for (int k = 0; k < noteCount && !blocked; ++k) {
            const CLocNote& other = notes[size_t(k)];
            if (k == best || other.found == 0)
                continue;
            // Only heads already kept can block. On one side they must be two positions apart, so
            // a third fits and a second does not; a second is possible on opposite sides of the
            // stem.
            if ((other.leftOfStem != 0) == (candidate.leftOfStem != 0))
                blocked = std::abs(other.position - candidate.position) < 2;
            else
                blocked = other.position == candidate.position && shortStem;
        }
        if (!blocked) {
            candidate.found = 1;
            ++foundCount;
        }
    }
    if (foundCount < noteCount)
        for (int k = noteCount - 1; k >= 0; --k)
            if (notes[size_t(k)].found == 0)
                RemoveNote(k, false);

    // One solid head is enough to make the whole stem solid, which LocaliseHeads requires before
    // it counts flags.
    solid = 0;
    for (int k = 0; k < noteCount; ++k)
        solid = notes[size_t(k)].solid != 0 ? 1 : solid;

    // A solid top head over an outline bottom head, both right of the stem, close to the stem's bottom end:
    // the outline head is the stem's own end.
    if (noteCount >= 2 && solid == 1) {
        // Top and bottom are found by position, where a larger value is higher on the stave,
        // because the notes are not put in order until OrderNotes runs after the filter.
        int top = 0, bottom = 0;
        bool mixed = false;
        for (int k = 1; k < noteCount; ++k) {
            if (notes[size_t(k)].position > notes[size_t(top)].position)
                top = k;
            if (notes[size_t(k)].position < notes[size_t(bottom)].position)
                bottom = k;
        }
        for (int k = 0; k < noteCount; ++k)
            mixed = mixed || notes[size_t(k)].solid == 0;
        const CLocNote& high = notes[size_t(top)];
        const CLocNote& low = notes[size_t(bottom)];
        // The outline head must end within half the stem's height and within two of its own
        // heights of the stem's bottom. For a stem of 70 and a head of 18 the limit is 35 pixels.
        // The stem stays solid, as the removed head is an outline one.
        if (mixed && high.solid != 0 && low.solid == 0 && high.leftOfStem == 0 && low.leftOfStem == 0 &&
            stemBox.bottom - low.headBox.bottom < std::min(stemBox.Height() / 2, 2 * low.headBox.Height()))
            RemoveNote(bottom, false);
    }
}
