// The arc end tracers (row walkers and line followers), the anchoring of the ends on note heads and the
// refinement of an arc's box.
//
// An arc is grown from one horizontal segment of the row scan: the segment is the row where the curve is
// flattest (the apex of an arched arc, the bottom of a sagging one). Each end is traced outwards from the
// segment's first or last column, row by row towards the ends (upwards for sagging arcs, downwards for
// arched ones). All image access goes through the run tables; every walk is capped by its corridor, the page
// or its region.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocNote.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocLongLocalizer.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// A row walker steps over a white gap to a black run at most this many pixels beside the current x.
constexpr int kWalkerGap = 3;
// A run wider than this many head widths (W) near the corridor's limit hands over to the line follower.
constexpr int kWideRunHeads = 3;
// Within this many rows of the corridor's limit a doubling run hands over to the line follower (rows).
constexpr int kDoublingLimitRows = 2;
// An edge that moves at most this many pixels from row to row counts as standing still (pixels).
constexpr int kStillEdge = 2;
// A line follower that moves less than this in both x and y found nothing (pixels).
constexpr int kMinFollowMove = 2;
// The walkers' corridor keeps this fraction of a line spacing (S) clear of the stave lines.
constexpr double kCorridorMargin = 0.1;
// The outside tracers' end tolerance, in head widths (W).
constexpr int kEndToleranceHeads = 2;

int OuterEdge(const TRunInterval& run, int side) {
    return side < 0 ? run.first : run.last;
}

int RunWidth(const TRunInterval& run) {
    return run.last - run.first + 1;
}

// The black run of row y holding x.
bool BlackRowRun(const CRleImage& image, int x, int y, TRunInterval& run) {
    int first = x, end = 0;
    if (image.GetRowRun(first, end, y) != 0 || !(first <= x && x < end))
        return false;
    run = TRunInterval{first, end - 1};
    return true;
}

bool IsBlack(const CRleImage& image, int x, int y) {
    TRunInterval run;
    return BlackRowRun(image, x, y, run);
}

// The black run of row y nearest x within gap pixels of it; of two equally near runs the one on the outer
// side (side < 0: left) wins.
bool NearbyRowRun(const CRleImage& image, int x, int y, int gap, int side, TRunInterval& run) {
    const int first = std::max(0, x - gap);
    const int last = std::min(image.GetWidth() - 1, x + gap);
    if (first > last)
        return false;
    const TRunInterval interval{first, last};
    std::array<TRunInterval, 2 * kWalkerGap + 2> listed{};
    int count = int(listed.size());
    image.ListRowRuns(std::span<const TRunInterval>(&interval, 1), y, listed, count, 0);
    int best = -1, bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        const TRunInterval& r = listed[size_t(i)];
        const int distance = r.first > x ? r.first - x : (r.last < x ? x - r.last : 0);
        const bool outer = side < 0 ? r.last < x : r.first > x;
        if (distance > gap)
            continue;
        if (best < 0 || distance < bestDistance || (distance == bestDistance && outer)) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return false;
    run = listed[size_t(best)];
    return true;
}

int LineY(const CArcheInfo::SLine& line, int x) {
    if (line.x1 == line.x0)
        return line.y0;
    const double slope = double(line.y1 - line.y0) / double(line.x1 - line.x0);
    return line.y0 + int(slope * double(x - line.x0));
}

// The settings of one end's walk.
struct TEndWalk {
    int side = -1;        // -1 the left end, +1 the right end
    int dir = -1;         // -1 upwards (sagging arcs), +1 downwards (arched arcs)
    bool inStave = false; // the in-stave walkers: no corridor, no gap skipping, no hand-back
    int lo = 0;           // the corridor's rows [lo, hi)
    int hi = 0;
    int W = 0;
    int B = 0;
    int T = 0;
};

enum class EFollow { Failed, Moved };

// The line follower: from the end reached on row y with the row's run, a straight line through the run's
// middle and the last black row of the column at the run's outer edge (in the walking direction), followed
// column by column outwards while its pixel is black. The page width caps it.
EFollow FollowLine(const CRleImage& image, const TEndWalk& walk, const TRunInterval& run, int y,
                   CArcheInfo::SPoint& end, CArcheInfo::SLine& line) {
    const int xe = OuterEdge(run, walk.side);
    int top = y, bottom = 0;
    if (image.GetColumnRun(xe, top, bottom) != 0 || !(top <= y && y < bottom))
        return EFollow::Failed;
    const int ye = walk.dir < 0 ? top : bottom - 1;
    line = CArcheInfo::SLine{xe, ye, (run.first + run.last) / 2, y};
    CArcheInfo::SPoint last{xe, ye};
    if (line.x1 != line.x0) {
        for (int x = xe + walk.side; x >= 0 && x < image.GetWidth(); x += walk.side) {
            const int ly = LineY(line, x);
            if (ly < 0 || ly >= image.GetHeight() || !IsBlack(image, x, ly))
                break;
            last = CArcheInfo::SPoint{x, ly};
        }
    }
    if (std::abs(last.x - xe) < kMinFollowMove && std::abs(last.y - y) < kMinFollowMove)
        return EFollow::Failed;
    end = last;
    return EFollow::Moved;
}

// Traces one end from (x, y), which must be black. False when the end cannot be traced: the start is white,
// or an outside line follower that had to find the end found nothing.
bool TraceEnd(const CRleImage& image, const TEndWalk& walk, int x, int y, CArcheInfo::SPoint& end,
              CArcheInfo::SLine& followed, bool& hasFollowed) {
    TRunInterval run;
    if (!BlackRowRun(image, x, y, run))
        return false;
    CArcheInfo::SPoint current{OuterEdge(run, walk.side), y};
    CArcheInfo::SPoint remembered = current;
    int stillRows = 0;
    const int height = image.GetHeight();
    // Every round takes a new row or moves the end at least kMinFollowMove columns outwards.
    const int64_t cap = int64_t(height) + int64_t(image.GetWidth()) + 2;
    for (int64_t round = 0; round < cap; ++round) {
        const int ny = current.y + walk.dir;
        if (ny < 0 || ny >= height)
            break;
        if (!walk.inStave && (ny < walk.lo || ny >= walk.hi))
            break;
        TRunInterval next;
        if (!BlackRowRun(image, current.x, ny, next)) {
            if (walk.inStave || !NearbyRowRun(image, current.x, ny, kWalkerGap, walk.side, next))
                break;
        }
        const int width = RunWidth(next);
        const int previous = RunWidth(run);
        const int toLimit = walk.dir < 0 ? ny - walk.lo : walk.hi - 1 - ny;
        const bool doubles = width > 2 * previous;
        const bool handOver = walk.inStave
                                  ? doubles
                                  : (width > kWideRunHeads * walk.W && toLimit <= walk.T / 5) ||
                                        (doubles && (previous < walk.W || toLimit <= kDoublingLimitRows));
        if (handOver) {
            CArcheInfo::SPoint moved;
            CArcheInfo::SLine line;
            const EFollow result = FollowLine(image, walk, run, current.y, moved, line);
            if (walk.inStave) {
                // The in-stave follower moves the end only onto a thin run and never hands back.
                TRunInterval there;
                if (result == EFollow::Moved && BlackRowRun(image, moved.x, moved.y, there) &&
                    RunWidth(there) < walk.W) {
                    current = moved;
                    followed = line;
                    hasFollowed = true;
                }
                break;
            }
            if (result == EFollow::Failed)
                return false;
            current = moved;
            followed = line;
            hasFollowed = true;
            TRunInterval there;
            if (!BlackRowRun(image, moved.x, moved.y, there) || RunWidth(there) >= walk.W)
                break;
            // A thin run again: the row walker goes on from the follower's end.
            run = there;
            remembered = current;
            stillRows = 0;
            continue;
        }
        const int edge = OuterEdge(next, walk.side);
        if (std::abs(edge - OuterEdge(run, walk.side)) <= kStillEdge &&
            std::abs(edge - remembered.x) <= kStillEdge) {
            if (++stillRows > walk.B / 2) {
                current = remembered; // the curve has turned vertical
                break;
            }
        } else {
            remembered = current;
            stillRows = 0;
        }
        current = CArcheInfo::SPoint{edge, ny};
        run = next;
    }
    end = current;
    return true;
}

// The end codes of a contour trace.
constexpr int kContourDied = 0;
constexpr int kContourOnLine = 2;
constexpr int kContourTall = 3;

TBox BoxOf(const TPixelRect& rect) {
    return TBox{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

bool Overlaps(const TRunInterval& a, const TRunInterval& b) {
    return a.first <= b.last && b.first <= a.last;
}

} // namespace

// ---- End tracers

bool CLocLongLocalizer::TraceArcEnds(const TArcSegment& segment, bool sagging, bool inStave,
                                     CArcheInfo& arc) {
    if (m_image == nullptr || !m_image->IsBuilt() || segment.x1 <= segment.x0)
        return false;
    const TLongStaveGeometry& g = m_geometry;
    if (!inStave)
        m_endTolerance = kEndToleranceHeads * g.W;

    // The corridor of an end starting at (x, y): between this stave's bottom line and the next stave's top
    // line for an end below the stave, else between the previous stave's bottom line and this stave's top
    // line, each kept a tenth of a spacing clear of the lines.
    const int height = m_image->GetHeight();
    const auto corridor = [&](int x, int y, TEndWalk& walk) {
        const int margin = int(kCorridorMargin * double(g.S));
        if (y > g.BottomLineY(x)) {
            walk.lo = g.BottomLineY(x) + margin;
            walk.hi = m_staveIndex + 1 < m_staveCount ? GeometryOfStave(m_staveIndex + 1).TopLineY(x) - margin
                                                      : height;
        } else {
            walk.lo = m_staveIndex > 0 && m_staveIndex - 1 < m_staveCount
                          ? GeometryOfStave(m_staveIndex - 1).BottomLineY(x) + margin
                          : 0;
            walk.hi = g.TopLineY(x) - margin;
        }
        walk.lo = std::clamp(walk.lo, 0, height);
        walk.hi = std::clamp(walk.hi, 0, height);
    };

    TEndWalk left;
    left.side = -1;
    left.dir = sagging ? -1 : 1;
    left.inStave = inStave;
    left.W = g.W;
    left.B = g.B;
    left.T = g.T;
    TEndWalk right = left;
    right.side = 1;
    if (!inStave) {
        corridor(segment.x0, segment.y, left);
        corridor(segment.x1 - 1, segment.y, right);
    }

    CArcheInfo::SPoint leftEnd, rightEnd;
    CArcheInfo::SLine followed;
    bool hasFollowed = false;
    if (!TraceEnd(*m_image, left, segment.x0, segment.y, leftEnd, followed, hasFollowed) ||
        !TraceEnd(*m_image, right, segment.x1 - 1, segment.y, rightEnd, followed, hasFollowed))
        return false;
    // The ends never lie inside the segment they were traced from.
    leftEnd.x = std::min(leftEnd.x, segment.x0);
    rightEnd.x = std::max(rightEnd.x, segment.x1 - 1);
    arc.leftEnd = leftEnd;
    arc.rightEnd = rightEnd;
    if (hasFollowed)
        arc.lineA = followed;
    return true;
}

// ---- Anchoring the ends on note heads

void CLocLongLocalizer::AnchorEndsOnHeads(const TArcSegment& segment, CArcheInfo& arc) {
    if (m_image == nullptr || !m_image->IsBuilt() || m_hub == nullptr)
        return;
    const TLongStaveGeometry& g = m_geometry;
    if (g.S <= 0)
        return;
    const int L = arc.leftEnd.x, R = arc.rightEnd.x;
    if (R < L)
        return;

    // The search box: three times the arc's width centred on it, from the segment's row to 3S beyond the
    // farther end on the side the ends lie.
    TPixelRect search;
    search.left = 2 * L - R;
    search.right = search.left + 3 * (R - L) + 1;
    if (arc.sagging) {
        search.top = std::min(arc.leftEnd.y, arc.rightEnd.y) - 3 * g.S;
        search.bottom = segment.y + 1;
    } else {
        search.top = segment.y;
        search.bottom = std::max(arc.leftEnd.y, arc.rightEnd.y) + 3 * g.S + 1;
    }
    const auto inside = [&](const TShortRect& head) {
        return !head.IsEmpty() && head.left >= search.left && head.right <= search.right &&
               head.top >= search.top && head.bottom <= search.bottom;
    };
    const auto centre = [](const TShortRect& head) {
        return CArcheInfo::SPoint{(head.left + head.right) / 2, (head.top + head.bottom) / 2};
    };

    // 1. The best pair of heads of one staff position: for each head of each stem, later stems first, the
    // nearest earlier stem holding a head of that position gives its partner.
    CLocStave& stave = m_hub->GetOrCreateStave(m_staveIndex);
    const int stemCount = std::clamp(stave.GetStemCount(), 0, CLocStave::kStemCapacity);
    const CLocNote* bestFirst = nullptr;
    const CLocNote* bestPartner = nullptr;
    int64_t bestScore = 0;
    for (int j = stemCount - 1; j >= 1; --j) {
        const CLocStem& later = stave.GetStem(j);
        const int laterNotes = std::clamp(later.noteCount, 0, CLocStem::kNoteSlots);
        for (int a = 0; a < laterNotes; ++a) {
            const CLocNote& first = later.notes[size_t(a)];
            const CLocNote* partner = nullptr;
            for (int i = j - 1; i >= 0 && partner == nullptr; --i) {
                const CLocStem& earlier = stave.GetStem(i);
                const int earlierNotes = std::clamp(earlier.noteCount, 0, CLocStem::kNoteSlots);
                for (int b = 0; b < earlierNotes && partner == nullptr; ++b)
                    if (earlier.notes[size_t(b)].position == first.position)
                        partner = &earlier.notes[size_t(b)];
            }
            if (partner == nullptr)
                continue;
            const TShortRect& fh = first.headBox;
            const TShortRect& ph = partner->headBox;
            if (!(fh.left < ph.left) || fh.left > segment.x0 || ph.right < segment.x1 || !inside(fh) ||
                !inside(ph))
                continue;
            const CArcheInfo::SPoint fc = centre(fh), pc = centre(ph);
            const auto sq = [](int64_t d) { return d * d; };
            const int64_t score =
                sq(fc.x - L) + sq(fc.y - arc.leftEnd.y) + sq(pc.x - R) + sq(pc.y - arc.rightEnd.y);
            if (bestFirst == nullptr || score < bestScore) {
                bestFirst = &first;
                bestPartner = partner;
                bestScore = score;
            }
        }
    }
    if (bestFirst == nullptr)
        return;

    // 2. A box at each head, from its centre towards the other head and towards the arc's side.
    const int down = arc.sagging ? 1 : -1; // the arc lies below sagging ends' heads, above arched ones'
    const auto headBox = [&](const TShortRect& head, int towards) {
        const CArcheInfo::SPoint c = centre(head);
        const int reachX = (3 * g.S + 1) / 2 + head.Width() / 2;
        const int reachY = (3 * g.S + 1) / 2 + head.Height() / 2;
        TPixelRect box;
        box.left = towards > 0 ? c.x : c.x - reachX;
        box.right = towards > 0 ? c.x + reachX + 1 : c.x + 1;
        box.top = down > 0 ? c.y : c.y - reachY;
        box.bottom = down > 0 ? c.y + reachY + 1 : c.y + 1;
        m_image->ClipRectToPage(box);
        return box;
    };
    const TPixelRect leftBox = headBox(bestFirst->headBox, 1);
    const TPixelRect rightBox = headBox(bestPartner->headBox, -1);
    if (leftBox.IsEmpty() || rightBox.IsEmpty())
        return;

    // The traces and the black paths stay between the two heads' centres and within the search box's rows.
    TPixelRect region;
    region.left = centre(bestFirst->headBox).x;
    region.right = centre(bestPartner->headBox).x + 1;
    region.top = search.top;
    region.bottom = search.bottom;
    m_image->ClipRectToPage(region);
    if (region.IsEmpty())
        return;

    // 3. The contour traces of each box, each moving away from its head.
    std::vector<TContourTrace> leftTraces, rightTraces;
    TraceHeadContours(leftBox, 1, region, leftTraces);
    TraceHeadContours(rightBox, -1, region, rightTraces);

    // 4. The first pair, nearest the heads first, whose ranges overlap and whose directions fit the arc:
    // towards the other head a sagging arc's stroke climbs back to the heads, an arched one's comes down.
    const auto fits = [&](const TContourTrace& t) {
        return arc.sagging ? t.end.y <= t.start.y : t.end.y >= t.start.y;
    };
    for (auto a = leftTraces.rbegin(); a != leftTraces.rend(); ++a) {
        if (!fits(*a))
            continue;
        const int aLo = std::min(a->start.x, a->end.x), aHi = std::max(a->start.x, a->end.x);
        for (auto b = rightTraces.rbegin(); b != rightTraces.rend(); ++b) {
            const int bLo = std::min(b->start.x, b->end.x), bHi = std::max(b->start.x, b->end.x);
            if (!fits(*b) || aHi < bLo || bHi < aLo)
                continue;
            if (IsBlackPathBetween(a->start, arc.leftEnd, region))
                arc.leftEnd = a->start;
            if (IsBlackPathBetween(b->start, arc.rightEnd, region))
                arc.rightEnd = b->start;
            return;
        }
    }
}

void CLocLongLocalizer::TraceHeadContours(const TPixelRect& box, int away, const TPixelRect& region,
                                          std::vector<TContourTrace>& traces) {
    const TLongStaveGeometry& g = m_geometry;
    // A front this tall has reached a head or a stem ((4S + 3) / 6 rows).
    const int tall = std::max(1, (4 * g.S + 3) / 6);
    // A front this close to a stave line lies on it (pixels; at least 3, else (S + 2) / 5).
    const int lineReach = std::max(3, (g.S + 2) / 5);
    const TBox bounds = BoxOf(region);
    const int columns = box.right - box.left;
    std::vector<std::vector<TRunInterval>> visited(size_t(std::max(0, columns)));
    const auto markVisited = [&](int x, const std::vector<TRunInterval>& runs) {
        if (x < box.left || x >= box.right)
            return;
        for (TRunInterval r : runs) {
            r.first = std::max(r.first, box.top);
            r.last = std::min(r.last, box.bottom - 1);
            if (r.first <= r.last)
                visited[size_t(x - box.left)].push_back(r);
        }
    };
    const auto onStaveLine = [&](int x, int first, int last) {
        if (m_stave == nullptr)
            return false;
        const TStaveLines lines = StaveLinesAt(*m_stave, x);
        for (int k = 0; k < lines.lineCount; ++k) {
            const int y = lines.y[size_t(k)];
            if (y >= first - lineReach && y <= last + lineReach)
                return true;
        }
        return false;
    };

    const TRunInterval boxRows{box.top, box.bottom - 1};
    const TBox boxBounds = BoxOf(box);
    // The columns from the side nearer the other head towards the head.
    for (int i = 0; i < columns; ++i) {
        const int x = away > 0 ? box.right - 1 - i : box.left + i;
        m_rowSetA.clear();
        m_image->CollectColumnRuns(std::span<const TRunInterval>(&boxRows, 1), x, m_rowSetA, boxBounds, 0,
                                   false);
        for (const TRunInterval& start : m_rowSetA) {
            const std::vector<TRunInterval>& seen = visited[size_t(x - box.left)];
            if (std::any_of(seen.begin(), seen.end(),
                            [&](const TRunInterval& v) { return Overlaps(v, start); }))
                continue;
            // A start run this tall (on the page, not only inside the box) is the head or a stem itself, not
            // a stroke leaving it.
            int runTop = start.first, runEnd = 0;
            m_image->GetColumnRun(x, runTop, runEnd);
            if (runEnd - runTop >= tall)
                continue;
            m_contourA.assign(1, start);
            markVisited(x, m_contourA);
            TContourTrace trace;
            trace.start = CArcheInfo::SPoint{x, (start.first + start.last) / 2};
            int cx = x, first = start.first, last = start.last;
            trace.code = kContourDied;
            // The region caps the trace: it never leaves the columns between the heads.
            for (int nx = x + away; nx >= region.left && nx < region.right; nx += away) {
                m_contourB.clear();
                m_image->GetTouchingColumnRuns(m_contourA, nx, true, bounds, m_contourB);
                if (m_contourB.empty())
                    break;
                first = m_contourB.front().first;
                last = m_contourB.front().last;
                for (const TRunInterval& r : m_contourB) {
                    first = std::min(first, r.first);
                    last = std::max(last, r.last);
                }
                markVisited(nx, m_contourB);
                std::swap(m_contourA, m_contourB);
                cx = nx;
                if (last - first + 1 >= tall) {
                    trace.code = kContourTall;
                    break;
                }
                if (onStaveLine(nx, first, last)) {
                    trace.code = kContourOnLine;
                    break;
                }
            }
            trace.end = CArcheInfo::SPoint{cx, (first + last) / 2};
            if (trace.code == kContourTall || trace.code == kContourOnLine)
                traces.push_back(trace);
        }
    }
}

bool CLocLongLocalizer::IsBlackPathBetween(const CArcheInfo::SPoint& from, const CArcheInfo::SPoint& to,
                                           const TPixelRect& region) {
    if (m_image == nullptr)
        return false;
    int top = from.y, end = 0;
    if (m_image->GetColumnRun(from.x, top, end) != 0 || !(top <= from.y && from.y < end))
        return false;
    const TBox bounds = BoxOf(region);
    m_contourA.assign(1, TRunInterval{top, end - 1});
    const int step = to.x > from.x ? 1 : -1;
    // Capped by the distance between the two columns.
    for (int x = from.x; x != to.x;) {
        x += step;
        m_contourB.clear();
        m_image->GetTouchingColumnRuns(m_contourA, x, true, bounds, m_contourB);
        if (m_contourB.empty())
            return false;
        std::swap(m_contourA, m_contourB);
    }
    return std::any_of(m_contourA.begin(), m_contourA.end(),
                       [&](const TRunInterval& r) { return r.first <= to.y && to.y <= r.last; });
}

// ---- Refining the box

void CLocLongLocalizer::RefineBox(CArcheInfo& arc) const {
    TPixelRect& box = arc.box;
    if (m_image == nullptr || !m_image->IsBuilt())
        return;
    const int B = m_geometry.B;
    TPixelRect clipped = box;
    m_image->ClipRectToPage(clipped);
    if (clipped.IsEmpty() || B <= 0)
        return;
    // The row the curve is flattest on: the box's top row for an arched arc, its bottom row for a sagging
    // one. The first column from each side whose run through that row is thinner than a beam (B) gives the
    // curve's thickness there.
    const int row = arc.sagging ? box.bottom - 1 : box.top;
    if (row < clipped.top || row >= clipped.bottom)
        return;
    const auto thinRun = [&](int x, int& top, int& end) {
        top = row;
        return m_image->GetColumnRun(x, top, end) == 0 && top <= row && row < end && end - top < B;
    };
    bool found = false;
    int newTop = 0, newBottom = 0;
    int top = 0, end = 0;
    const auto take = [&](int t, int e) {
        newTop = found ? std::min(newTop, t) : t;
        newBottom = found ? std::max(newBottom, e) : e;
        found = true;
    };
    for (int x = clipped.left; x < clipped.right; ++x)
        if (thinRun(x, top, end)) {
            take(top, end);
            break;
        }
    for (int x = clipped.right - 1; x >= clipped.left; --x)
        if (thinRun(x, top, end)) {
            take(top, end);
            break;
        }
    if (!found)
        return;
    if (arc.sagging)
        box.top = newTop;
    else
        box.bottom = newBottom;
}
