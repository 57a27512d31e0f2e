// Ties searched directly between note heads of one staff position, confirmed by the short-tie net.
//
// The row scan misses short ties whose middle run is no longer than a head width. Here every pair of heads
// of one staff position on neighbouring stems is searched above and below for a short curved stroke that
// rises from near one head and falls to near the other; the heads of the first and last stems of the table
// are also paired with a copy of themselves moved by the stave height, for ties that enter or leave the
// system. A stroke that passes every geometric test is shown to the short-tie net, whose answer decides.
#include "recognition/symbols/LocLongLocalizer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// The short-tie net's classes: a tie bending below the heads (sagging) and one arching above them.
constexpr int kShortTieBelow = 207;
constexpr int kShortTieAbove = 208;
// A tie whose body covers more than this share (per mille) of the smaller of its and a known arc's body is
// that arc again.
constexpr int kKnownArcOverlapPerMille = 499;

// Heads further apart than H + S (left edge of the right head to right edge of the left one) are no pair.
int PairDistanceLimit(const TLongStaveGeometry& g) {
    return g.H + g.S;
}
// How far the search region reaches beyond the heads on the tie's side: 1.5 S, rounded up.
int RegionMargin(const TLongStaveGeometry& g) {
    return (3 * g.S + 1) / 2;
}
// A column of the stroke at least this high (2/3 S, rounded up) is no longer a tie's thin stroke.
int ThickFront(const TLongStaveGeometry& g) {
    return (4 * g.S + 3) / 6;
}
// The shortest middle run a tie may have: S / 2, rounded up.
int MinCandidateLength(const TLongStaveGeometry& g) {
    return (g.S + 1) / 2;
}
// Columns a trace looks ahead past a thick front for the stroke beyond a stave line: S / 2 + 1.
int CrossingLookAhead(const TLongStaveGeometry& g) {
    return (g.S + 1) / 2 + 1;
}
// The middle run must lie at least this far (S / 5, rounded) inside each end.
int MinEndInset(const TLongStaveGeometry& g) {
    return (2 * g.S + 5) / 10;
}
// Each end must rise at least S / 5 from the middle run towards the heads...
int MinEndRise(const TLongStaveGeometry& g) {
    return g.S / 5;
}
// ... and an end rising less than S / 4 makes ends that both sit on stave lines suspect.
int LowEndRise(const TLongStaveGeometry& g) {
    return g.S / 4;
}
// An end sits on a stave line when a line lies within max(3, S / 5) rows of its column run.
int LineTolerance(const TLongStaveGeometry& g) {
    return std::max(3, (g.S + 2) / 5);
}

TPixelRect ToPixelRect(const TShortRect& r) {
    return TPixelRect{r.left, r.top, r.right, r.bottom};
}
int CentreX(const TPixelRect& r) {
    return (r.left + r.right) / 2;
}
int CentreY(const TPixelRect& r) {
    return (r.top + r.bottom) / 2;
}
TBox ToBox(const TPixelRect& r) {
    return TBox{r.left, r.top, r.right - r.left, r.bottom - r.top};
}
int64_t Area(const TPixelRect& r) {
    return r.IsEmpty() ? 0 : int64_t(r.Width()) * int64_t(r.Height());
}
int64_t IntersectionArea(const TPixelRect& a, const TPixelRect& b) {
    const TPixelRect i{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
    return Area(i);
}
// The rows first .. last (inclusive) that a set of column runs spans.
int FrontHeight(const std::vector<TRunInterval>& front) {
    if (front.empty())
        return 0;
    int first = front.front().first, last = front.front().last;
    for (const TRunInterval& run : front) {
        first = std::min(first, run.first);
        last = std::max(last, run.last);
    }
    return last - first + 1;
}

// The y of stave line i (0 = top) at x, the lines spread evenly over the stave height.
int StaveLineY(const TLongStaveGeometry& g, int i, int x) {
    return g.TopLineY(x) + (g.L > 1 ? g.H * i / (g.L - 1) : 0);
}
// True when a stave line lies within tolerance rows of the rows first .. last at column x.
bool NearStaveLine(const TLongStaveGeometry& g, int x, int first, int last, int tolerance) {
    for (int i = 0; i < g.L; ++i) {
        const int y = StaveLineY(g, i, x);
        const int distance = y < first ? first - y : (y > last ? y - last : 0);
        if (distance <= tolerance)
            return true;
    }
    return false;
}

// One search between two heads: the first head, the second head and the side searched.
struct TTiePair {
    TPixelRect first;
    TPixelRect second;
    bool above = false;
};

// The state of one search region: the contour sets in use and the end pairs already found there.
struct TTieSearch {
    TTiePair pair;
    TPixelRect region; // where middle runs are taken from
    TBox traceBounds;  // where the contour traces may go: the region's rows, from head edge to head edge
    std::vector<std::pair<CArcheInfo::SPoint, CArcheInfo::SPoint>> foundEnds;
};

} // namespace

// ---- The stroke of a candidate, traced outwards from the middle run

namespace {

// Traces the stroke from the column run `start` of column x outwards (step -1: to the left, +1: to the
// right) through touching column runs. A front at least ThickFront high ends the trace unless it lies on a
// stave line and, within the look-ahead, the stroke comes out of it thin again; runs that are only a piece
// of a stave line never join the front, so the trace crosses lines instead of following them. The end is
// the last column with a thin front, at the front's row nearest the heads.
CArcheInfo::SPoint TraceTieEnd(const CRleImage& image, const TLongStaveGeometry& g, TRunInterval start, int x,
                               int step, bool above, const TBox& bounds, std::vector<TRunInterval>& front,
                               std::vector<TRunInterval>& next) {
    const int thick = ThickFront(g);
    const int lookAhead = CrossingLookAhead(g);
    const int lineThickness = std::max(1, g.L > 0 ? g.T / g.L : 1);       // one line's rows
    const int boundLeft = bounds.x, boundRight = bounds.x + bounds.width; // columns [left, right)

    // The runs that are more than a piece of stave line: a run no thicker than a line (and a little) lying
    // on a line is the line itself.
    auto strokeRuns = [&](const std::vector<TRunInterval>& runs, int column) {
        std::vector<TRunInterval> kept;
        for (const TRunInterval& run : runs) {
            const bool lineOnly = run.last - run.first + 1 <= lineThickness + 2 &&
                                  NearStaveLine(g, column, run.first, run.last, 1);
            if (!lineOnly)
                kept.push_back(run);
        }
        return kept;
    };
    auto endOf = [&](const std::vector<TRunInterval>& runs, int column) {
        int first = runs.front().first, last = runs.front().last;
        for (const TRunInterval& run : runs) {
            first = std::min(first, run.first);
            last = std::max(last, run.last);
        }
        return CArcheInfo::SPoint{column, above ? last : first};
    };

    front.assign(1, start);
    CArcheInfo::SPoint end = endOf(front, x);
    // Every step moves one column inside the bounds: the trace ends within their width.
    for (int column = x + step; column >= boundLeft && column < boundRight;) {
        next.clear();
        image.GetTouchingColumnRuns(front, column, true, bounds, next);
        if (next.empty())
            break;
        // The stroke leaves a stave line it touched; it runs along one only when nothing else is left.
        if (std::vector<TRunInterval> stroke = strokeRuns(next, column); !stroke.empty())
            next.swap(stroke);
        if (FrontHeight(next) < thick) {
            front.swap(next);
            end = endOf(front, column);
            column += step;
            continue;
        }
        // A thick front on a stave line: the stroke may be crossing the line at a steep angle. Look ahead
        // for a column where it comes out of the line thin again.
        const CArcheInfo::SPoint extreme = endOf(next, column);
        int min = extreme.y, max = extreme.y;
        for (const TRunInterval& run : next) {
            min = std::min(min, run.first);
            max = std::max(max, run.last);
        }
        if (!NearStaveLine(g, column, min, max, 0))
            break;
        std::vector<TRunInterval> ahead = next;
        bool crossed = false;
        int aheadColumn = column;
        for (int k = 1; k <= lookAhead && !crossed; ++k) {
            aheadColumn = column + k * step;
            if (aheadColumn < boundLeft || aheadColumn >= boundRight)
                break;
            std::vector<TRunInterval> beyond;
            image.GetTouchingColumnRuns(ahead, aheadColumn, true, bounds, beyond);
            if (beyond.empty())
                break;
            std::vector<TRunInterval> stroke = strokeRuns(beyond, aheadColumn);
            if (!stroke.empty() && FrontHeight(stroke) < thick) {
                front.swap(stroke);
                crossed = true;
            } else {
                ahead.swap(beyond);
            }
        }
        if (!crossed)
            break;
        end = endOf(front, aheadColumn);
        column = aheadColumn + step;
    }
    return end;
}

} // namespace

// ---- The search

namespace {

// The ends' tests of a traced candidate (width, place beside the heads, inset of the middle run, rise,
// stave lines); true when the candidate may be a tie.
bool EndsAcceptable(const CRleImage& image, const TLongStaveGeometry& g, const TTiePair& pair,
                    const TArcSegment& run, CArcheInfo::SPoint left, CArcheInfo::SPoint right) {
    if (right.x - left.x > g.H)
        return false;
    if (left.x < pair.first.left || right.x >= pair.second.right)
        return false;
    const int inset = MinEndInset(g);
    if (run.x0 - left.x < inset || right.x - (run.x1 - 1) < inset)
        return false;
    const int riseLeft = pair.above ? left.y - run.y : run.y - left.y;
    const int riseRight = pair.above ? right.y - run.y : run.y - right.y;
    if (std::min(riseLeft, riseRight) < MinEndRise(g))
        return false;
    if (std::min(riseLeft, riseRight) < LowEndRise(g)) {
        const int tolerance = LineTolerance(g);
        auto onLine = [&](CArcheInfo::SPoint p) {
            int y = p.y, end = 0;
            if (image.GetColumnRun(p.x, y, end) != 0 || end <= y)
                return NearStaveLine(g, p.x, p.y, p.y, tolerance);
            return NearStaveLine(g, p.x, y, end - 1, tolerance);
        };
        if (onLine(left) && onLine(right))
            return false;
    }
    return true;
}

} // namespace

namespace {

// True when (x, y) lies in a head box of a stem of one of the first `staves` staves of the hub.
bool IsInsideAnyHead(CLocPageHub& hub, int staves, int x, int y) {
    for (int i = 0; i < staves; ++i) {
        CLocStave& stave = hub.GetOrCreateStave(i);
        const int stems = std::clamp(stave.GetStemCount(), 0, 256);
        for (int s = 0; s < stems; ++s) {
            const CLocStem& stem = stave.GetStem(s);
            const int notes = std::clamp(stem.noteCount, 0, CLocStem::kMaxNotes);
            for (int n = 0; n < notes; ++n) {
                const TShortRect& box = stem.GetNote(n).headBox;
                if (x >= box.left && x < box.right && y >= box.top && y < box.bottom)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

void CLocLongLocalizer::FindTiesBetweenNotes() {
    const TLongStaveGeometry& g = m_geometry;
    if (m_image == nullptr || m_hub == nullptr || g.S <= 0 || g.H <= 0 || !m_image->IsBuilt())
        return;
    CLocStave& stave = m_hub->GetOrCreateStave(m_staveIndex);
    const int stemCount = std::clamp(stave.GetStemCount(), 0, 256);
    const int distanceLimit = PairDistanceLimit(g);
    // The heads of every stave searched so far and of this one (the hub keeps at most 64 staves).
    const int headStaves = std::clamp(std::max(m_staveCount, m_staveIndex + 1), 0, 64);

    // A stroke candidate of one row inside one region: trace, test, classify and file it.
    auto tryCandidate = [&](TTieSearch& search, const TArcSegment& run) {
        const TTiePair& pair = search.pair;
        const int thick = ThickFront(g);
        int y0 = run.y, y1 = 0;
        if (m_image->GetColumnRun(run.x0, y0, y1) != 0 || y1 <= y0 || y1 - y0 >= thick)
            return;
        TRunInterval leftRun{y0, y1 - 1};
        y0 = run.y;
        if (m_image->GetColumnRun(run.x1 - 1, y0, y1) != 0 || y1 <= y0 || y1 - y0 >= thick)
            return;
        TRunInterval rightRun{y0, y1 - 1};
        if (run.x1 - run.x0 < MinCandidateLength(g))
            return;

        m_contourA.clear();
        m_contourB.clear();
        const CArcheInfo::SPoint left = TraceTieEnd(*m_image, g, leftRun, run.x0, -1, pair.above,
                                                    search.traceBounds, m_contourA, m_contourB);
        m_contourA.clear();
        m_contourB.clear();
        const CArcheInfo::SPoint right = TraceTieEnd(*m_image, g, rightRun, run.x1 - 1, +1, pair.above,
                                                     search.traceBounds, m_contourA, m_contourB);
        if (!EndsAcceptable(*m_image, g, pair, run, left, right))
            return;
        // The middle of the stroke must not lie in a head: that is a head's outline, not a tie.
        const int top = std::min({left.y, right.y, run.y}), bottom = std::max({left.y, right.y, run.y});
        if (IsInsideAnyHead(*m_hub, headStaves, (left.x + right.x) / 2, (top + bottom) / 2))
            return;
        for (const auto& ends : search.foundEnds)
            if (ends.first == left && ends.second == right)
                return;
        search.foundEnds.emplace_back(left, right);

        CArcheInfo tie(m_image, m_hub);
        tie.kind = CArcheInfo::kKindTie;
        tie.sagging = !pair.above;
        tie.leftEnd = left;
        tie.rightEnd = right;
        tie.box = TPixelRect{left.x, top, right.x + 1, bottom + 1};
        RefineBox(tie);
        tie.UpdateBodyBox();
        tie.stave = FindStaveOfPoint(m_staveIndex, pair.above ? -1 : 1, tie.box.left, CentreY(tie.box));
        for (const std::unique_ptr<CArcheInfo>& known : m_arcs) {
            if (known->IsHairpin())
                continue;
            const int64_t smaller = std::min(Area(known->body), Area(tie.body));
            if (IntersectionArea(known->body, tie.body) * 1000 > smaller * kKnownArcOverlapPerMille)
                return;
        }
        TPixelRect around{left.x, top, right.x + 1, bottom + 1};
        m_image->ClipRectToPage(around);
        if (around.IsEmpty())
            return;
        TPixelRect square;
        square.left = CentreX(around) - g.H / 2;
        square.top = CentreY(around) - g.H / 2;
        square.right = square.left + g.H;
        square.bottom = square.top + g.H;
        m_image->ClipRectToPage(square);
        if (square.IsEmpty())
            return;
        if (ClassifyShortTie(square) != (pair.above ? kShortTieAbove : kShortTieBelow))
            return;
        m_arcs.push_back(std::make_unique<CArcheInfo>(tie));
    };

    // One pair, one side: the rows of the region from the far side towards the heads.
    auto searchPair = [&](const TPixelRect& first, const TPixelRect& second, bool above) {
        TTieSearch search;
        search.pair = TTiePair{first, second, above};
        const int margin = RegionMargin(g);
        TPixelRect& region = search.region;
        region.left = CentreX(first);
        region.right = CentreX(second);
        region.top = above ? first.top - margin : CentreY(first) + 1;
        region.bottom = above ? CentreY(second) + margin : second.bottom + margin;
        m_image->ClipRectToPage(region);
        if (region.IsEmpty())
            return;
        TPixelRect bounds{first.left - 1, region.top, second.right + 1, region.bottom};
        m_image->ClipRectToPage(bounds);
        search.traceBounds = ToBox(bounds);
        for (int i = 0; i < region.Height(); ++i) {
            const int y = above ? region.top + i : region.bottom - 1 - i;
            for (int x = region.left; x < region.right;) {
                int start = x, end = 0;
                const int gap = m_image->GetRowRun(start, end, y);
                if (end <= x)
                    break;
                if (gap == 0 && start >= region.left && end <= region.right)
                    tryCandidate(search, TArcSegment{start, y, end});
                x = end;
            }
        }
    };
    auto searchBoth = [&](const TPixelRect& first, const TPixelRect& second) {
        searchPair(first, second, true);
        searchPair(first, second, false);
    };
    auto shifted = [](TPixelRect r, int dx) {
        r.left += dx;
        r.right += dx;
        return r;
    };

    // The table runs right to left: a later stem's head is the left one of a pair.
    for (int s = stemCount - 1; s >= 0; --s) {
        const CLocStem& stem = stave.GetStem(s);
        const int notes = std::clamp(stem.noteCount, 0, CLocStem::kMaxNotes);
        for (int n = 0; n < notes; ++n) {
            const CLocNote& head = stem.GetNote(n);
            const TPixelRect headBox = ToPixelRect(head.headBox);
            bool paired = false;
            for (int e = s - 1; e >= 0 && !paired; --e) {
                const CLocStem& earlier = stave.GetStem(e);
                const int earlierNotes = std::clamp(earlier.noteCount, 0, CLocStem::kMaxNotes);
                for (int m = 0; m < earlierNotes; ++m) {
                    const CLocNote& partner = earlier.GetNote(m);
                    if (partner.position != head.position ||
                        std::abs(int(partner.headBox.left) - int(head.headBox.right)) > distanceLimit)
                        continue;
                    searchBoth(headBox, ToPixelRect(partner.headBox));
                    paired = true;
                    break;
                }
            }
            // Ties entering the system before the leftmost stem, and leaving it after the rightmost one.
            if (s == stemCount - 1)
                searchBoth(shifted(headBox, -g.H), headBox);
            if (s == 0)
                searchBoth(headBox, shifted(headBox, g.H));
        }
    }
}

int CLocLongLocalizer::ClassifyShortTie(const TPixelRect& square) const {
    sagacor::Sagacor* classifier = m_hub != nullptr ? m_hub->GetClassifier() : nullptr;
    if (classifier == nullptr || square.IsEmpty())
        return 0;
    return classifier->ClassifyShortTie(ToBox(square)).classId;
}
