// The slur and tie searches from the row scan's segments: the four searches, their shape tests, the merging
// with known arcs and the clean-up after all staves.
//
// An arc's box is the crown of the curve: the columns of the segment it grew from, its rows fitted to the
// curve's thickness there (RefineBox). Its ends usually stick out of the box on both sides; the body box
// reaches from end to end. The box is right and bottom exclusive, so where a rule compares a point with a
// box edge it takes the box's last column (right - 1) or last row (bottom - 1): an end on the box's last
// column overhangs it by 0, as an end on its first column does.
#include "recognition/symbols/LocLongLocalizer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/engine/LocStave.h"
#include "recognition/engine/RleImage.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/Tuplet.h"

namespace {

// Pixels a tuplet box grows on every side before it holds a segment or an arc's body (fixed, in pixels).
constexpr int kTupletMargin = 10;
// A column of a segment or an arc's crown counts as thick when its black run is taller than this (× B).
constexpr double kThickRunFactor = 0.8;
// A crown column taller than this (× B) counts five times in the thick-arc test.
constexpr int kVeryThickRunFactor = 2;
constexpr int kVeryThickWeight = 5;
// More than this share of thick columns, in tenths, makes a segment or a crown thick.
constexpr int kThickShareTenths = 4;
// Ends rising less than this (× B) above (below) the segment make a flat candidate.
constexpr double kFlatRiseFactor = 0.6;
// An arc whose ends lie further apart than half the page width (pixels) needs both ends rising at least B.
constexpr int kWideArcPageDivisor = 2;
// A body wider than this (× W) and not higher than kFlatBodyFactor × B is a flat line, not a curve.
constexpr int kWideBodyHeads = 10;
constexpr double kFlatBodyFactor = 1.2;
// An overhanging end must rise at least this share of its overhang (pixels per pixel) ...
constexpr double kSteepRatio = 0.4;
// ... and this share when the overhang is shorter than a head width W.
constexpr double kSteepShortRatio = 0.75;
// An end overhanging the crown by more than this (× W) must not lie level with the crown (within B).
constexpr int kLongOverhangHeads = 2;
// A crown wider than this (× W) needs its ends overhanging it by at least W together.
constexpr int kShortCrownHeads = 3;
// End regions blacker than this share on average are a filled shape, not a thin curve.
constexpr double kFilledShare = 0.9;
// An end within this many pixels of its own box edge did not grow beyond the crown.
constexpr int kEndAtBoxEdge = 1;
// Two crowns of one arc: centres within this share of the known crown's height vertically ...
constexpr double kSameCrownRowShare = 0.2;
// ... and a gap between them shorter than this share of that height.
constexpr double kSameCrownGapShare = 0.3;
// In-stave pieces join by ends lying within B rows (× B) and 1.5 W columns (× W) of each other.
constexpr int kEndJoinRowsB = 1;
constexpr double kEndJoinColumnsFactor = 1.5;
// Opposite arcs whose left (right) ends lie closer than this (Euclidean, pixels) explain the same stroke.
constexpr int kOppositeEndDistance = 10;
// A note head lies near an arc end when their centres are within 2√2 S: squared distance ≤ this × S².
constexpr int kNotePairRadiusSquaredS = 8;
// A point outside a stave moves to the neighbouring stave when it lies nearer than a quarter of its
// distance to that stave (a divisor of pixel distances).
constexpr int kNeighbourQuarter = 4;

int LastColumn(const TPixelRect& rect) {
    return rect.right - 1;
}

int LastRow(const TPixelRect& rect) {
    return rect.bottom - 1;
}

TPixelRect Intersection(const TPixelRect& a, const TPixelRect& b) {
    TPixelRect out;
    out.Set(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    return out;
}

int64_t Area(const TPixelRect& rect) {
    return rect.IsEmpty() ? 0 : int64_t(rect.Width()) * rect.Height();
}

int64_t SquaredDistance(int ax, int ay, int bx, int by) {
    const int64_t dx = int64_t(ax) - bx;
    const int64_t dy = int64_t(ay) - by;
    return dx * dx + dy * dy;
}

bool IsSlurOrTie(const CArcheInfo& arc) {
    return arc.kind == CArcheInfo::kKindTie || arc.kind == CArcheInfo::kKindLegato;
}

// True when an end of the arc lies on (or next to) its own box edge: the arc did not grow past its crown on
// that side.
bool HasEndAtBoxEdge(const CArcheInfo& arc) {
    return std::abs(arc.leftEnd.x - arc.box.left) <= kEndAtBoxEdge ||
           std::abs(arc.rightEnd.x - LastColumn(arc.box)) <= kEndAtBoxEdge;
}

// Black pixels of the rectangle, clipped to the page, read column by column from the run tables.
int64_t CountBlack(const CRleImage& image, TPixelRect rect) {
    image.ClipRectToPage(rect);
    if (rect.IsEmpty())
        return 0;
    int64_t black = 0;
    for (int x = rect.left; x < rect.right; ++x)
        black += CRleImage::CountRecordBlack(rect.top, rect.bottom, image.GetColumnRecord(x));
    return black;
}

// The height of the black column run of column x through row y; 0 when the pixel is white or off the page.
int ColumnRunHeight(const CRleImage& image, int x, int y) {
    int start = y;
    int end = y;
    if (image.GetColumnRun(x, start, end) != 0)
        return 0;
    return end - start;
}

// The first black run of row y from column x on, walking in step's direction (-1 left, +1 right): the run
// holding x, or the one beyond the white gap holding x. False when the walk leaves the page first.
bool NextRowRun(const CRleImage& image, int x, int y, int step, TRunInterval& run) {
    if (x < 0 || x >= image.GetWidth() || y < 0 || y >= image.GetHeight())
        return false;
    int start = x;
    int end = x;
    if (image.GetRowRun(start, end, y) != 0) {
        x = step < 0 ? start - 1 : end;
        if (x < 0 || x >= image.GetWidth())
            return false;
        start = x;
        if (image.GetRowRun(start, end, y) != 0)
            return false;
    }
    run.first = start;
    run.last = end - 1;
    return true;
}

} // namespace

void CLocLongLocalizer::FindArc(const TArcSegment& segment, bool topDown) {
    if (segment.x1 <= segment.x0)
        return;
    TPixelRect segmentRect;
    segmentRect.Set(segment.x0, segment.y, segment.x1, segment.y + 1);
    // 1. A segment of a tuplet's bracket is no arc.
    if (IsInsideTupletBox(segmentRect))
        return;
    const TLongStaveGeometry& g = m_geometry;
    const int middle = segment.Middle();
    const bool inStave = segment.y >= g.TopLineY(middle) && segment.y <= g.BottomLineY(middle);
    const bool sagging = !topDown;
    if (inStave) {
        // 2. Inside the stave a clef's curves are no arc.
        TPixelRect clefTest = segmentRect;
        if (m_hub->FindClefOverlap(clefTest) != nullptr)
            return;
    } else if (IsThickSegment(segment)) {
        // 3. A thick segment outside the stave is a beam or a filled shape.
        return;
    }
    CArcheInfo arc(m_image, m_hub);
    arc.sagging = sagging;
    arc.stave = m_staveIndex;
    if (!TraceArcEnds(segment, sagging, inStave, arc))
        return;
    AnchorEndsOnHeads(segment, arc);
    KeepTracedArc(segment, sagging, inStave, arc);
}

bool CLocLongLocalizer::KeepTracedArc(const TArcSegment& segment, bool sagging, bool inStave,
                                      CArcheInfo& arc) {
    const TLongStaveGeometry& g = m_geometry;
    const int y = segment.y;
    // How far each end lies beyond the segment's row towards the ends (upwards for a sagging arc).
    const int riseLeft = sagging ? y - arc.leftEnd.y : arc.leftEnd.y - y;
    const int riseRight = sagging ? y - arc.rightEnd.y : arc.rightEnd.y - y;
    const int rise = std::max(riseLeft, riseRight);
    if (int(kFlatRiseFactor * g.B) > rise) {
        // A flat candidate: below a stave it may be a pedal bracket, elsewhere it is nothing.
        if (!inStave && sagging) {
            TPixelRect box;
            box.Set(segment.x0, std::min(arc.leftEnd.y, arc.rightEnd.y), segment.x1,
                    std::max(arc.leftEnd.y, arc.rightEnd.y) + 1);
            if (box.Height() < g.S)
                box.top = box.bottom - g.S;
            if (box.top < 0) {
                box.bottom -= box.top;
                box.top = 0;
            }
            TestPedalBracket(box, m_staveIndex);
        }
        return false;
    }
    const int span = arc.rightEnd.x - arc.leftEnd.x;
    const bool narrowOrSteep =
        span <= g.pageWidth / kWideArcPageDivisor || std::min(riseLeft, riseRight) >= g.B;
    const bool grows = segment.x0 + span - (segment.x1 - 1) >= m_minArcGap;
    if (!narrowOrSteep || !grows)
        return false;

    arc.box.Set(segment.x0, y, segment.x1, y + 1);
    arc.sagging = sagging;
    RefineBox(arc);
    arc.kind =
        std::abs(arc.leftEnd.y - arc.rightEnd.y) < g.B ? CArcheInfo::kKindTie : CArcheInfo::kKindLegato;
    arc.applied = false;
    arc.UpdateBodyBox();
    arc.stave = inStave ? m_staveIndex
                        : FindStaveOfPoint(m_staveIndex, sagging ? 1 : -1, arc.box.left,
                                           (arc.box.top + arc.box.bottom) / 2);

    if (!inStave && sagging && TestPedalBracket(arc.body, arc.stave))
        return false;
    if (MergeWithKnownArcs(arc, inStave))
        return false;
    if (inStave ? RejectsInStaveShape(arc) : (RejectsOutsideShape(arc) || IsThickArc(arc)))
        return false;
    if (!inStave && IsTupletSearch() && FindArcTuplet(arc))
        return false;
    m_arcs.push_back(std::make_unique<CArcheInfo>(arc));
    return true;
}

void CLocLongLocalizer::CleanUpArcs() {
    // The top line of the first stave, for the sagging arcs above it.
    const bool firstStaveKnown = m_hub->GetStave(0) != nullptr;
    const TLongStaveGeometry first = firstStaveKnown ? GeometryOfStave(0) : TLongStaveGeometry{};
    const auto remove = [this](size_t j) { m_arcs.erase(m_arcs.begin() + std::ptrdiff_t(j)); };

    size_t i = 0;
    while (i < m_arcs.size()) {
        const CArcheInfo& arc = *m_arcs[i];
        if (arc.IsHairpin()) {
            ++i;
            continue;
        }
        // A sagging arc above the first stave closes nothing there: it goes, and with it the arched arcs
        // above its crown and between its ends.
        if (firstStaveKnown && arc.stave == 0 && arc.sagging &&
            LastRow(arc.box) < first.TopLineY(arc.box.left)) {
            for (size_t j = i + 1; j < m_arcs.size();) {
                const CArcheInfo& later = *m_arcs[j];
                if (!later.IsHairpin() && !later.sagging && later.box.bottom < arc.box.bottom &&
                    arc.leftEnd.x < later.box.left && LastColumn(later.box) < arc.rightEnd.x)
                    remove(j);
                else
                    ++j;
            }
            remove(i);
            continue;
        }
        // Opposite arcs sharing an end are two readings of one stroke: neither is trusted.
        const int64_t limit = int64_t(kOppositeEndDistance) * kOppositeEndDistance;
        bool paired = false;
        for (size_t j = i + 1; j < m_arcs.size();) {
            const CArcheInfo& later = *m_arcs[j];
            const bool opposite = !later.IsHairpin() && later.sagging != arc.sagging;
            if (opposite &&
                (SquaredDistance(arc.leftEnd.x, arc.leftEnd.y, later.leftEnd.x, later.leftEnd.y) < limit ||
                 SquaredDistance(arc.rightEnd.x, arc.rightEnd.y, later.rightEnd.x, later.rightEnd.y) <
                     limit)) {
                remove(j);
                paired = true;
            } else {
                ++j;
            }
        }
        if (paired)
            remove(i);
        else
            ++i;
    }
}

int CLocLongLocalizer::FindStaveOfPoint(int stave, int direction, int x, int y) const {
    if (m_staveCount <= 0)
        return 0;
    if (stave < 0 || stave >= m_staveCount)
        return std::clamp(stave, 0, m_staveCount - 1);
    const TLongStaveGeometry g = GeometryOfStave(stave);
    if (stave > 0 && direction > 0) {
        const int d = g.TopLineY(x) - y;
        if (d > 0) {
            const TLongStaveGeometry previous = GeometryOfStave(stave - 1);
            if ((y - previous.BottomLineY(x)) / kNeighbourQuarter < d)
                --stave;
        }
    } else if (stave < m_staveCount - 1 && direction < 0) {
        const int d = y - g.BottomLineY(x);
        if (d > 0) {
            const TLongStaveGeometry next = GeometryOfStave(stave + 1);
            if ((next.TopLineY(x) - y) / kNeighbourQuarter < d)
                ++stave;
        }
    }
    return std::clamp(stave, 0, m_staveCount - 1);
}

bool CLocLongLocalizer::IsInsideTupletBox(const TPixelRect& rect) const {
    for (const std::unique_ptr<CTuplet>& tuplet : m_tuplets) {
        if (!tuplet->HasBothHalves())
            continue;
        const TPixelRect& box = tuplet->GetBox();
        if (rect.left >= box.left - kTupletMargin && rect.right <= box.right + kTupletMargin &&
            rect.top >= box.top - kTupletMargin && rect.bottom <= box.bottom + kTupletMargin)
            return true;
    }
    return false;
}

bool CLocLongLocalizer::IsThickSegment(const TArcSegment& segment) const {
    const int width = segment.x1 - segment.x0;
    if (width <= 0 || m_image == nullptr)
        return false;
    const int tall = int(kThickRunFactor * m_geometry.B);
    int thick = 0;
    for (int x = segment.x0; x < segment.x1; ++x)
        if (ColumnRunHeight(*m_image, x, segment.y) > tall)
            ++thick;
    // More than kThickShareTenths tenths of the columns: thick (exactly that share is not).
    return int64_t(thick) * 10 > int64_t(width) * kThickShareTenths;
}

bool CLocLongLocalizer::IsThickArc(const CArcheInfo& arc) const {
    const int W = m_geometry.W;
    const int B = m_geometry.B;
    const TPixelRect& box = arc.box;
    const bool endsFar = LastColumn(box) - arc.leftEnd.x >= 2 * W && arc.rightEnd.x - box.left >= 2 * W;
    const bool endsOut = box.left - arc.leftEnd.x > 2 && arc.rightEnd.x - LastColumn(box) > 2;
    if (endsFar || endsOut || m_image == nullptr)
        return false;
    TPixelRect columns = box;
    m_image->ClipRectToPage(columns);
    const int width = box.Width();
    if (columns.IsEmpty() || width <= 0)
        return false;
    const int row = arc.sagging ? LastRow(box) : box.top;
    const int tall = int(kThickRunFactor * B);
    const int veryTall = kVeryThickRunFactor * B;
    int64_t score = 0;
    for (int x = columns.left; x < columns.right; ++x) {
        const int height = ColumnRunHeight(*m_image, x, row);
        if (height > veryTall)
            score += kVeryThickWeight;
        else if (height > tall)
            score += 1;
    }
    return score * 10 > int64_t(width) * kThickShareTenths;
}

namespace {

// The overhangs of an arc's ends beyond its crown and their rises to the crown.
struct TEndOverhang {
    int left = 0;      // box.left - leftEnd.x
    int right = 0;     // rightEnd.x - the box's last column
    int riseLeft = 0;  // from the left end's y to the nearer of the box's first and last rows
    int riseRight = 0; // the same for the right end
};

TEndOverhang MeasureOverhang(const CArcheInfo& arc) {
    const auto rise = [&arc](int y) {
        return std::min(std::abs(y - arc.box.top), std::abs(y - LastRow(arc.box)));
    };
    TEndOverhang o;
    o.left = arc.box.left - arc.leftEnd.x;
    o.right = arc.rightEnd.x - LastColumn(arc.box);
    o.riseLeft = rise(arc.leftEnd.y);
    o.riseRight = rise(arc.rightEnd.y);
    return o;
}

// True when an end overhanging the crown by overhang rises too little to be a curve's end.
bool RisesTooLittle(int rise, int overhang, int W) {
    const double ratio = double(rise) / double(overhang);
    return ratio < kSteepRatio || (overhang < W && ratio < kSteepShortRatio);
}

bool IsFlatWideBody(const CArcheInfo& arc, int W, int B) {
    return arc.body.Width() > kWideBodyHeads * W && arc.body.Height() <= int(kFlatBodyFactor * B);
}

// Steps 5 and 6 of both shape tests: ends reaching far beyond the crown make an arc; otherwise the regions
// between the ends and the crown must not be filled.
bool RejectsFilledEnds(const CArcheInfo& arc, const CRleImage* image) {
    const TEndOverhang o = MeasureOverhang(arc);
    if (o.left + o.right >= arc.box.Width())
        return false;
    if (image == nullptr)
        return false;
    const int edge = arc.sagging ? LastRow(arc.box) : arc.box.top;
    const auto fill = [&](int left, int right, int endY) {
        TPixelRect region;
        region.Set(left, std::min(endY, edge), right, std::max(endY, edge) + 1);
        TPixelRect clipped = region;
        image->ClipRectToPage(clipped);
        const int64_t area = Area(clipped);
        if (area <= 0)
            return 1.0; // an empty region counts as full
        return double(CountBlack(*image, clipped)) / double(area);
    };
    const double leftFill = fill(arc.leftEnd.x, arc.box.left, arc.leftEnd.y);
    const double rightFill = fill(arc.box.right, arc.rightEnd.x + 1, arc.rightEnd.y);
    return (leftFill + rightFill) / 2 > kFilledShare;
}

} // namespace

bool CLocLongLocalizer::RejectsOutsideShape(const CArcheInfo& arc) {
    const int W = m_geometry.W;
    const int B = m_geometry.B;
    // 1. A long flat body is a line.
    if (IsFlatWideBody(arc, W, B))
        return true;
    const TEndOverhang o = MeasureOverhang(arc);
    // 2. An end overhanging on one side only must rise steeply enough.
    if (o.left > 0 && o.right < 1) {
        if (RisesTooLittle(o.riseLeft, o.left, W))
            return true;
    } else if (o.left <= 0) {
        if (o.right < 0)
            return true;
        if (o.right > 0 && RisesTooLittle(o.riseRight, o.right, W))
            return true;
    }
    // 3. A far end level with the crown is a straight stroke leaving it.
    const auto level = [&arc, B](int y) {
        return std::abs(y - arc.box.top) <= B && std::abs(y - LastRow(arc.box)) <= B;
    };
    if (o.right > kLongOverhangHeads * W && level(arc.rightEnd.y))
        return true;
    if (o.left > kLongOverhangHeads * W && level(arc.leftEnd.y))
        return true;
    // 4. A wide crown with short ends, or anything on a guitar staff.
    if (arc.box.Width() > kShortCrownHeads * W && o.left + o.right < W)
        return true;
    TPixelRect guitarTest = arc.box;
    if (m_hub != nullptr && m_hub->FindGuitarOverlap(guitarTest) != nullptr)
        return true;
    // 5. and 6.
    return RejectsFilledEnds(arc, m_image);
}

bool CLocLongLocalizer::RejectsInStaveShape(const CArcheInfo& arc) {
    const TLongStaveGeometry& g = m_geometry;
    // Two heads of one staff position on two stems with heads, one near each end.
    const auto hasNotePairNearEnds = [&]() {
        CLocStave* stave = m_hub != nullptr ? m_hub->GetStave(arc.stave) : nullptr;
        if (stave == nullptr)
            return false;
        const int64_t limit = int64_t(kNotePairRadiusSquaredS) * g.S * g.S;
        struct THead {
            int stem;
            int position;
            int centreX;
        };
        std::vector<THead> nearLeft;
        std::vector<THead> nearRight;
        for (int m = 0; m < stave->GetStemCount(); ++m) {
            const CLocStem& stem = stave->GetStem(m);
            const int notes = std::clamp(stem.noteCount, 0, CLocStem::kNoteSlots);
            for (int k = 0; k < notes; ++k) {
                const TShortRect& head = stem.notes[size_t(k)].headBox;
                if (head.IsEmpty())
                    continue;
                const int cx = (head.left + head.right) / 2;
                const int cy = (head.top + head.bottom) / 2;
                const THead entry{m, stem.notes[size_t(k)].position, cx};
                if (SquaredDistance(cx, cy, arc.leftEnd.x, arc.leftEnd.y) <= limit)
                    nearLeft.push_back(entry);
                if (SquaredDistance(cx, cy, arc.rightEnd.x, arc.rightEnd.y) <= limit)
                    nearRight.push_back(entry);
            }
        }
        for (const THead& a : nearLeft)
            for (const THead& b : nearRight)
                if (a.stem != b.stem && a.position == b.position && a.centreX < b.centreX)
                    return true;
        return false;
    };
    const bool flatWide = IsFlatWideBody(arc, g.W, g.B);
    const int arcWidth = arc.rightEnd.x - arc.leftEnd.x;
    const int rise = arc.sagging ? LastRow(arc.box) - std::min(arc.leftEnd.y, arc.rightEnd.y)
                                 : std::max(arc.leftEnd.y, arc.rightEnd.y) - arc.box.top;
    const bool wideLow = arcWidth > kWideBodyHeads * g.W && rise < 2 * arc.box.Height();
    if ((flatWide || wideLow) && !hasNotePairNearEnds())
        return true;
    return RejectsFilledEnds(arc, m_image);
}

bool CLocLongLocalizer::MergeWithKnownArcs(CArcheInfo& arc, bool inStave) {
    const int B = m_geometry.B;
    const int W = m_geometry.W;
    const bool newEndAtEdge = HasEndAtBoxEdge(arc);
    // 1. Known arcs whose bodies meet the new one's.
    for (const std::unique_ptr<CArcheInfo>& knownPtr : m_arcs) {
        CArcheInfo& known = *knownPtr;
        if (!IsSlurOrTie(known))
            continue;
        const TPixelRect common = Intersection(known.body, arc.body);
        if (common.IsEmpty())
            continue;
        if (known.leftEnd == arc.leftEnd || known.rightEnd == arc.rightEnd || newEndAtEdge)
            return true;
        if (HasEndAtBoxEdge(known)) {
            known = arc;
            known.UpdateBodyBox();
            return true;
        }
        const int64_t commonArea = Area(common);
        const int64_t knownArea = Area(known.body);
        const int64_t newArea = Area(arc.body);
        const bool knownCovered = commonArea * 2 > knownArea;
        const bool newCovered = commonArea * 2 > newArea;
        if (known.sagging == arc.sagging || (!knownCovered && !newCovered)) {
            // Two crowns of one curve side by side: the known arc reaches on to the new one's end.
            const int height = known.box.Height();
            const double knownCentre = (known.box.top + known.box.bottom) / 2.0;
            const double newCentre = (arc.box.top + arc.box.bottom) / 2.0;
            if (std::abs(knownCentre - newCentre) > kSameCrownRowShare * height)
                continue;
            const double gapLimit = kSameCrownGapShare * height;
            const int gapRight = arc.box.left - LastColumn(known.box);
            const int gapLeft = known.box.left - LastColumn(arc.box);
            if (gapRight > 0 && gapRight < gapLimit) {
                known.box.right = arc.box.right;
                known.rightEnd = arc.rightEnd;
            } else if (gapLeft > 0 && gapLeft < gapLimit) {
                known.box.left = arc.box.left;
                known.leftEnd = arc.leftEnd;
            } else {
                continue;
            }
            known.UpdateBodyBox();
            return true;
        }
        // Opposite shapes over one place: the larger body stays. The common part covers the smaller body
        // the more.
        if (knownArea < newArea) {
            known = arc;
            known.UpdateBodyBox();
        }
        return true;
    }
    // 2. In the stave a curve cut by lines and heads comes in pieces: a piece that stopped at its crown
    // joins a known arc whose end lies next to its own.
    if (!inStave || !newEndAtEdge)
        return false;
    const int joinColumns = int(kEndJoinColumnsFactor * W);
    const auto near = [&](const CArcheInfo::SPoint& a, const CArcheInfo::SPoint& b) {
        return std::abs(a.y - b.y) <= kEndJoinRowsB * B && std::abs(a.x - b.x) <= joinColumns;
    };
    const int middleRow = (arc.box.top + arc.box.bottom) / 2;
    // The black run of the middle row next to the new arc's end that stopped at the box.
    const bool leftAtEdge = std::abs(arc.leftEnd.x - arc.box.left) <= kEndAtBoxEdge;
    TRunInterval run;
    const bool haveRun =
        m_image != nullptr && NextRowRun(*m_image, leftAtEdge ? arc.box.left - 1 : arc.box.right, middleRow,
                                         leftAtEdge ? -1 : 1, run);
    for (const std::unique_ptr<CArcheInfo>& knownPtr : m_arcs) {
        CArcheInfo& known = *knownPtr;
        if (!IsSlurOrTie(known))
            continue;
        bool merged = false;
        if (near(known.leftEnd, arc.rightEnd)) {
            known.leftEnd = arc.leftEnd;
            merged = true;
        }
        if (near(known.rightEnd, arc.leftEnd)) {
            known.rightEnd = arc.rightEnd;
            merged = true;
        }
        if (haveRun && run.first >= known.box.left && run.last < known.box.right &&
            middleRow >= known.box.top && middleRow < known.box.bottom) {
            known.box.left = std::min(known.box.left, arc.box.left);
            known.box.right = std::max(known.box.right, arc.box.right);
            if (arc.leftEnd.x < known.leftEnd.x)
                known.leftEnd = arc.leftEnd;
            if (arc.rightEnd.x > known.rightEnd.x)
                known.rightEnd = arc.rightEnd;
            merged = true;
        }
        if (merged) {
            known.UpdateBodyBox();
            return true;
        }
    }
    return false;
}
