// The mark detectors at note heads: their bands above and below the chord, the six detectors and the column
// probes the shape tests follow strokes with. The shape tests are in MarkDetectorShapes.cpp.
#include "recognition/notes/MarkDetector.h"

#include <algorithm>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/notes/DotFinder.h"
#include "recognition/notes/LocNote.h"

namespace {

// Fermata, accent and bowing bands reach 6s beyond the stave's outer line (s: summed line thickness).
constexpr int kFarBandUnits = 6;
// The tenuto band reaches 3s from the chord.
constexpr int kTenutoBandUnits = 3;
// The staccato bands reach half a head width beyond the chord on either side (in head widths).
constexpr int kStaccatoSideDen = 2;
// Staccato dots: the smallest size is 4 pixels below s = 28 and s / 8 (rounded) from there; the largest is
// three quarters of s (rounded), and the dot keeps the smallest size clear of the band's right edge.
constexpr int kSmallDotStaveLimit = 28;
constexpr int kSmallDotSize = 4;
// The dot finder's answer holds the dot's rightmost column in its low 16 bits; non-zero means found.
constexpr int kNoDot = 0;
// The scratch buffers a detector projects into: the row projection and the traced edges.
constexpr int kProjectionBuffer = 4;
constexpr int kEdgeBuffer = 5;

} // namespace

// ---- Bands

TShortRect MarkDetector::Band(const TMarkSearch& search, int64_t first, int64_t last) const {
    TShortRect band;
    band.left = search.chordBox.left;
    band.right = search.chordBox.right;
    band.top = ClampToShort(first);
    band.bottom = ClampToShort(last);
    m_image.ClipShortRectToPage(band);
    return band.IsEmpty() ? TShortRect{} : band;
}

TShortRect MarkDetector::FermataBand(const TMarkSearch& search, bool above) const {
    const int64_t reach = int64_t(kFarBandUnits) * search.lineThickness;
    if (above) {
        const int64_t edge = std::min<int64_t>(search.chordBox.top, search.staveTop);
        return Band(search, edge - reach, edge);
    }
    const int64_t edge = std::max<int64_t>(search.chordBox.bottom, search.staveBottom);
    return Band(search, edge, edge + reach);
}

TShortRect MarkDetector::AccentBand(const TMarkSearch& search, bool above) const {
    const int64_t reach = int64_t(kFarBandUnits) * search.lineThickness;
    if (above)
        return Band(search, std::min<int64_t>(search.chordBox.top, search.staveTop) - reach,
                    search.chordBox.top);
    return Band(search, search.chordBox.bottom,
                std::max<int64_t>(search.chordBox.bottom, search.staveBottom) + reach);
}

TShortRect MarkDetector::TenutoBand(const TMarkSearch& search, bool above) const {
    const int64_t reach = int64_t(kTenutoBandUnits) * search.lineThickness;
    if (above)
        return Band(search, search.chordBox.top - reach, search.chordBox.top);
    return Band(search, search.chordBox.bottom, search.chordBox.bottom + reach);
}

TShortRect MarkDetector::StaccatoBand(const TMarkSearch& search, bool above) const {
    const int64_t s = search.lineThickness;
    const int64_t reach = s + (s + 1) / 2;
    TShortRect band = above ? Band(search, search.chordBox.top - reach, search.chordBox.top)
                            : Band(search, search.chordBox.bottom, search.chordBox.bottom + reach);
    if (band.IsEmpty())
        return band;
    // A dot over the stem's end is centred on the stem, the chord's outer column: the band reaches beyond
    // the chord's sides so that the dot lies whole inside it.
    const int64_t side = int64_t(search.headWidth) / kStaccatoSideDen;
    band.left = ClampToShort(band.left - side);
    band.right = ClampToShort(band.right + side);
    m_image.ClipShortRectToPage(band);
    return band.IsEmpty() ? TShortRect{} : band;
}

// ---- Detectors

namespace {

// Runs one shape test on the band above the chord and on the one below it (an empty band is not tried); each
// find sets its bit and takes the test's box.
template <typename ShapeTest>
uint32_t AboveAndBelow(const TShortRect& upper, const TShortRect& lower, uint32_t aboveBit, uint32_t belowBit,
                       TShortRect& above, TShortRect& below, ShapeTest&& test) {
    uint32_t found = 0;
    TShortRect rect;
    if (!upper.IsEmpty() && test(upper, true, rect)) {
        found |= aboveBit;
        above = rect;
    }
    if (!lower.IsEmpty() && test(lower, false, rect)) {
        found |= belowBit;
        below = rect;
    }
    return found;
}

} // namespace

uint32_t MarkDetector::FindFermata(const TMarkSearch& search, TShortRect& above, TShortRect& below) {
    if (!search.params)
        return 0;
    return AboveAndBelow(FermataBand(search, true), FermataBand(search, false), kFermataAbove, kFermataBelow,
                         above, below, [&](const TShortRect& band, bool isAbove, TShortRect& rect) {
                             TLegWidths widths;
                             return TraceFermata(band, search.lineThickness, search.headWidth, isAbove,
                                                 *search.params, rect, widths) &&
                                    widths.left > 0;
                         });
}

uint32_t MarkDetector::FindBowing(const TMarkSearch& search, TShortRect& bracket, TShortRect& angle) {
    if (!search.params)
        return 0;
    uint32_t found = 0;
    TShortRect rect;
    const TShortRect bracketBand = FermataBand(search, true);
    if (!bracketBand.IsEmpty() && FindBracket(bracketBand, search.headWidth, *search.params, rect)) {
        found |= kBracketBowing;
        bracket = rect;
    }
    // The angle's point is at its bottom: its legs run upward.
    TLegWidths widths;
    const TShortRect angleBand = AccentBand(search, true);
    if (!angleBand.IsEmpty() &&
        TraceArch(angleBand, search.lineThickness, search.headWidth, false, *search.params, rect, widths) &&
        widths.left > 0) {
        found |= kAngleBowing;
        angle = rect;
    }
    return found;
}

uint32_t MarkDetector::FindAccent(const TMarkSearch& search, TShortRect& above, TShortRect& below) {
    if (!search.params)
        return 0;
    return AboveAndBelow(AccentBand(search, true), AccentBand(search, false), kAccentAbove, kAccentBelow,
                         above, below, [&](const TShortRect& band, bool, TShortRect& rect) {
                             return TraceAngle(band, search.lineThickness, search.headWidth, *search.params,
                                               rect);
                         });
}

uint32_t MarkDetector::FindStrongAccent(const TMarkSearch& search, TShortRect& above, TShortRect& below) {
    if (!search.params)
        return 0;
    // Above the chord the wedge points up; below it points down, its legs running up.
    return AboveAndBelow(AccentBand(search, true), AccentBand(search, false), kStrongAccentAbove,
                         kStrongAccentBelow, above, below,
                         [&](const TShortRect& band, bool isAbove, TShortRect& rect) {
                             TLegWidths widths;
                             return TraceArch(band, search.lineThickness, search.headWidth, isAbove,
                                              *search.params, rect, widths) &&
                                    widths.left > 0;
                         });
}

uint32_t MarkDetector::FindTenuto(const TMarkSearch& search, TShortRect& above, TShortRect& below) {
    if (!search.params)
        return 0;
    return AboveAndBelow(TenutoBand(search, true), TenutoBand(search, false), kTenutoAbove, kTenutoBelow,
                         above, below, [&](const TShortRect& band, bool isAbove, TShortRect& rect) {
                             return FindBar(band, search.chordBox, search.lineThickness, search.headWidth,
                                            !isAbove, *search.params, rect);
                         });
}

uint32_t MarkDetector::FindStaccato(const TMarkSearch& search, TShortRect& above, TShortRect& below) {
    if (!search.params)
        return 0;
    const int s = search.lineThickness;
    const int smallest = s < kSmallDotStaveLimit ? kSmallDotSize : (s + 4) / 8;
    const int largest = s - (s + 2) / 4;
    if (smallest < 1 || largest < smallest)
        return 0;
    const std::span<int16_t> projection = Buffer(*search.params, kProjectionBuffer);
    const std::span<int16_t> edges = Buffer(*search.params, kEdgeBuffer);
    const DotFinder finder(m_image);
    // Below first; a dot there settles the search.
    TShortRect dot;
    const TShortRect lower = StaccatoBand(search, false);
    if (!lower.IsEmpty() &&
        finder.FindDot(lower, projection, edges, smallest, largest, smallest, dot) != kNoDot) {
        below = dot;
        return kStaccatoBelow;
    }
    const TShortRect upper = StaccatoBand(search, true);
    if (!upper.IsEmpty() &&
        finder.FindDot(upper, projection, edges, smallest, largest, smallest, dot) != kNoDot) {
        above = dot;
        return kStaccatoAbove;
    }
    return 0;
}

// ---- Runs and probes

bool MarkDetector::RowRun(int x, int y, int& left, int& right) const {
    if (x < 0 || y < 0 || x >= m_image.GetWidth() || y >= m_image.GetHeight())
        return false;
    int start = x, end = 0;
    if (m_image.GetRowRun(start, end, y) != 0 || start > x || end <= x)
        return false;
    left = start;
    right = end;
    return true;
}

bool MarkDetector::ColumnRun(int x, int y, int& top, int& bottom) const {
    if (x < 0 || y < 0 || x >= m_image.GetWidth() || y >= m_image.GetHeight())
        return false;
    int start = y, end = 0;
    if (m_image.GetColumnRun(x, start, end) != 0 || start > y || end <= y)
        return false;
    top = start;
    bottom = end;
    return true;
}

int MarkDetector::ProbeColumns(int x0, int x1, int y, int limit, bool downward, int direction) const {
    if (x1 - x0 < 2)
        return x0;
    // How far the black run of column x through row y reaches beyond y in the probe's direction.
    const auto reach = [&](int x) {
        int top = 0, bottom = 0;
        if (!ColumnRun(x, y, top, bottom) || bottom - top >= limit)
            return 0;
        return downward ? bottom - 1 - y : y - top;
    };
    int winner = x0, best = 0;
    if (direction == 0) {
        const int middle = (x0 + x1) / 2;
        const auto tryColumn = [&](int x) {
            const int r = reach(x);
            if (r > best) {
                best = r;
                winner = x;
            }
        };
        tryColumn(middle);
        for (int k = 1; k < (x1 - x0) / 2; ++k) {
            tryColumn(middle - k);
            tryColumn(middle + k);
        }
        return winner;
    }
    for (int x = x0; x <= x1; ++x) {
        const int r = reach(x);
        if (r > best || (direction > 0 && r == best && r > 0)) {
            best = r;
            winner = x;
        }
    }
    return winner;
}

std::span<int16_t> MarkDetector::Buffer(const CLocStaveParams& params, int n) const {
    return CLocNote::ProjectionBuffer(params, m_image, n);
}
