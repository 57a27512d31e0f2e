// Crescendo and decrescendo hairpins grown from the row scan's segments.
//
// A hairpin is two straight legs meeting at an apex. The row scan meets the upper leg first as a horizontal
// run at the open end; from the run's end on the apex side the upper leg is walked down to the apex, the
// lower leg is walked down from the apex to the open end, and the pair is accepted when the legs are of like
// length, lie clear of the staves and enclose white paper. A crescendo opens to the right, a decrescendo to
// the left; the decrescendo search is the crescendo's mirror image.
#include "recognition/symbols/LocLongLocalizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// A hairpin leg's horizontal extent, and the hairpin's length from apex to open end, is at least 2 W.
constexpr int kMinLegExtentInW = 2;
// The second leg is searched from the rows within 0.8 B below the apex.
constexpr double kSecondLegRowsInB = 0.8;
// A first leg walk fails after more than 0.6 B rows whose edge stays put (the second leg: B / 2 rows).
constexpr double kFirstLegStallInB = 0.6;
// The retry of the second leg two rows below the apex: the apex run is under 2 pixels wide, the first leg
// at most 3 W long and the retried run at most W wide.
constexpr int kRetryRowsBelowApex = 2;
constexpr int kRetryApexRunWidth = 2;
constexpr int kRetryFirstLegInW = 3;
// A hairpin broken over a line end leaves a piece whose narrow end is cut off open (a crescendo's
// continuation, a decrescendo's first piece): where no second leg starts at the first leg's end, one that
// ends in the same column, up to 1.5 S further down, makes the piece.
constexpr double kBluntOpeningInS = 1.5;
// Such a piece's narrow end lies at the line's edge: a continuation opens after the clef, key and time, up to
// 14 S from the stave's left end; a first piece reaches to within 1 S of the stave's right end.
constexpr double kBluntStartReachInS = 14.0;
constexpr double kBluntEndReachInS = 1.0;
// The legs at the open end are at least 0.6 T apart.
constexpr double kMinOpeningInT = 0.6;
// The legs' lengths may differ by max(W, 0.4 x the shorter length).
constexpr double kLegDifferenceOfShorter = 0.4;
// A hairpin lies at least 0.1 S clear of the stave it belongs to and of the next stave's top line.
constexpr double kStaveClearanceInS = 0.1;
// A dynamic mark whose right edge lies within S left of a hairpin's start (and reaches at most W / 2 into
// it) stands before the hairpin: the hairpin starts at the mark's chord.
constexpr int kDynamicBeforeHairpinInS = 1;
// The shape test: a white middle fits between the legs when it reaches at most B / 2 beyond either leg; a
// run of faults longer than W rejects; near the apex (hairpin longer than 3 W, legs closer than 2/3 B) a
// black middle ends the walk.
constexpr int kShapeApexLengthInW = 3;
constexpr double kShapeApexGapInB = 2.0 / 3.0;
// Shares of faulty columns and of the width left before the apex that a crescendo and a decrescendo bear.
constexpr double kCrescendoFaultShare = 0.45;
constexpr double kCrescendoLeftoverShare = 0.25;
constexpr double kDecrescendoFaultShare = 0.25;
constexpr double kDecrescendoLeftoverShare = 0.35;

// The end of a leg walk: the last edge reached, its row and the rows walked.
struct TLegWalk {
    int x = 0;
    int y = 0;
    int rows = 0;
    bool ok = false;
};

// Widens a leg's run [runStart, runEnd) of the row outwards (step -1: leftwards, +1: rightwards) over white
// gaps narrower than gapLimit. On a worn page pores and salt break a thin leg's rows into pieces, and a
// walk that kept only the piece under its edge would stop at the first break.
void BridgeRowGaps(const CRleImage& image, int row, int step, int gapLimit, int& runStart, int& runEnd) {
    if (step < 0) {
        while (runStart > 0) {
            int gap = runStart - 1, gapEnd = 0;
            if (image.GetRowRun(gap, gapEnd, row) == 0 || gap <= 0 || runStart - gap >= gapLimit)
                return;
            int before = gap - 1, beforeEnd = 0;
            if (image.GetRowRun(before, beforeEnd, row) != 0 || beforeEnd <= before)
                return;
            runStart = before;
        }
    } else {
        while (runEnd < image.GetWidth()) {
            int gap = runEnd, gapEnd = 0;
            if (image.GetRowRun(gap, gapEnd, row) == 0 || gapEnd >= image.GetWidth() ||
                gapEnd - runEnd >= gapLimit)
                return;
            int after = gapEnd, afterEnd = 0;
            if (image.GetRowRun(after, afterEnd, row) != 0 || afterEnd <= after)
                return;
            runEnd = afterEnd;
        }
    }
}

// The black run of the row that holds column x or, where x is white, the one that begins less than gapLimit
// beyond it on the `step` side (-1: left, +1: right): on a worn page a leg may begin a pixel or two off the
// column where the other leg ended. False when there is none.
bool RunAtOrBeside(const CRleImage& image, int row, int x, int step, int gapLimit, int& start, int& end) {
    start = x;
    if (image.GetRowRun(start, end, row) == 0)
        return end > start;
    if (step > 0) {
        if (end >= image.GetWidth() || end - x >= gapLimit)
            return false;
        start = end;
    } else {
        if (start <= 0 || x - start + 1 >= gapLimit)
            return false;
        start = start - 1;
    }
    return image.GetRowRun(start, end, row) == 0 && end > start;
}

// Walks a leg down from (x, y) row by row, keeping the run's edge on the side `step` points to (-1: the
// left edge, moving left; +1: the right edge, moving right). A white gap narrower than W/5 beside the edge
// is stepped over, and so are such gaps further out along the row; the walk ends where the next row is white
// for at least W/5 beyond the edge. It fails when the edge stays within W/5 of a remembered position for more
// than maxStall rows, or when the run is narrower than 2 W/5 while both its edges stay put (a vertical
// stroke). The edge only moves outwards or stays, and the stall rule ends a walk that stays: the walk ends
// inside the page.
TLegWalk WalkLeg(const CRleImage& image, int x, int y, int step, int W, double maxStall) {
    const int gapLimit = W / 5;
    TLegWalk walk{x, y, 0, false};
    int rememberedOuter = x, rememberedInner = x;
    int stalled = 0;
    for (int row = y + 1; row < image.GetHeight(); ++row) {
        int start = walk.x, end = 0;
        int runStart = 0, runEnd = 0; // the run that continues the leg: [runStart, runEnd)
        if (image.GetRowRun(start, end, row) == 0 && end > start) {
            runStart = start;
            runEnd = end;
        } else if (step < 0) {
            // White at the edge: [start, end) is the gap; the run before it may lie within the gap limit.
            if (start <= 0 || walk.x - start + 1 >= gapLimit)
                break;
            int before = start - 1, beforeEnd = 0;
            if (image.GetRowRun(before, beforeEnd, row) != 0 || beforeEnd <= before)
                break;
            runStart = before;
            runEnd = beforeEnd;
        } else {
            // White at the edge: the run after the gap may lie within the gap limit (none after the last).
            if (end <= walk.x || end >= image.GetWidth() || end - walk.x >= gapLimit)
                break;
            int after = end, afterEnd = 0;
            if (image.GetRowRun(after, afterEnd, row) != 0 || afterEnd <= after)
                break;
            runStart = after;
            runEnd = afterEnd;
        }
        BridgeRowGaps(image, row, step, gapLimit, runStart, runEnd);
        const int outer = step < 0 ? runStart : runEnd - 1;
        const int inner = step < 0 ? runEnd - 1 : runStart;
        const bool outerStays = std::abs(outer - rememberedOuter) <= gapLimit;
        const bool innerStays = std::abs(inner - rememberedInner) <= gapLimit;
        if (outerStays && innerStays && runEnd - runStart < 2 * gapLimit)
            return TLegWalk{};
        if (outerStays) {
            if (++stalled > maxStall)
                return TLegWalk{};
        } else {
            stalled = 0;
            rememberedOuter = outer;
        }
        if (!innerStays)
            rememberedInner = inner;
        // The edge never moves back: a run reaching less far outwards keeps the edge where it was.
        walk.x = step < 0 ? std::min(walk.x, outer) : std::max(walk.x, outer);
        walk.y = row;
        ++walk.rows;
    }
    walk.ok = walk.rows > 0;
    return walk;
}

double LegLength(const CArcheInfo::SLine& line) {
    return std::hypot(double(line.x1 - line.x0), double(line.y1 - line.y0));
}

int64_t Area(const TPixelRect& r) {
    return r.IsEmpty() ? 0 : int64_t(r.Width()) * int64_t(r.Height());
}

} // namespace

namespace {

// The shape test of a hairpin whose legs are lineA (upper) and lineB (lower), walked over the columns
// from the open end towards the apex; true accepts.
bool CheckHairpinShape(const CRleImage& image, const TLongStaveGeometry& g, const CArcheInfo& hairpin,
                       int openX, int apexX, double faultShare, double leftoverShare) {
    const int step = apexX < openX ? -1 : 1;
    const int width = std::abs(openX - apexX);
    if (width <= 0 || g.W <= 0)
        return false;
    const int reach = g.B / 2;
    const bool longEnough = width > kShapeApexLengthInW * g.W;
    int faults = 0, faultRun = 0, walked = 0;
    bool openingSeen = false;
    int x = openX;
    for (; x != apexX; x += step) {
        const int upper = hairpin.GetLineAY(x), lower = hairpin.GetLineBY(x);
        const int middle = (upper + lower) / 2;
        if (middle < 0 || middle >= image.GetHeight())
            return false;
        int y = middle, end = 0;
        const bool white = image.GetColumnRun(x, y, end) != 0 || end <= y;
        if (white && end <= y)
            end = image.GetHeight(); // white from the column's last run to the bottom of the page
        if (!white && openingSeen && longEnough && lower - upper < kShapeApexGapInB * g.B)
            break; // the legs have met: the apex is reached
        ++walked;
        if (white && y >= upper - reach && end - 1 <= lower + reach) {
            openingSeen = true;
            faultRun = 0;
        } else {
            ++faults;
            if (++faultRun > g.W)
                return false;
        }
    }
    if (walked == 0 || double(faults) / double(walked) > faultShare)
        return false;
    // Whatever lies between the end of the walk and the place where the legs cross is left over.
    int leftover = 0;
    for (; x != apexX && hairpin.GetLineBY(x) > hairpin.GetLineAY(x); x += step)
        ++leftover;
    return double(leftover) <= leftoverShare * double(width);
}

} // namespace

// ---- The two searches, mirror images of each other

namespace {

// What a hairpin search needs of its direction: the apex lies on the `towardsApex` side (-1 left for a
// crescendo, +1 right for a decrescendo) of the segment.
struct THairpinSide {
    int towardsApex;
    int kind;
};

} // namespace

// Grows a hairpin of the given side from the segment; the found hairpin (not yet filed) comes back in
// hairpin. Shared by FindCrescendo and FindDecrescendo.
// The second leg of a piece cut off by a line end: the first row from firstRow down to 1.5 S below the
// first leg's end holding a run whose narrow-end edge lies within W / 5 of column x, walked towards the
// open end. startY receives the row it starts in.
static TLegWalk WalkBluntSecondLeg(const CRleImage& image, const TLongStaveGeometry& g, int x, int firstRow,
                                   int towardsOpen, int& startY) {
    const int gapLimit = g.W / 5;
    const int lastRow = std::min(firstRow + int(kBluntOpeningInS * g.S), image.GetHeight() - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        int start = 0, end = 0;
        if (!RunAtOrBeside(image, row, x, towardsOpen, gapLimit, start, end))
            continue;
        const int narrowEdge = towardsOpen > 0 ? start : end - 1;
        if (std::abs(narrowEdge - x) >= gapLimit)
            continue;
        BridgeRowGaps(image, row, towardsOpen, gapLimit, start, end);
        const TLegWalk walk =
            WalkLeg(image, towardsOpen > 0 ? end - 1 : start, row, towardsOpen, g.W, g.B / 2.0);
        if (walk.ok) {
            startY = row;
            return walk;
        }
    }
    return TLegWalk{};
}

// Whether a blunt piece's narrow end at column x lies where a line cuts a hairpin: at the line's start for
// a piece opening rightwards, at its end for one opening leftwards.
static bool IsAtLineEdge(const TLongStaveGeometry& g, int x, int towardsOpen) {
    if (towardsOpen > 0)
        return x >= g.x0 && x <= g.x0 + int(kBluntStartReachInS * g.S);
    return x >= g.x1 - int(kBluntEndReachInS * g.S);
}

static bool GrowHairpin(const CLocLongLocalizer& localizer, const TArcSegment& segment, THairpinSide side,
                        CArcheInfo& hairpin) {
    const CRleImage* image = localizer.GetImage();
    const TLongStaveGeometry& g = localizer.Geometry();
    if (image == nullptr || !image->IsBuilt() || g.W <= 0 || g.S <= 0 || segment.x1 <= segment.x0)
        return false;
    const int W = g.W, B = g.B;

    // 1. Outside the stave only.
    const int middleX = segment.Middle();
    if (segment.y > g.TopLineY(middleX) && segment.y < g.BottomLineY(middleX))
        return false;

    // 2. The first (upper) leg, from the segment's end on the apex side down to the apex.
    const int apexSideX = side.towardsApex < 0 ? segment.x0 : segment.x1 - 1;
    const int openSideX = side.towardsApex < 0 ? segment.x1 - 1 : segment.x0;
    const TLegWalk first = WalkLeg(*image, apexSideX, segment.y, side.towardsApex, W, kFirstLegStallInB * B);
    if (!first.ok || first.y <= segment.y || std::abs(openSideX - first.x) < kMinLegExtentInW * W)
        return false;
    const int apexX = first.x, apexY = first.y;
    hairpin.lineA = CArcheInfo::SLine{openSideX, segment.y, apexX, apexY};
    hairpin.lengthA = LegLength(hairpin.lineA);

    // 3. The second (lower) leg, from a black run at (or just beside) the apex column within 0.8 B rows,
    // walked away from the apex; the trace reaching furthest wins.
    const int towardsOpen = -side.towardsApex;
    TLegWalk best;
    int bestStartY = 0;
    auto tryFrom = [&](int row, int maxRunWidth) {
        int start = 0, end = 0;
        if (!RunAtOrBeside(*image, row, apexX, towardsOpen, W / 5, start, end) || end - start > maxRunWidth)
            return;
        BridgeRowGaps(*image, row, towardsOpen, W / 5, start, end);
        const int edge = towardsOpen > 0 ? end - 1 : start;
        const TLegWalk walk = WalkLeg(*image, edge, row, towardsOpen, W, B / 2.0);
        if (walk.ok && (!best.ok || std::abs(walk.x - apexX) > std::abs(best.x - apexX))) {
            best = walk;
            bestStartY = row;
        }
    };
    const int secondRows = int(kSecondLegRowsInB * B);
    for (int row = apexY; row <= apexY + secondRows && row < image->GetHeight(); ++row)
        tryFrom(row, image->GetWidth());
    if (!best.ok) {
        int start = apexX, end = 0;
        const bool thinApex = image->GetRowRun(start, end, apexY) == 0 && end - start < kRetryApexRunWidth;
        if (thinApex && hairpin.lengthA <= kRetryFirstLegInW * W)
            tryFrom(apexY + kRetryRowsBelowApex, W);
    }
    if (!best.ok)
        best = WalkBluntSecondLeg(*image, g, apexX, apexY + secondRows + 1, towardsOpen, bestStartY);
    if (!best.ok)
        return false;
    hairpin.blunt = bestStartY > apexY + secondRows;
    if (hairpin.blunt && !IsAtLineEdge(g, apexX, towardsOpen))
        return false;
    hairpin.lineB = CArcheInfo::SLine{best.x, best.y, apexX, bestStartY};
    hairpin.lengthB = LegLength(hairpin.lineB);

    // 4. The open end: the nearer of the legs' outer ends; long enough and open enough.
    const int openX = side.towardsApex < 0 ? std::min(hairpin.lineA.x1, hairpin.lineB.x1)
                                           : std::max(hairpin.lineA.x1, hairpin.lineB.x1);
    if (std::abs(openX - apexX) < kMinLegExtentInW * W)
        return false;
    const int upperY = hairpin.GetLineAY(openX), lowerY = hairpin.GetLineBY(openX);
    if (double(lowerY - upperY) < kMinOpeningInT * g.T)
        return false;
    hairpin.kind = side.kind;
    hairpin.sagging = false;
    if (side.towardsApex < 0)
        hairpin.box = TPixelRect{apexX, upperY, openX + 1, lowerY + 1};
    else
        hairpin.box = TPixelRect{openX, upperY, apexX + 1, lowerY + 1};
    if (hairpin.box.IsEmpty())
        return false;

    // 5. Clear of the staves; belongs to the nearer one.
    if (localizer.AssignHairpinStave(hairpin))
        return false;

    // 6. Legs of like length.
    const double shorter = std::min(hairpin.lengthA, hairpin.lengthB);
    if (std::abs(hairpin.lengthA - hairpin.lengthB) > std::max(double(W), kLegDifferenceOfShorter * shorter))
        return false;

    // 7. White paper between the legs.
    return side.kind == CArcheInfo::kKindCrescendo ? localizer.CheckCrescendoShape(hairpin)
                                                   : localizer.CheckDecrescendoShape(hairpin);
}

bool CLocLongLocalizer::FindCrescendo(TArcSegment& segment) {
    CArcheInfo hairpin(m_image, m_hub);
    if (!GrowHairpin(*this, segment, THairpinSide{-1, CArcheInfo::kKindCrescendo}, hairpin))
        return false;
    m_arcs.push_back(std::make_unique<CArcheInfo>(hairpin));
    segment.x0 = hairpin.box.left;
    segment.x1 = hairpin.box.right;
    return true;
}

bool CLocLongLocalizer::FindDecrescendo(TArcSegment& segment) {
    CArcheInfo hairpin(m_image, m_hub);
    if (!GrowHairpin(*this, segment, THairpinSide{+1, CArcheInfo::kKindDecrescendo}, hairpin))
        return false;
    segment.x0 = hairpin.box.left;
    segment.x1 = hairpin.box.right;
    // The same decrescendo found again (from another run of its leg) is recorded once.
    for (const std::unique_ptr<CArcheInfo>& known : m_arcs)
        if (known->kind == hairpin.kind && known->stave == hairpin.stave && known->box == hairpin.box)
            return true;
    m_arcs.push_back(std::make_unique<CArcheInfo>(hairpin));
    return true;
}

bool CLocLongLocalizer::CheckCrescendoShape(const CArcheInfo& hairpin) const {
    if (m_image == nullptr || hairpin.box.IsEmpty())
        return false;
    return CheckHairpinShape(*m_image, m_geometry, hairpin, hairpin.box.right - 1, hairpin.box.left,
                             kCrescendoFaultShare, kCrescendoLeftoverShare);
}

bool CLocLongLocalizer::CheckDecrescendoShape(const CArcheInfo& hairpin) const {
    if (m_image == nullptr || hairpin.box.IsEmpty())
        return false;
    return CheckHairpinShape(*m_image, m_geometry, hairpin, hairpin.box.left, hairpin.box.right - 1,
                             kDecrescendoFaultShare, kDecrescendoLeftoverShare);
}

bool CLocLongLocalizer::AssignHairpinStave(CArcheInfo& hairpin) const {
    const TLongStaveGeometry& g = m_geometry;
    const TPixelRect& box = hairpin.box;
    if (box.IsEmpty())
        return true;
    const int clearance = int(kStaveClearanceInS * g.S);
    const int m = (box.left + box.right) / 2;
    const int top = box.top, bottom = box.bottom - 1; // the box's first and last rows
    const int middle = (top + bottom) / 2;
    const int topLine = g.TopLineY(m), bottomLine = g.BottomLineY(m);
    hairpin.stave = m_staveIndex;
    // A hairpin is engraved under the stave it belongs to, with the dynamics, however near it comes to the
    // stave below (lyrics or a tall chord of its own stave push it down): one lying between two staves of a
    // system belongs to the upper one.
    if (bottom > bottomLine) {
        if (top < bottomLine + clearance)
            return true;
        if (m_staveIndex + 1 < m_staveCount) {
            const int nextTop = GeometryOfStave(m_staveIndex + 1).TopLineY(m);
            if (bottom > nextTop - clearance)
                return true;
        }
        return false;
    }
    if (bottom > topLine - clearance)
        return true;
    if (m_staveIndex > 0) {
        const int previousBottom = GeometryOfStave(m_staveIndex - 1).BottomLineY(m);
        if (top < previousBottom + clearance)
            return true;
        // Over a system's first stave the stave above belongs to another system: only the nearer one may
        // claim the hairpin there.
        if (HasStaveAboveInSystem(m_staveIndex) || middle - previousBottom < topLine - middle)
            hairpin.stave = m_staveIndex - 1;
    }
    return false;
}

bool CLocLongLocalizer::IsDuplicateHairpin(size_t index) const {
    if (index >= m_arcs.size() || !m_arcs[index]->IsHairpin())
        return false;
    const CArcheInfo& hairpin = *m_arcs[index];
    const int64_t area = Area(hairpin.box);
    if (area <= 0)
        return false;
    for (size_t j = 0; j < m_arcs.size(); ++j) {
        const CArcheInfo& other = *m_arcs[j];
        if (j == index || other.kind != hairpin.kind)
            continue;
        const int64_t otherArea = Area(other.box);
        const TPixelRect common{
            std::max(hairpin.box.left, other.box.left), std::max(hairpin.box.top, other.box.top),
            std::min(hairpin.box.right, other.box.right), std::min(hairpin.box.bottom, other.box.bottom)};
        const int64_t intersection = Area(common);
        if (intersection <= 0 || 2 * intersection < area || 2 * intersection < otherArea)
            continue;
        // The larger hairpin stays; of two of one size the earlier one does, so one of them always stays.
        if (otherArea > area || (otherArea == area && j < index))
            return true;
    }
    return false;
}

void CLocLongLocalizer::AnchorHairpinsAfterDynamics() {
    for (const std::unique_ptr<CArcheInfo>& arc : m_arcs) {
        CArcheInfo& hairpin = *arc;
        if (!hairpin.IsHairpin() || hairpin.box.IsEmpty())
            continue;
        const TLongStaveGeometry g = GeometryOfStave(hairpin.stave);
        TPixelRect mark{hairpin.box.left - kDynamicBeforeHairpinInS * g.S, hairpin.box.top, hairpin.box.left,
                        hairpin.box.bottom};
        if (!m_hub->FindDynamicMeeting(mark) || mark.left >= hairpin.box.left ||
            mark.right > hairpin.box.left + g.W / 2)
            continue;
        // A mark stands centred under its chord, whose stem lies at most a head width either side of the
        // middle; half a line spacing left of the middle keeps the chord within ChordEndAt's reach.
        hairpin.startX = std::max(0, (mark.left + mark.right) / 2 - g.S / 2);
    }
}

void CLocLongLocalizer::JoinPiecesOverLineEnds(CRecogPageResult& pageResult, int cursor,
                                               const std::function<bool(size_t)>& open,
                                               const std::function<TPixelRect(const CArcheInfo&)>& extent,
                                               const std::function<bool(size_t, size_t)>& continues,
                                               const std::function<void(size_t, size_t)>& join,
                                               const std::function<bool(size_t)>& shared) {
    for (size_t i = 0; i < m_arcs.size(); ++i) {
        CArcheInfo& first = *m_arcs[i];
        if (first.applied || !open(i) || !pageResult.SelectStaveByNumber(cursor, first.stave) ||
            !pageResult.IsAfterLastEventOfLine(cursor, extent(first).right))
            continue;
        // The continuation is the leftmost piece that opens the next line of the stave: a free one, else one
        // another symbol already took and may share.
        const auto leftmost = [&](bool taken) {
            size_t second = m_arcs.size();
            for (size_t j = 0; j < m_arcs.size(); ++j) {
                CArcheInfo& other = *m_arcs[j];
                const bool candidate =
                    taken ? other.applied && shared && shared(j) : !other.applied && open(j);
                if (j == i || !candidate || !continues(i, j) ||
                    !pageResult.IsSameStaveOfNextSystem(first.stave, other.stave) ||
                    (second < m_arcs.size() && extent(*m_arcs[second]).left <= extent(other).left) ||
                    !pageResult.SelectStaveByNumber(cursor, other.stave) ||
                    !pageResult.IsBeforeFirstEventOfLine(cursor, extent(other).left))
                    continue;
                second = j;
            }
            return second;
        };
        size_t second = leftmost(false);
        if (second == m_arcs.size())
            second = leftmost(true);
        if (second == m_arcs.size())
            continue;
        join(i, second);
        first.applied = true;
        m_arcs[second]->applied = true;
    }
}

void CLocLongLocalizer::JoinBrokenHairpins(CRecogPageResult& pageResult, int cursor,
                                           const std::function<bool(size_t)>& usable) {
    JoinPiecesOverLineEnds(
        pageResult, cursor, [&](size_t i) { return m_arcs[i]->IsHairpin() && usable(i); },
        [](const CArcheInfo& arc) { return arc.box; },
        [&](size_t i, size_t j) { return m_arcs[i]->kind == m_arcs[j]->kind; },
        [&](size_t i, size_t j) {
            const CArcheInfo& first = *m_arcs[i];
            const CArcheInfo& second = *m_arcs[j];
            pageResult.InsertJoinedHairpin(cursor, first.stave, first.box, first.StartX(), second.stave,
                                           second.box, first.kind == CArcheInfo::kKindCrescendo);
        });
}

void CLocLongLocalizer::JoinBrokenSlurs(CRecogPageResult& pageResult, int cursor,
                                        const std::function<bool(size_t)>& usable) {
    // A slur's pieces reach from end to end (the body), while the box holds only the crown.
    JoinPiecesOverLineEnds(
        pageResult, cursor, [&](size_t i) { return !m_arcs[i]->IsHairpin() && usable(i); },
        [](const CArcheInfo& arc) { return arc.body; },
        [&](size_t i, size_t j) { return m_arcs[i]->sagging == m_arcs[j]->sagging; },
        [&](size_t i, size_t j) {
            CArcheInfo& first = *m_arcs[i];
            CArcheInfo& second = *m_arcs[j];
            if (!pageResult.InsertJoinedSlur(cursor, first.stave, first, second.stave, second))
                return;
            first.kind = CArcheInfo::kKindLegato;
            if (!second.applied)
                second.kind = CArcheInfo::kKindLegato;
        },
        // A tie and a slur leaving a line together may come back as one arc on the next line (both drawn
        // into the first head there): the tie's piece serves the slur too.
        [&](size_t j) { return m_arcs[j]->kind == CArcheInfo::kKindTie && usable(j); });
}

void CLocLongLocalizer::JoinSlursArcingOnPastLineStart(CRecogPageResult& pageResult, int cursor,
                                                       const std::function<bool(size_t)>& usable) {
    // The continuation still lies left of the line's first chord two line spacings before its right end:
    // it ends at or near that chord, as a tie's continuation does.
    const auto endsAtLineStart = [&](const CArcheInfo& arc) {
        const int reach = 2 * GeometryOfStave(arc.stave).S;
        return !pageResult.SelectStaveByNumber(cursor, arc.stave) ||
               pageResult.IsBeforeFirstEventOfLine(cursor, arc.body.right - reach);
    };
    const auto open = [&](size_t i) { return !m_arcs[i]->applied && !m_arcs[i]->IsHairpin() && usable(i); };
    // A piece bending the same way that opens the next line and ends at its first chord: a tie's
    // continuation, whose first half the arc then may be; the later slur pass decides that case.
    const auto meetsTieContinuation = [&](size_t i) {
        const CArcheInfo& first = *m_arcs[i];
        for (size_t k = 0; k < m_arcs.size(); ++k) {
            const CArcheInfo& other = *m_arcs[k];
            if (k != i && open(k) && other.sagging == first.sagging &&
                pageResult.IsSameStaveOfNextSystem(first.stave, other.stave) &&
                pageResult.SelectStaveByNumber(cursor, other.stave) &&
                pageResult.IsBeforeFirstEventOfLine(cursor, other.body.left) && endsAtLineStart(other))
                return true;
        }
        return false;
    };
    JoinPiecesOverLineEnds(
        pageResult, cursor, open, [](const CArcheInfo& arc) { return arc.body; },
        [&](size_t i, size_t j) {
            return m_arcs[i]->sagging == m_arcs[j]->sagging && !endsAtLineStart(*m_arcs[j]) &&
                   !meetsTieContinuation(i);
        },
        [&](size_t i, size_t j) {
            CArcheInfo& first = *m_arcs[i];
            CArcheInfo& second = *m_arcs[j];
            if (!pageResult.InsertJoinedSlur(cursor, first.stave, first, second.stave, second))
                return;
            first.kind = CArcheInfo::kKindLegato;
            second.kind = CArcheInfo::kKindLegato;
        });
}
