// Clef recognition: the clef at the start of every stave and the clef changes before barlines. Candidate
// boxes come from the column projection of a region cut from the stave; every candidate is rated by the shape
// scorers (ClefShapes.cpp) and the best decides.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/StaveAreaList.h"
#include "recognition/engine/SymbolPass.h"
#include "recognition/stavestart/ClefScoring.h"
#include "recognition/symbols/LocMgrKinds.h"
#include "recognition/symbols/LocPageHub.h"

struct CPageRecognizer::TClefSearch {
    int stave = 0;                   // the stave's number in the pass (its manager items)
    const TStave* lines = nullptr;   // the stave record
    TShortRect region;               // R
    TShortRect leftLines;            // outer lines at R's left x
    TShortRect rightLines;           // outer lines at R's right x
    int staveHeight = 0;             // h of the stave's first section
    std::span<int16_t> projection;   // P, one count per column of R
    std::span<int16_t> work;         // the scorers' buffer
    TStaveAreaList* areas = nullptr; // the stave's occupied boxes (change mode)
    // Change mode: the x where the barline closing the stretch begins (the stretch's end when none stands
    // there), and the end of the last ink before it; a change reaching that ink stands just before the
    // barline. -1 when not known.
    int closingBarline = -1;
    int lastInkEnd = -1;
    int beforeBarlineReach = 0; // the widest white gap between such a change and the barline
    int inkBeyondBox = 0;       // how far the change's ink may reach past its narrowed box
    int noRoomForANote = 0;     // a change ending this close to the stretch's end stands before the barline
};

namespace {

// At most this many accepted treble changes of the first pass are remembered for the second.
constexpr int kRememberedChanges = 40;

// Where the barline closing a clef-change stretch begins and where the last ink before it ends, from the
// stretch's column projection P (columns from left, stave rows only, minimum m, stretch height hh). The
// barline is the run of columns at the stretch's end holding at least three quarters of the height, two such
// runs with a narrow white gap (up to a spacing) being one double barline; a column holding more than the
// stave lines' share (m plus a sixteenth of the height, at least 2) is ink. The barline is the stretch's end
// when no such run stands there.
void FindClosingBarline(std::span<const int16_t> p, int left, int m, int hh, int& barline, int& lastInkEnd) {
    const int width = int(p.size());
    const int full = (3 * hh + 3) / 4;
    const int lines = m + std::max(2, (hh + 8) / 16);
    const int widestGap = std::max(1, hh / 4);
    int end = width; // the barline's first column, relative to left
    int k = width - 1;
    int gap = 0;
    while (k >= 0) {
        if (p[size_t(k)] >= full) {
            end = k;
            gap = 0;
        } else if (p[size_t(k)] <= lines && gap < widestGap) {
            ++gap;
        } else {
            break;
        }
        --k;
    }
    k = end - 1;
    while (k >= 0 && p[size_t(k)] <= lines)
        --k;
    barline = left + end;
    lastInkEnd = left + k + 1;
}

// Column projection of box into the front of buffer; the minimum is returned in min. Empty (0) when the box
// is empty or off the page.
int ProjectColumns(const CRleImage& rle, const TShortRect& box, std::span<int16_t> buffer, int& min) {
    int max = 0, mean = 0;
    min = 0;
    if (box.IsEmpty() || size_t(box.Width()) > buffer.size())
        return 0;
    std::fill_n(buffer.begin(), box.Width(), int16_t(0));
    rle.GetColumnProjection(box, min, max, mean, buffer);
    return box.Width();
}

// The candidate box of columns [start, end] of R (relative to its left); its top and bottom are the stave's
// outer lines, interpolated between the two lines boxes when the stave is slanted.
TShortRect CandidateBox(const CPageRecognizer::TClefSearch& s, int start, int end) {
    const TShortRect& r = s.region;
    const int hh = r.Height();
    int top = r.top, bottom = r.bottom;
    if (std::abs(s.leftLines.top - s.rightLines.top) > hh / 8) {
        const int span = std::max(1, s.rightLines.right - s.leftLines.left);
        const int at = std::clamp(r.left + start - s.leftLines.left, 0, span);
        top = s.leftLines.top + (s.rightLines.top - s.leftLines.top) * at / span;
        bottom = s.leftLines.bottom + (s.rightLines.bottom - s.leftLines.bottom) * at / span;
    }
    TShortRect box;
    box.Set(r.left + start, top, r.left + end + 1, bottom);
    return box;
}

// Runs found one after the other, each rated alone and joined with up to `joins` runs before it (at most
// kMostJoins) while the joined width stays within Hh and the gap to the earlier run is at most Hh / 2.
constexpr int kMostJoins = 3;
template <typename Rate>
void RateJoinedRuns(std::span<const int16_t> projection, int threshold, int hh, int joins, Rate&& rate) {
    int starts[kMostJoins + 1], ends[kMostJoins + 1];
    std::fill_n(starts, kMostJoins + 1, -1);
    std::fill_n(ends, kMostJoins + 1, -1);
    joins = std::clamp(joins, 0, kMostJoins);
    int start = -1, end = -1, peak = 0;
    while (FindNextCandidateRun(projection, threshold, start, end, peak, false) >= 0) {
        std::copy_backward(starts, starts + kMostJoins, starts + kMostJoins + 1);
        std::copy_backward(ends, ends + kMostJoins, ends + kMostJoins + 1);
        starts[0] = start;
        ends[0] = end;
        auto fits = [&](int first) { return ends[0] - first + 1 >= hh / 4 && ends[0] - first + 1 <= hh; };
        if (fits(start))
            rate(start, end);
        for (int k = 1; k <= joins; ++k) {
            if (starts[k] < 0 || ends[0] - starts[k] + 1 > hh || starts[k - 1] - ends[k] - 1 > hh / 2)
                break;
            if (fits(starts[k]))
                rate(starts[k], end);
        }
        if (end + 1 >= int(projection.size()))
            break;
    }
}

} // namespace

bool CPageRecognizer::InsertStaveArea(const TShortRect& box, TStaveAreaList& list) {
    const int count = std::clamp(list.Count(), 0, TStaveAreaList::kMaxBoxes);
    if (count >= TStaveAreaList::kMaxBoxes)
        return false;
    int at = 0;
    while (at < count) {
        const int16_t* b = list.Box(at);
        if (b[0] > box.left || (b[0] == box.left && b[1] > box.top))
            break;
        ++at;
    }
    int16_t* words = list.words.data();
    const int from = TStaveAreaList::kHeaderWords + TStaveAreaList::kBoxWords * at;
    const int used = TStaveAreaList::kHeaderWords + TStaveAreaList::kBoxWords * count;
    std::copy_backward(words + from, words + used, words + used + TStaveAreaList::kBoxWords);
    words[from] = box.left;
    words[from + 1] = box.top;
    words[from + 2] = box.right;
    words[from + 3] = box.bottom;
    words[0] = int16_t(used + TStaveAreaList::kBoxWords);
    words[1] = int16_t(at);
    return true;
}

void CPageRecognizer::FileClefChange(const TClefSearch& s, const TShortRect& box, int code) {
    // A change with no ink between it and the barline closing its measure is how engravers print a change
    // at the next measure's start: it is in force from that measure on. So is one ending too close to the
    // stretch's end for a note to stand after it, also where a broken or slanted barline is not seen whole.
    code &= 0xff;
    const bool nothingBetween = s.closingBarline >= 0 && box.right + s.inkBeyondBox >= s.lastInkEnd &&
                                s.closingBarline - box.right <= s.beforeBarlineReach;
    const bool atTheEnd = s.closingBarline >= 0 && s.region.right - box.right <= s.noRoomForANote;
    if (nothingBetween || atTheEnd)
        code |= kClefNextMeasureBit;
    // A full list only stops later readers from seeing the box; the clef is filed all the same.
    if (s.areas != nullptr)
        InsertStaveArea(box, *s.areas);
    m_hub->GetClefManager().AddItem(s.stave, TPixelRect{box.left, box.top, box.right, box.bottom}, code);
}

int CPageRecognizer::GetClefChangeRegion(TShortRect& region, const TStave& stave, TShortRect& leftLines,
                                         TShortRect& rightLines) const {
    const int width = m_rle.GetWidth(), height = m_rle.GetHeight();
    region.left = int16_t(std::clamp<int>(region.left, 0, width));
    region.right = int16_t(std::clamp<int>(region.right, 0, width));
    auto outerLines = [&](int x, TShortRect& box) {
        TStaveLines lines;
        lines.x = x;
        InterpolateStaveLines(lines, stave);
        const int count = std::max(1, lines.lineCount);
        box.Set(region.left, std::clamp(lines.GetLineY(0), 0, height), region.right,
                std::clamp(lines.GetLineY(count - 1), 0, height));
    };
    outerLines(region.left, leftLines);
    outerLines(region.right, rightLines);
    return (m_unit + leftLines.Height() + rightLines.Height() + 1) >> 1;
}

int CPageRecognizer::RecogniseStartClef(TSymbolPassBuffers& buffers, int n, const TStave& stave) {
    const TStaveLines& first = stave.FirstSection();
    if (first.lineCount < 2 || buffers.projections.empty() || n < 0 || n >= TSymbolPassBuffers::kStaves)
        return kClefNone;
    const int y0 = first.GetLineY(0);
    const int h = first.GetLineY(first.lineCount - 1) - y0;
    if (h <= 0)
        return kClefNone;
    const int pageWidth = m_rle.GetWidth();
    TShortRect region;
    region.Set(std::max(0, stave.leftEnd - (h + 2) / 4), y0,
               std::min(stave.leftEnd + 9 * h / 8, pageWidth - 1), y0 + h);
    m_rle.ClipShortRectToPage(region);
    if (region.IsEmpty())
        return kClefNone;

    const size_t half = buffers.projections.size() / 2;
    TClefSearch s;
    s.stave = n;
    s.lines = &stave;
    s.staveHeight = h;
    s.projection = std::span<int16_t>(buffers.projections).first(half);
    s.work = std::span<int16_t>(buffers.projections).subspan(half);
    s.areas = buffers.staveAreas.empty() ? nullptr : &buffers.staveAreas[size_t(n)];

    // Ink left of the stave (a brace, a bracket, a part name) is cut off: the region starts at the dark
    // part that reaches the stave without a long empty stretch.
    int min = 0;
    const int width = ProjectColumns(m_rle, region, s.projection, min);
    int dark = -1, empty = -1;
    for (int i = 0; i + 1 < width; ++i) {
        const int count = s.projection[size_t(i)];
        if (count > (h + 4) / 8 && dark == -1)
            dark = i;
        if (count >= 2) {
            empty = -1;
        } else if (empty == -1) {
            empty = i;
        } else if (!(i - empty < (h + 8) / 16 && i >= (h + 2) / 3)) {
            dark = -1;
        }
    }
    if (dark > 0)
        region.left = int16_t(region.left + dark);
    s.region = region;
    s.leftLines = region;
    s.rightLines = region;

    TShortRect bassBox, trebleBox, cBox;
    ProjectColumns(m_rle, region, s.projection, min);
    const double bass = FindBassClefs(kClefStartMode, s, bassBox);
    ProjectColumns(m_rle, region, s.projection, min);
    const double treble = FindTrebleClefs(kClefStartMode, s, trebleBox);
    int cCode = kClefNone;
    const double cClef = FindCClefs(kClefStartMode, s, cBox, cCode);

    int code = kClefNone;
    TShortRect box;
    switch (ChooseStartClef(treble, bass, cClef)) {
    case EStartClefChoice::PercussionTest: {
        // The C driver left the projection of the region's middle half in P.
        const int quarter = (region.Height() + 2) / 4;
        TShortRect middle = region;
        middle.top = int16_t(region.top + quarter);
        middle.bottom = int16_t(region.bottom - quarter);
        TShortRect mark;
        if (!middle.IsEmpty() &&
            FindPercussionMark(m_rle, region,
                               std::span<const int16_t>(s.projection).first(size_t(region.Width())),
                               mark) > 0) {
            code = kClefPercussion;
            box = mark;
        }
        break;
    }
    case EStartClefChoice::Treble:
        code = kClefTreble;
        box = trebleBox;
        break;
    case EStartClefChoice::Bass:
        code = kClefBass;
        box = bassBox;
        break;
    case EStartClefChoice::CClef:
        code = cCode;
        box = cBox;
        break;
    case EStartClefChoice::None:
        break;
    }
    if (code != kClefNone) {
        if (box.left < stave.leftEnd)
            box.left = int16_t(stave.leftEnd);
        int16_t* record = buffers.StartRecord(0, n);
        record[0] = box.left;
        record[1] = box.top;
        record[2] = box.right;
        record[3] = box.bottom;
    }
    return code;
}

int CPageRecognizer::RecogniseClefChange(TSymbolPassBuffers& buffers, int n, const TStave& stave,
                                         const TShortRect& area) {
    if (buffers.projections.empty() || buffers.staveAreas.empty() || n < 0 ||
        n >= TSymbolPassBuffers::kStaves)
        return 0;
    TClefSearch s;
    s.stave = n;
    s.lines = &stave;
    s.region = area;
    const int b = GetClefChangeRegion(s.region, stave, s.leftLines, s.rightLines);
    if (s.region.left >= s.region.right || b <= 0)
        return 0;
    const int pageWidth = m_rle.GetWidth();
    TShortRect search;
    // The search ends at the barline: a clef printed after it opens the next measure, whose stretch is
    // searched in turn, and the key or time signature there is no clef of this one.
    const int c = std::min<int>(s.leftLines.right, pageWidth - 1);
    search.Set(std::max<int>(s.leftLines.left, c - b), (s.leftLines.top + s.rightLines.top) / 2, c,
               (s.leftLines.bottom + s.rightLines.bottom) / 2);
    m_rle.ClipShortRectToPage(search);
    if (search.IsEmpty())
        return 0;
    const size_t half = buffers.projections.size() / 2;
    s.projection = std::span<int16_t>(buffers.projections).first(half);
    s.work = std::span<int16_t>(buffers.projections).subspan(half);
    s.areas = &buffers.staveAreas[size_t(n)];
    s.staveHeight = search.Height();

    // Empty columns before the barline are cut off; the search then runs over the whole stretch from the
    // previous stave-start area.
    int min = 0;
    int width = ProjectColumns(m_rle, search, s.projection, min);
    while (width > 0 && s.projection[size_t(width - 1)] <= (b + 10) / 20)
        --width;
    search.right = int16_t(search.left + width);
    search.left = std::min(s.region.left, search.right);
    if (search.IsEmpty())
        return 0;
    s.region = search;
    const int projected = ProjectColumns(m_rle, search, s.projection, min);
    FindClosingBarline(std::span<const int16_t>(s.projection).first(size_t(projected)), search.left, min,
                       search.Height(), s.closingBarline, s.lastInkEnd);
    // Engravers leave about a spacing between such a clef and the barline; three spacings allow a double or
    // heavy barline measured from its first line.
    s.beforeBarlineReach = 3 * (search.Height() + 2) / 4;
    // The scorers' narrowed box may leave out the tips of a clef's arms; half a spacing is less than the
    // gap and head of any note after the clef.
    s.inkBeyondBox = std::max(2, (search.Height() + 4) / 8);
    // Two spacings from the clef to the barline's right edge leave no room for a gap, a note head and the
    // space before the barline.
    s.noRoomForANote = (search.Height() + 1) / 2;

    // Each finder projects the region itself.
    TShortRect best;
    int code = 0;
    FindBassClefs(kClefChangeMode, s, best);
    FindTrebleClefs(kClefChangeMode, s, best);
    FindCClefs(kClefChangeMode, s, best, code);
    return 0;
}

double CPageRecognizer::FindTrebleClefs(int mode, TClefSearch& s, TShortRect& best) {
    const TShortRect& r = s.region;
    const int hh = r.Height();
    double bestScore = -1;
    if (hh <= 0 || r.Width() <= 0)
        return bestScore;
    int m = 0;
    ProjectColumns(m_rle, r, s.projection, m);
    // The run threshold lies above the stave lines' share of a column and below a stroke across them.
    int g = (5 * hh + 8) / 16 + (hh < 30 ? 1 : 0);
    if (m > 2) {
        const int l = (hh + 4) / 7;
        g = std::max(g, m + l);
        g = std::min(g, (5 * m + 1) / 2 - 1);
        const int o = (hh - m) / 6;
        g = std::min(g, m + o + o / 2);
    }
    TShortRect remembered[kRememberedChanges];
    int rememberedCount = 0;
    for (int pass = 0; pass < 2; ++pass) {
        TShortRect part = r;
        int threshold = g;
        if (pass == 1) {
            // The lower part holds the clef's bowl when its top merges with other ink.
            part.top = int16_t(r.top + (5 * hh + 4) / 8);
            int m2 = 0;
            if (ProjectColumns(m_rle, part, s.projection, m2) == 0)
                break;
            threshold = std::max((g - 1) / 2 - 2, (hh + 5) / 10 + 1);
            if (m2 >= threshold)
                threshold = m2 + 1;
        }
        CClefChangeKeeper keeper;
        auto overlapsRemembered = [&](const TShortRect& box) {
            for (int k = 0; k < rememberedCount; ++k)
                if (box.OverlapsHorizontally(remembered[k]))
                    return true;
            return false;
        };
        RateJoinedRuns(std::span<const int16_t>(s.projection).first(size_t(r.Width())), threshold, hh, 2,
                       [&](int start, int end) {
                           TShortRect box = CandidateBox(s, start, end);
                           if (mode == kClefChangeMode && pass == 1 && overlapsRemembered(box))
                               return;
                           const double score = ScoreTrebleClef(box, s.work, mode);
                           if (mode == kClefStartMode) {
                               if (score > bestScore) {
                                   bestScore = score;
                                   best = box;
                               }
                               return;
                           }
                           if (score <= kClefChangeThreshold)
                               return;
                           if (pass == 0 && rememberedCount < kRememberedChanges)
                               remembered[rememberedCount++] = box;
                           TShortRect toFile;
                           if (keeper.Offer(box, score, toFile))
                               FileClefChange(s, toFile, kClefTreble | kClefChangeBit);
                       });
        TShortRect last;
        if (mode == kClefChangeMode && keeper.Finish(last) && (pass == 0 || !overlapsRemembered(last)))
            FileClefChange(s, last, kClefTreble | kClefChangeBit);
    }
    return bestScore;
}

double CPageRecognizer::FindCClefs(int mode, TClefSearch& s, TShortRect& best, int& code) {
    const TShortRect& r = s.region;
    const int hh = r.Height();
    double bestScore = -1;
    if (hh <= 0 || r.Width() <= 0)
        return bestScore;
    // The middle half of the stave holds the C clef's two bows and its bars at full strength.
    TShortRect middle = r;
    middle.top = int16_t(r.top + (hh + 2) / 4);
    middle.bottom = int16_t(r.bottom - (hh + 2) / 4);
    int m = 0;
    if (ProjectColumns(m_rle, middle, s.projection, m) == 0)
        return bestScore;
    CClefChangeKeeper keeper;
    int bestCode = kClefNone;
    // The C clef's thick bar, thin bar, the knee between its bows and the bows themselves can make four
    // runs of their own in the middle half, so a candidate joins up to three earlier runs: with two, the
    // whole clef is never rated and its bars are left out of the box.
    RateJoinedRuns(std::span<const int16_t>(s.projection).first(size_t(r.Width())), (5 * hh + 8) / 16, hh,
                   kMostJoins, [&](int start, int end) {
                       TShortRect box = CandidateBox(s, start, end);
                       const int staveTop = box.top, staveBottom = box.bottom;
                       const double score = ScoreCClef(box, s.work);
                       const int clef = CClefCodeFromGaps(box.top - staveTop, staveBottom - box.bottom,
                                                          staveBottom - staveTop);
                       if (mode == kClefStartMode) {
                           if (score > bestScore) {
                               bestScore = score;
                               best = box;
                               code = clef;
                           }
                           return;
                       }
                       if (score <= kClefChangeThreshold)
                           return;
                       TShortRect toFile;
                       const int filedCode = bestCode;
                       const bool file = keeper.Offer(box, score, toFile);
                       if (file)
                           FileClefChange(s, toFile, filedCode | kClefChangeBit);
                       if (keeper.Best() == box && keeper.BestScore() == score)
                           bestCode = clef;
                   });
    TShortRect last;
    if (mode == kClefChangeMode && keeper.Finish(last))
        FileClefChange(s, last, bestCode | kClefChangeBit);
    return bestScore;
}

double CPageRecognizer::FindBassClefs(int mode, TClefSearch& s, TShortRect& best) {
    const TShortRect& r = s.region;
    const int hh = r.Height();
    const int width = r.Width();
    const int h = s.staveHeight;
    double bestScore = -1;
    if (hh <= 0 || width < 3 || h <= 0)
        return bestScore;
    int min = 0;
    ProjectColumns(m_rle, r, s.projection, min);
    std::span<int16_t> p = s.projection.first(size_t(width));
    // Smoothed twice so that the clef's strokes and dots make one hill.
    for (int round = 0; round < 2; ++round)
        for (int i = 1; i + 1 < width; ++i)
            p[size_t(i)] = int16_t((p[size_t(i - 1)] + 2 * p[size_t(i)] + p[size_t(i + 1)] + 2) / 4);
    int skipped = 0;
    // Leading columns holding no more than the stave lines are passed over: at the stave start within the
    // first third of the stave height, before a barline over the whole stretch from the previous symbol, so
    // that the first stretch starts at ink.
    const int leadLimit = mode == kClefStartMode ? std::min(width, hh / 3) : width;
    while (skipped < leadLimit && p[size_t(skipped)] <= (h + 2) / 4)
        ++skipped;

    CClefChangeKeeper keeper;
    auto rate = [&](int start, int end) {
        if (end <= start)
            return;
        TShortRect box = CandidateBox(s, start, end);
        const double score = ScoreBassClef(box, *s.lines, s.work, mode);
        if (mode == kClefStartMode) {
            if (score > bestScore) {
                bestScore = score;
                best = box;
            }
            return;
        }
        TShortRect toFile;
        if (score > kClefChangeThreshold && keeper.Offer(box, score, toFile))
            FileClefChange(s, toFile, kClefBass | kClefChangeBit);
    };

    // Stretches of the profile cut at its valleys: a stretch rises, then falls, and ends where the profile
    // rises again after falling. Flat columns before the stretch has risen or fallen move its start right;
    // a long flat run ends a falling stretch, and restarts one that stays about the level it started at.
    // Each stretch is rated alone, with the two before it when the gaps between the three are small, and
    // with the one before it when flat columns moved its start by no more than an eighth of the stave.
    auto rising = [&](int k) {
        return p[size_t(k)] >= p[size_t(k - 2)] + 3 || (k >= 3 && p[size_t(k)] >= p[size_t(k - 3)] + 3);
    };
    auto falling = [&](int k) {
        return p[size_t(k)] <= p[size_t(k - 2)] - 3 || (k >= 3 && p[size_t(k)] <= p[size_t(k - 3)] - 3);
    };
    enum EPhase { kNoPhase, kRising, kFalling };
    const int shortest = h / 8 - 1;
    const int tripleGap = (h + 8) / 16;
    int lefts[3] = {-1, -1, -1}, rights[3] = {-1, -1, -1}; // the stretches rated last, [0] the latest
    int stretchStart = skipped;                            // H
    int next = skipped;                                    // where the next stretch begins
    bool first = true;
    while (next + 2 < width) {
        const int previousStart = first ? -1 : stretchStart; // f, -1 before the first stretch
        first = false;
        stretchStart = next;
        const int scanStart = next;
        EPhase phase = kNoPhase;
        int flatStart = -1;
        int end = width; // the column after the stretch's last
        // A stretch ending at e stands when it is long enough; a shorter one is scanned on without a phase.
        auto endsAt = [&](int e) {
            if (e - stretchStart >= shortest) {
                end = e;
                return true;
            }
            phase = kNoPhase;
            flatStart = -1;
            return false;
        };
        for (int k = stretchStart + 2; k < width; ++k) {
            if (rising(k)) {
                if (phase == kFalling && endsAt(k))
                    break;
                phase = kRising;
                flatStart = -1;
            } else if (falling(k)) {
                phase = kFalling;
                flatStart = -1;
            } else if (k - stretchStart <= 2 &&
                       (previousStart < 0 || p[size_t(k)] >= p[size_t(previousStart)] + 3)) {
                // The stretch has just begun above the previous one's start: a flat top is noted only.
                if (flatStart < 0)
                    flatStart = k;
            } else if (phase == kNoPhase) {
                stretchStart = k;
                flatStart = -1;
            } else {
                if (flatStart < 0)
                    flatStart = k;
                const int run = k - flatStart + 1;
                if (run > 2 && phase == kFalling) {
                    if (endsAt(k - 2))
                        break;
                } else if (run > 2 && 3 * std::abs(p[size_t(k)] - p[size_t(stretchStart)]) < run) {
                    stretchStart = k;
                    phase = kNoPhase;
                    flatStart = -1;
                }
            }
        }
        const int last = end - 1;
        if (last <= scanStart || last <= stretchStart)
            break;
        rate(stretchStart, last);
        std::copy_backward(lefts, lefts + 2, lefts + 3);
        std::copy_backward(rights, rights + 2, rights + 3);
        lefts[0] = stretchStart;
        rights[0] = last;
        // The triple does not stand in for the pair: a symbol close before the clef makes the triple, and
        // the clef's own two stretches (body and dots) are then only rated as the pair.
        if (lefts[2] >= 0 && lefts[1] - rights[2] <= tripleGap && lefts[0] - rights[1] <= tripleGap)
            rate(lefts[2], last);
        if (previousStart >= 0 && previousStart < stretchStart && stretchStart - scanStart <= h / 8 + 1)
            rate(previousStart, last);
        next = last;
    }
    TShortRect last;
    if (mode == kClefChangeMode && keeper.Finish(last))
        FileClefChange(s, last, kClefBass | kClefChangeBit);
    return bestScore;
}
