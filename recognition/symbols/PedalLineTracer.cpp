#include "recognition/symbols/PedalLineTracer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"

namespace {

// The thickness tolerance t is this many line spacings per stave line, rounded down (half a spacing on a
// five-line stave).
constexpr double kToleranceSpacingFactor = 2.5;
// A box holds a pedal line when the weighted score of its line and both ends reaches this.
constexpr double kMinLineScore = 0.875;
// Weights of the line and of each end in that score.
constexpr double kLineWeight = 0.5;
constexpr double kEndWeight = 0.25;
// A line of this many line spacings of thin columns scores in full.
constexpr int kFullLineSpacings = 4;
// A plain piece beyond a notch needs a line score above this.
constexpr double kMinPlainPieceScore = 0.2;

// A run of a row or a column: black, or a white gap, over [start, end).
struct TRun {
    bool black = false;
    int start = 0;
    int end = 0;
    int Middle() const { return start + (end - start - 1) / 2; }
};

// The run of a line of length `size` holding position p, as the run-length lookup answers it with its gaps
// in full: a gap reaches from the black run before it (or 0) to the black run after it (or size). The
// lookup answers an empty run past the line's last black run and an empty gap for a line without ink.
TRun CompleteRun(bool white, int start, int end, int size) {
    if (!white && start < end)
        return {true, start, end};
    if (!white)
        return {false, start, size};
    if (end <= start)
        return {false, 0, size};
    return {false, start, end};
}

// The run of row y holding x; outside the page an empty white run.
TRun RowRunAt(const CRleImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return {false, x, x};
    int start = x, end = 0;
    const bool white = image.GetRowRun(start, end, y) != 0;
    return CompleteRun(white, start, end, image.GetWidth());
}

// The run of column x holding y; outside the page an empty white run.
TRun ColumnRunAt(const CRleImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return {false, y, y};
    int start = y, end = 0;
    const bool white = image.GetColumnRun(x, start, end) != 0;
    return CompleteRun(white, start, end, image.GetHeight());
}

// The black run of column x that a walk along a stroke takes after the previous column's run: the run at the
// previous run's middle row, or, where that pixel is white (a speck of noise in a thin stroke, or a slope
// that outran the middle), the black run of column x nearer to that row that shares a row with the previous
// run. A white run when the stroke ends.
TRun FollowingRun(const CRleImage& image, int x, int middle, const TRun& previous) {
    const TRun run = ColumnRunAt(image, x, middle);
    if (run.black || run.end <= run.start)
        return run;
    const TRun above = run.start > 0 ? ColumnRunAt(image, x, run.start - 1) : TRun{};
    const TRun below = run.end < image.GetHeight() ? ColumnRunAt(image, x, run.end) : TRun{};
    const bool aboveTouches = above.black && above.end > previous.start;
    const bool belowTouches = below.black && below.start < previous.end;
    if (aboveTouches && (!belowTouches || middle - (above.end - 1) <= below.start - middle))
        return above;
    return belowTouches ? below : run;
}

int CentreColumn(const TPixelRect& box) {
    return box.left + (box.Width() - 1) / 2;
}

TPixelRect Union(const TPixelRect& a, const TPixelRect& b) {
    return TPixelRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom)};
}

} // namespace

CPedalLineTracer::CPedalLineTracer(const CRleImage* image, const CLocStaveParams& params)
    : m_image(image), m_params(params) {}

bool CPedalLineTracer::Test(const TPixelRect& box) {
    m_rect = m_prevRect = TPixelRect{};
    m_notches.clear();
    m_leftEnd = m_rightEnd = kEndPlain;
    if (m_image == nullptr || m_params.GetStave() == nullptr)
        return false;
    m_box = box;
    m_image->ClipRectToPage(m_box);
    if (m_box.IsEmpty() || !IsBelowStave(m_box) || !SetTolerance())
        return false;

    bool accepted = TraceBoth(m_box) >= kMinLineScore;
    if (accepted) {
        if (m_leftEnd == kEndNotch)
            Extend(-1);
        if (m_rightEnd == kEndNotch)
            Extend(+1);
        // A line that just stops at both ends is any rule or stroke under the stave, not a bracket. A bracket
        // stands below the stave with its hooks and notches: ends that climb onto the bottom line are a tie
        // or a slur crossing it.
        accepted = !(m_leftEnd == kEndPlain && m_rightEnd == kEndPlain && m_notches.empty()) &&
                   LiesBelowStave(m_rect);
    }
    if (!accepted) {
        m_rect = TPixelRect{};
        m_notches.clear();
        return false;
    }
    // Extending to the left appends its notches from right to left.
    std::sort(m_notches.begin(), m_notches.end());
    return true;
}

bool CPedalLineTracer::IsBelowStave(const TPixelRect& box) const {
    const TStaveLines lines = StaveLinesAt(*m_params.GetStave(), CentreColumn(box));
    return lines.GetLineY(lines.lineCount - 1) < box.top;
}

bool CPedalLineTracer::LiesBelowStave(const TPixelRect& rect) const {
    // Read at the ends and the centre column: the lines bend only slightly between the stave's sections.
    for (const int x : {rect.left, CentreColumn(rect), rect.right - 1}) {
        const TStaveLines lines = StaveLinesAt(*m_params.GetStave(), x);
        if (lines.GetLineY(lines.lineCount - 1) >= rect.top)
            return false;
    }
    return true;
}

bool CPedalLineTracer::SetTolerance() {
    const TStave& stave = *m_params.GetStave();
    const int lineCount = stave.FirstSection().lineCount;
    if (lineCount <= 0)
        return false;
    // The tolerance scales with the line spacing. The parameters' size value is the line-thickness measure
    // (the black pixels of a spacing-wide window over a line, about thickness x spacing): with it t would
    // exceed the hooks and notches it is meant to tell from the line. A tolerance beyond the page's height
    // would mean the same as the page's height.
    const double tolerance = std::floor(kToleranceSpacingFactor * double(stave.spacing) / lineCount);
    m_tolerance = int32_t(std::clamp(tolerance, 0.0, double(m_image->GetHeight())));
    return true;
}

double CPedalLineTracer::TraceBoth(const TPixelRect& box) {
    const double line = TraceLine(box);
    if (line <= 0)
        return 0;
    const double left = TraceEnd(-1);
    const double right = TraceEnd(+1);
    return kEndWeight * left + kLineWeight * line + kEndWeight * right;
}

double CPedalLineTracer::TraceLine(const TPixelRect& box) {
    const CRleImage& image = *m_image;
    const int x = CentreColumn(box);
    const int bottomRow = box.bottom - 1;
    // 1. The line's rows: the black run at the box's bottom in the centre column, or the nearer of the runs
    // above and below the gap there (above on a tie). A run further than the box's height from the bottom
    // row belongs to something else.
    TRun line = ColumnRunAt(image, x, bottomRow);
    if (!line.black) {
        const TRun above = line.start > 0 ? ColumnRunAt(image, x, line.start - 1) : TRun{};
        const TRun below = line.end < image.GetHeight() ? ColumnRunAt(image, x, line.end) : TRun{};
        const int aboveDistance = above.black ? bottomRow - (above.end - 1) : INT_MAX;
        const int belowDistance = below.black ? below.start - bottomRow : INT_MAX;
        if (std::min(aboveDistance, belowDistance) > box.Height())
            return 0;
        line = aboveDistance <= belowDistance ? above : below;
    }
    m_lineTop = line.start;
    m_lineBottom = line.end;
    m_rect = TPixelRect{x, line.start, x + 1, line.end};

    // 2. The row runs through the centre column widen the rectangle; the longest is noted.
    int longestRow = line.start;
    int longest = 0;
    for (int y = line.start; y < line.end; ++y) {
        const TRun run = RowRunAt(image, x, y);
        if (!run.black)
            continue;
        m_rect.left = std::min(m_rect.left, run.start);
        m_rect.right = std::max(m_rect.right, run.end);
        if (run.end - run.start > longest) {
            longest = run.end - run.start;
            longestRow = y;
        }
    }

    // 3. On that row, the columns whose black run is thin and stays near the line are line.
    const int t = m_tolerance;
    int count = 0;
    for (int c = m_rect.left; c < m_rect.right; ++c) {
        const TRun column = ColumnRunAt(image, c, longestRow);
        if (column.black && column.end - column.start <= t && column.start >= m_lineTop - t &&
            column.end <= m_lineBottom + t)
            ++count;
    }

    // 4. The share of a line kFullLineSpacings spacings long.
    const int spacing = m_params.GetStave()->spacing;
    if (spacing <= 0)
        return 0;
    return std::min(1.0, double(count) / double(kFullLineSpacings * spacing));
}

double CPedalLineTracer::TraceEnd(int d) {
    const CRleImage& image = *m_image;
    const int width = image.GetWidth();
    const int y = MiddleRow();
    const int t = m_tolerance;
    const int e = d < 0 ? m_rect.left : m_rect.right - 1;

    // 1. The line's end: the black run of column e on the line's rows nearest to its middle row (a line
    // rising into a notch may have left the middle row a column earlier).
    TRun start;
    for (int k = 0; !start.black && (y - k >= m_lineTop || y + k < m_lineBottom); ++k) {
        if (y - k >= m_lineTop)
            start = ColumnRunAt(image, e, y - k);
        if (!start.black && y + k < m_lineBottom)
            start = ColumnRunAt(image, e, y + k);
    }
    if (!start.black)
        return 0;
    // The white gap beyond the end on the middle row, and f, the first black column beyond it (the column
    // just outside the page when the row stays white). A line running into the page's edge has no gap.
    const TRun at = RowRunAt(image, e, y);
    const int gapColumn = at.black ? (d < 0 ? at.start - 1 : at.end) : e;
    if (gapColumn < 0 || gapColumn >= width)
        return 0;
    const TRun gap = RowRunAt(image, gapColumn, y);
    const int f = d < 0 ? gap.start - 1 : gap.end;

    // 2. Walk outward column by column along the black run at the middle of the previous column's run, until
    // a column is white there or f is reached; f lies at most one column outside the page.
    int top = start.start;
    int bottom = start.end;
    int middle = start.Middle();
    int last = e;
    bool reachedF = false;
    TRun previous = start;
    for (int x = e + d; x >= 0 && x < width; x += d) {
        const TRun run = FollowingRun(image, x, middle, previous);
        if (!run.black)
            break;
        top = std::min(top, run.start);
        bottom = std::max(bottom, run.end);
        middle = run.Middle();
        previous = run;
        last = x;
        if (x == f) {
            reachedF = true;
            break;
        }
    }

    // 3. Ink reaching below the line: a stem, a barline or a hook of something else.
    if (bottom > m_lineBottom)
        return 0;
    const int height = bottom - top;
    int32_t kind = kEndPlain;
    if (top >= m_lineTop) {
        // 4. The walk never left the line's own rows: the line just stops.
        kind = kEndPlain;
    } else if (reachedF && top < y && bottom - 1 >= y - t && height > t) {
        // 5. Up over an inverted V and back down onto the next piece of the line.
        kind = kEndNotch;
    } else if (std::abs(last - e) <= t && height > t) {
        // 6. A stroke rising at the end.
        kind = kEndHook;
    } else {
        return 0;
    }
    // 7. The end moves onto the walk's last column and the rectangle takes in what the walk covered.
    (d < 0 ? m_leftEnd : m_rightEnd) = kind;
    if (d < 0)
        m_rect.left = std::min(m_rect.left, last);
    else
        m_rect.right = std::max(m_rect.right, last + 1);
    m_rect.top = std::min(m_rect.top, top);
    m_rect.bottom = std::max(m_rect.bottom, bottom);
    return 1;
}

void CPedalLineTracer::Extend(int d) {
    // Every step joins a piece whose far end lies beyond the line's end, so the line grows outward with each
    // step and the page's width bounds their number.
    while (ExtendOnce(d)) {
    }
}

bool CPedalLineTracer::ExtendOnce(int d) {
    const TTrace previous = Save();
    m_prevRect = m_rect;
    // The next piece: the black run beside the end on the line's middle row, over the traced rows.
    const int beside = d < 0 ? m_rect.left - 1 : m_rect.right;
    const TRun run = RowRunAt(*m_image, beside, MiddleRow());
    if (!run.black)
        return false;
    const TPixelRect box{run.start, m_rect.top, run.end, m_rect.bottom};
    if (!TestSegment(box)) {
        Restore(previous);
        if (!TestPlain(box)) {
            Restore(previous);
            return false;
        }
    }
    const TPixelRect piece = m_rect;
    const int32_t farEnd = d < 0 ? m_leftEnd : m_rightEnd;
    const bool outward = d < 0 ? piece.left < m_prevRect.left : piece.right > m_prevRect.right;
    if (!outward) {
        Restore(previous);
        return false;
    }
    // The notch lies halfway between the new piece's near end and the previous piece's end.
    const int32_t notch = d < 0 ? int32_t((int64_t(piece.right - 1) + m_prevRect.left) / 2)
                                : int32_t((int64_t(piece.left) + m_prevRect.right - 1) / 2);
    m_notches.push_back(notch);
    m_rect = Union(m_prevRect, piece);
    if (d < 0)
        m_rightEnd = previous.rightEnd;
    else
        m_leftEnd = previous.leftEnd;
    return farEnd == kEndNotch;
}

bool CPedalLineTracer::TestSegment(const TPixelRect& box) {
    TPixelRect clipped = box;
    m_image->ClipRectToPage(clipped);
    return !clipped.IsEmpty() && IsBelowStave(clipped) && TraceBoth(clipped) >= kMinLineScore;
}

bool CPedalLineTracer::TestPlain(const TPixelRect& box) {
    TPixelRect clipped = box;
    m_image->ClipRectToPage(clipped);
    if (clipped.IsEmpty() || !IsBelowStave(clipped) || TraceLine(clipped) <= kMinPlainPieceScore)
        return false;
    m_leftEnd = m_rightEnd = kEndPlain;
    return true;
}

CPedalLineTracer::TTrace CPedalLineTracer::Save() const {
    return TTrace{m_rect, m_leftEnd, m_rightEnd, m_lineTop, m_lineBottom};
}

void CPedalLineTracer::Restore(const TTrace& trace) {
    m_rect = trace.rect;
    m_leftEnd = trace.leftEnd;
    m_rightEnd = trace.rightEnd;
    m_lineTop = trace.lineTop;
    m_lineBottom = trace.lineBottom;
}
