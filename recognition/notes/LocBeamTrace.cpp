/*
 * Follows one edge of a beam column by column through a run-length page image and reduces it to a
 * line with slope, thickness and beam count. A trace passes three stages in fixed order, edge
 * following, thickness voting and line fitting, and each may shorten the column count the next one
 * works on. Finished records can be joined, either as two traces running in opposite directions or
 * as pieces lying along one line. The image is reached through the record's hub, while size limits
 * come from the stave parameters. Long traces feed their thickness back into those parameters, so
 * thresholds of later traces depend on earlier ones.
 */
#include "recognition/notes/LocBeamTrace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocSegment.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Two slopes closer than this (dy/dx) belong to one beam.
constexpr double kSlopeAgreement = 0.9;
// Traced bands at most this many beams thick are counted; thicker columns are skipped.
constexpr int kMaxBeamCount = 4;
// A beam count is taken when more than this many columns measured it.
constexpr int kMinColumnsPerCount = 4;
// The edge fit needs at least this many columns; its windows are this many columns wide.
constexpr int kMinFitColumns = 17;
constexpr int kFitWindow = 5;
// Windows whose slope differs by more than this from the accepted ones miss; three misses in a row end the
// fit.
constexpr double kFitSlopeTolerance = 1.0;
constexpr int kFitMissesToStop = 3;
// At most this many columns are trimmed from the end of a fitted trace.
constexpr int kMaxEndTrim = 5;
// Three bad columns in a row cut the trace.
constexpr int kBadColumnsToCut = 3;
// ReachesBox: squares of one spacing must be this black (per mille).
constexpr int kReachSquareFill = 650;
// The stacked-beam probe gives up after this many bands without a find, and stops after twice as many.
constexpr int kProbeBandsToFind = 21;
constexpr int kProbeBandCap = 2 * kProbeBandsToFind;

// Black pixels of column x in rows [top, bottom), clipped to the page.
int ColumnBlack(const CRleImage& image, int x, int top, int bottom) {
    // A column beside the page counts as white, so callers may walk lines that leave the page.
    if (x < 0 || x >= image.GetWidth())
        return 0;
    top = std::max(top, 0);
    bottom = std::min(bottom, image.GetHeight());
    if (top >= bottom)
        return 0;
    return CRleImage::CountRecordBlack(top, bottom, image.GetColumnRecord(x));
}

// A quarter of the distance between stave lines, rounded. With enough lines it comes from the full
// height: height 80 and 5 lines give (80 + 8) / 16 = 5. The test for fewer than 2 lines also keeps
// the divisor above zero.
int QuarterSpacing(const TBeamStaveMeasures& m, int minLinesForHeight) {
    if (m.lines < minLinesForHeight || m.lines < 2)
        return (m.spacing + 2) / 4;
    return (m.height + 2 * (m.lines - 1)) / (4 * (m.lines - 1));
}

// The largest of three lower bounds: 0.3 of the line band, the quarter spacing and half the
// weighted beam size. Line band 6, quarter 5 and size 15 give 2, 5 and 8, so 8 is the floor.
int BeamThicknessFloor(const CLocStaveParams& params, int quarter) {
    const TBeamStaveMeasures m = BeamStaveMeasures(params);
    return std::max({(3 * m.lineBand + 5) / 10, quarter, (params.GetWeightedSize() + 1) / 2});
}

} // namespace

// Adds 0.5 and truncates toward zero, so 2.6 gives 3 and -2.6 gives -2. Values beyond int
// saturate; the negated comparisons also catch NaN, which answers the smallest int.
int RoundedProduct(double value) {
    const double v = value + 0.5;
    if (!(v < double(std::numeric_limits<int>::max())) || !(v > double(std::numeric_limits<int>::min())))
        return v > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return int(v);
}

// Without a stave the default record comes back, which is why TraceFrom and ReachesBox test the
// spacing before using it. The line count is clamped because it ends up in divisors.
TBeamStaveMeasures BeamStaveMeasures(const CLocStaveParams& params) {
    TBeamStaveMeasures m;
    const TStave* stave = params.GetStave();
    if (!stave)
        return m;
    m.spacing = stave->spacing;
    m.lines = std::clamp(int(stave->sections[0].lineCount), 0, TStaveLines::kMaxLines);
    m.lineBand = stave->lineBandLevel;
    m.height = params.GetStaveHeight();
    return m;
}

// Outside the page the answer is a white run of length zero at y, so a caller that subtracts start
// from end gets 0.
TImageRun ColumnRunAt(const CRleImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return TImageRun{false, y, y};
    int start = y, end = 0;
    const int white = image.GetColumnRun(x, start, end);
    if (end <= y) // past the column's last run, or a column without runs: white down to the page's bottom
        return TImageRun{false, start, image.GetHeight()};
    return TImageRun{white == 0, start, end};
}

TImageRun RowRunAt(const CRleImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return TImageRun{false, x, x};
    int start = x, end = 0;
    const int white = image.GetRowRun(start, end, y);
    if (end <= x) // past the row's last run, or a row without runs: white up to the page's edge
        return TImageRun{false, start, image.GetWidth()};
    return TImageRun{white == 0, start, end};
}

// Clips the box to the page; the sums are 64-bit so that a box reaching past the int range does
// not wrap. Callers that compare with the full box area therefore treat the part off the page as
// white.
int CountBlackInBox(const CRleImage& image, const TBox& box) {
    const int left = std::max(box.x, 0);
    const int right = int(std::min<int64_t>(int64_t(box.x) + box.width, image.GetWidth()));
    const int top = std::max(box.y, 0);
    const int bottom = int(std::min<int64_t>(int64_t(box.y) + box.height, image.GetHeight()));
    int sum = 0;
    for (int x = left; x < right; ++x)
        sum += ColumnBlack(image, x, top, bottom);
    return sum;
}

int ExpectedBeamThickness(const CLocStaveParams& params) {
    return BeamThicknessFloor(params, QuarterSpacing(BeamStaveMeasures(params), 3));
}

// Least squares over x = firstX + i * xStep, in page coordinates, so the intercept is the row at
// page column 0. Rows 10, 11, 12 from column 100 give a determinant of 6, slope 1 and intercept
// -90.
void FitLine(int firstX, int xStep, std::span<const int> ys, double& slope, double& intercept) {
    long double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < ys.size(); ++i) {
        const long double x = (long double)firstX + (long double)xStep * (long double)i;
        n += 1;
        sx += x;
        sy += ys[i];
        sxx += x * x;
        sxy += x * ys[i];
    }
    // Zero for fewer than two points or a zero step. The large sums nearly cancel here, hence the
    // long double arithmetic.
    const long double det = n * sxx - sx * sx;
    if (std::fabs(double(det)) < 1e-6) {
        slope = intercept = 0;
        return;
    }
    slope = double((n * sxy - sy * sx) / det);
    intercept = double((sy * sxx - sx * sxy) / det);
}

TLineBlack ColumnBlackAlongLine(const CRleImage& image, int x, int y, int width, int height, double slope,
                                std::span<int> perColumn) {
    TLineBlack result;
    const int columns = int(std::min<int64_t>(int64_t(x) + width, image.GetWidth()) - x);
    if (columns <= 0 || height <= 0)
        return result;
    result.columns = columns;
    // Columns left of the page are skipped by the loop but still belong to columns, so they pull
    // the mean down and force the minimum to 0. Columns past the right edge are dropped from the
    // count instead.
    result.min = x < 0 ? 0 : std::numeric_limits<int>::max();
    // Columns left of the page hold no black; the walk starts at the page's left edge.
    for (int i = std::max(0, -x); i < columns; ++i) {
        const int yi = y + RoundedProduct(slope * i);
        const int black =
            ColumnBlack(image, x + i, yi, int(std::min<int64_t>(int64_t(yi) + height, INT32_MAX)));
        // perColumn may be shorter than the walk; only entries that exist are written, and those
        // for columns left of the page stay untouched.
        if (size_t(i) < perColumn.size())
            perColumn[size_t(i)] = black;
        result.total += black;
        result.min = std::min(result.min, black);
        result.max = std::max(result.max, black);
    }
    result.mean = (columns / 2 + result.total) / columns;
    return result;
}

// ---- Record operations

void TLocBeamTrace::Clear() {
    // Saved first because the assignment below resets the hub along with the other fields.
    CLocPageHub* owner = hub;
    *this = TLocBeamTrace{};
    hub = owner;
}

void TLocBeamTrace::Init(CLocPageHub* owner) {
    *this = TLocBeamTrace{};
    hub = owner;
}

void TLocBeamTrace::Set(int ax0, int ay0, int ax1, int ay1, int t) {
    present = 1;
    beamCount = 1;
    x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
    thickness = t;
    // The slope is computed only for a line running rightwards; a vertical or leftward one gets 0.
    // The hub is not touched.
    slope = ax0 < ax1 ? double(ay1 - ay0) / double(ax1 - ax0) : 0.0;
    intercept = 0;
}

void TLocBeamTrace::SetFromSegment(const TLocSegment& segment, CLocPageHub* owner) {
    Init(owner);
    Set(segment.x0, segment.y0, segment.x1, segment.y1, segment.thickness);
}

// Uses the start point and the slope, not x1, y1 or the intercept, so a change to x0 or y0 alone
// moves the whole line.
int TLocBeamTrace::GetY(int x) const {
    return y0 + RoundedProduct(double(x - x0) * slope);
}

int TLocBeamTrace::LineYAt(int x, int px, int py, double lineSlope) {
    return py + RoundedProduct(double(x - px) * lineSlope);
}

// The distance is vertical, from point p to the line through q, not perpendicular. For p (20, 15),
// q (10, 10) and slope 0.4 the line is at row 14, so the answer is 1.
int TLocBeamTrace::DistanceToLine(int px, int py, int qx, int qy, double lineSlope) {
    return std::abs(qy + RoundedProduct(double(px - qx) * lineSlope) - py);
}

bool TLocBeamTrace::SlopesAgree(double a, double b) {
    return std::fabs(a - b) < kSlopeAgreement;
}

// Slides both ends along the slope. An end whose column stays the same keeps its row, even when
// that row is a little off the line.
void TLocBeamTrace::SetEnds(int a, int b) {
    const int oldX0 = x0, oldY0 = y0;
    if (a != x0)
        y0 += RoundedProduct(double(a - oldX0) * slope);
    // Measured from the old start, since y0 may just have moved. With a start of (10, 20) and
    // slope 0.5, ends 14 and 30 get rows 22 and 30.
    if (b != x1)
        y1 = oldY0 + RoundedProduct(double(b - oldX0) * slope);
    x0 = a;
    x1 = b;
}

void TLocBeamTrace::RecomputeSlope() {
    if (x1 != x0)
        slope = double(y1 - y0) / double(x1 - x0);
}

int TLocBeamTrace::MergeLine(const TLocBeamTrace& other) {
    const int a = std::abs(x1 - x0);
    const int b = std::abs(other.x1 - other.x0);
    const double w = a == 0 ? 0.0 : (b == 0 ? 1.0 : double(a) / double(a + b));
    slope = (1 - w) * other.slope + w * slope;
    intercept = (1 - w) * other.intercept + w * intercept;
    return b;
}

// Makes the line run left to right with its rows on the upper edge. Swapping the ends leaves the
// slope valid, as both differences change sign. Row 50 with thickness -8 becomes row 42 with
// thickness 8, and rows stop at the page's top.
void TLocBeamTrace::Normalize() {
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (thickness < 0) {
        y0 = std::max(y0 + thickness, 0);
        y1 = std::max(y1 + thickness, 0);
        thickness = -thickness;
    }
}

// Moves the count by at most one when the total band fits the stave's mean beam size poorly, then
// splits the same band anew. Three beams of 6 against a size of 10: 18 + 5 < 30, so the count
// becomes 2 and the thickness (18 + 1) / 2 = 9.
bool TLocBeamTrace::AdjustBeamCount(const CLocStaveParams& params) {
    const int r = params.GetWeightedSize();
    if (!present || beamCount <= 1 || thickness == 0 || r <= 0)
        return false;
    const int band = beamCount * std::abs(thickness);
    int count = beamCount;
    if (band + r / 2 < beamCount * r)
        --count;
    else if (beamCount * r < band - r / 2)
        ++count;
    if (count == beamCount || count <= 0)
        return false;
    const int t = (band + count / 2) / count;
    // The sign tells on which side of the line the beam lies, so it survives the change.
    thickness = thickness < 0 ? -t : t;
    beamCount = count;
    return true;
}

const CRleImage* TLocBeamTrace::GetImage() const {
    if (!hub)
        return nullptr;
    const CRleImage* image = hub->GetRleImage();
    return image && image->IsBuilt() ? image : nullptr;
}

// ---- Tracing

bool TLocBeamTrace::TraceFrom(int x, int y, int xTarget, int yTarget, CLocStaveParams& params) {
    // Stays 0 on every early return; by then x0 and y0 already hold the new start, so a failed
    // trace must be recognised by present.
    present = 0;
    x0 = x;
    y0 = y;
    const CRleImage* image = GetImage();
    const TBeamStaveMeasures m = BeamStaveMeasures(params);
    if (!image || m.spacing <= 0 || m.height <= 0 || x < 0 || x >= image->GetWidth())
        return false;
    // The target only gives directions and the reach of the first column. Moving down meets a
    // beam's upper edge, moving up its lower edge.
    const int step = x < xTarget ? 1 : -1;
    const bool down = y < yTarget;
    const int minColumns = m.height / 3;

    // The traced edge, one row per column; a trace may run to the page's side, so the buffer is page wide.
    // Kept per thread so that the stems of a page reuse it.
    static thread_local std::vector<int> edge;
    // Rows past n are leftovers of earlier traces, so the later stages get only the first n.
    edge.resize(size_t(image->GetWidth()));
    int n = TraceEdge(*image, x, y, yTarget, step, down, edge, params);
    if (n < minColumns || n <= 0)
        return false;
    // The length is checked again after each stage, because a stage can cut n and still succeed.
    if (!MeasureThickness(*image, x, step, std::span<const int>(edge.data(), size_t(n)), n, params) ||
        n < minColumns)
        return false;
    FitEdge(x, step, std::span<const int>(edge.data(), size_t(n)), n, params);
    if (n < minColumns || n <= 0)
        return false;

    // A long trace teaches the stave its beam thickness.
    const int longTrace = m.lines < 3 ? 2 * m.spacing : m.height / std::max((m.lines - 1) / 2, 1);
    // With 5 lines and height 80 the trace must exceed 40 columns, two line spacings. This has to
    // happen before the sign flip below, so that the stave's mean takes in a positive thickness.
    if (n > longTrace)
        params.AddWeightedSize(thickness, beamCount);

    x1 = x + (n - 1) * step;
    // The mean of the fitted row and the last traced row, which damps an error in either. From y
    // 100 with slope 0.1 over 41 columns the line gives 104; a traced 106 makes y1 105.
    y1 = (y + RoundedProduct(step * slope * (n - 1)) + edge[size_t(n - 1)] + 1) / 2;
    if (!down)
        thickness = -thickness;
    present = 1;
    return true;
}

// Returns the number of columns followed. The walk stops at the page's side or at the first step
// too large for a beam edge, and 0 means that no start was found.
int TLocBeamTrace::TraceEdge(const CRleImage& image, int x, int y, int yTarget, int step, bool down,
                             std::span<int> edge, const CLocStaveParams& params) const {
    const TBeamStaveMeasures m = BeamStaveMeasures(params);
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // The largest row change allowed between neighbouring columns, half a line spacing: height 80
    // and 5 lines give 84 / 8 = 10.
    const int jump = m.lines < 4 ? (m.spacing + 1) / 2 : (m.height + m.lines - 1) / (2 * (m.lines - 1));
    const int shortest = BeamThicknessFloor(params, QuarterSpacing(m, 4));
    if (edge.empty() || y < 0 || y >= height)
        return 0;

    // First column: from a white pixel to the nearer side of its gap (a tie goes below), as far as that side
    // lies within the rows the trace may reach (from y toward yTarget).
    const TImageRun first = ColumnRunAt(image, x, y);
    // A black start pixel is taken as it stands; the probe of the next column then looks for the
    // edge proper.
    int firstY = y;
    if (!first.black) {
        const bool above = !down && first.start > 0 && first.start - 1 >= yTarget;
        const bool below = down && first.end < height && first.end <= yTarget;
        if (!above && !below)
            return 0;
        if (above && (!below || y - (first.start - 1) < first.end - y))
            firstY = first.start - 1;
        else
            firstY = first.end;
    }
    edge[0] = firstY;
    int n = 1;

    // The edge y at one column, from the previous edge y: at most two probes.
    auto probe = [&](int column, int start) {
        // The probe starts on the previous edge row. From white it goes on to the next black run,
        // from black it goes back to that run's edge. Runs shorter than the floor are taken as
        // specks or thin lines and crossed once; a second failure still answers the last row
        // found, which the jump tests below then judge.
        int at = start;
        int result = start;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const TImageRun run = ColumnRunAt(image, column, at);
            if (!run.black) {
                result = down ? run.end : run.start - 1;
                if (result < 1 || result >= height - 1)
                    return result;
                const TImageRun beyond = ColumnRunAt(image, column, result);
                if (beyond.end - beyond.start >= shortest)
                    return result;
                at = down ? beyond.end : beyond.start - 1;
            } else {
                result = down ? run.start : run.end - 1;
                if (result <= 0 || result >= height - 1 || run.end - run.start >= shortest)
                    return result;
                const TImageRun gap = ColumnRunAt(image, column, down ? run.end : run.start - 1);
                const int next = down ? gap.end : gap.start - 1;
                if (next < 1 || next > height - 2)
                    return result;
                at = next;
            }
            if (at < 0 || at >= height)
                return result;
        }
        return result;
    };

    for (int k = 1; size_t(n) < edge.size(); ++k) {
        const int column = x + k * step;
        if (column < 0 || column >= width)
            break;
        const int previous = edge[size_t(n - 1)];
        const int ey = probe(column, previous);
        if (ey < 0 || ey >= height || std::abs(ey - previous) > jump)
            break;
        // Also compares with the row extrapolated from the last two, so the edge cannot bend
        // sharply. After rows 50 and 54 with a jump of 10 the next row must lie in 48 to 64: the
        // first test allows 44 to 64, this one 48 to 68.
        if (n >= 2 && std::abs(previous + (previous - edge[size_t(n - 2)]) - ey) > jump)
            break;
        edge[size_t(n++)] = ey;
    }
    return n;
}

// Each column votes for a beam count from its black run, and the smallest count with enough votes
// wins. n shrinks when the beam ends early. Column 0 is not measured.
bool TLocBeamTrace::MeasureThickness(const CRleImage& image, int x, int step, std::span<const int> edge,
                                     int& n, const CLocStaveParams& params) {
    const TBeamStaveMeasures m = BeamStaveMeasures(params);
    const int q = std::min((m.lineBand + 3) / 5, 4);
    const int b = params.GetWeightedSize();
    const int d = ExpectedBeamThickness(params);
    if (b <= 0)
        return false; // no mean beam thickness: the band cannot be counted
    const int shortRun = (3 * q + 1) / 2;

    std::array<int, kMaxBeamCount + 1> counts{};
    std::array<int, kMaxBeamCount + 1> sums{};
    int bad = 0;
    int badRun = 0;
    for (int i = 1; i < n; ++i) {
        const int column = x + i * step;
        const TImageRun run = ColumnRunAt(image, column, edge[size_t(i)]);
        if (!run.black)
            return false;
        int thick = run.end - run.start;
        // A run this short may be a beam's rim split off by a white gap of one or two rows; the
        // black below the gap is then added to it, gap included.
        if (thick < shortRun) {
            const TImageRun gap = ColumnRunAt(image, column, run.end);
            if (!gap.black && gap.end - gap.start <= 2 && gap.end < image.GetHeight()) {
                const TImageRun below = ColumnRunAt(image, column, gap.end);
                if (below.black)
                    thick = below.end - run.start;
            }
        }
        int k = 0;
        if (thick >= d) {
            // Rounds the thickness to whole beams, more generously below one beam: with b = 10 a
            // run of 6 gives (6 + 4) / 10 = 1.
            k = (thick + (thick < b ? b / 3 + 1 : b / 2)) / b;
            // Thick stacks include the white between the beams, so they are divided by 1.25 beams
            // instead: 35 rows with b = 10 first give 4, then (30 + 140) / 50 = 3.
            if (k > 2)
                k = (3 * b + 4 * thick) / (5 * b);
        }
        // Such a column, often black from something crossing the beam, neither votes nor counts as
        // bad, and leaves a running series of bad columns unbroken.
        if (k > kMaxBeamCount)
            continue;
        if (k >= 1) {
            ++counts[size_t(k)];
            sums[size_t(k)] += thick;
            badRun = 0;
            continue;
        }
        ++bad;
        if (++badRun == kBadColumnsToCut) {
            // The series that ends the beam is charged as one bad column instead of three, so a
            // clean end does not fail the ratio test below.
            bad -= 2;
            n = i + 1;
            break;
        }
    }
    // One bad column is allowed per 16 traced; a trace under 16 columns tolerates none.
    if (bad > n / 16)
        return false;
    for (int k = 1; k <= kMaxBeamCount; ++k) {
        if (counts[size_t(k)] > kMinColumnsPerCount) {
            const int c = counts[size_t(k)];
            beamCount = k;
            thickness = (sums[size_t(k)] + c / 2) / c;
            if (k > 1)
                thickness /= k;
            // Several beams that together are no thicker than a quarter of the stave height are
            // taken as one. At height 80 the limit is 20, so two beams of 9 become one of 18.
            if (beamCount > 1 && beamCount * thickness <= (m.height + 2) / 4) {
                thickness *= beamCount;
                beamCount = 1;
            }
            return true;
        }
    }
    return false;
}

void TLocBeamTrace::FitEdge(int x, int step, std::span<const int> edge, int& n,
                            const CLocStaveParams& params) {
    // Shorter traces are neither fitted nor trimmed, and slope and intercept keep the values the
    // record already had.
    if (n < kMinFitColumns)
        return;
    auto windowFit = [&](int start, double& s, double& c) {
        FitLine(x + start * step, step, edge.subspan(size_t(start), kFitWindow), s, c);
    };
    double m0 = 0, c0 = 0;
    windowFit(2, m0, c0);
    double sumSlope = m0, sumIntercept = c0;
    int accepted = 1;
    double smallest = m0, largest = m0;
    int misses = 0;
    for (int s = 4; s <= n - 10; s += 2) {
        double ms = 0, cs = 0;
        windowFit(s, ms, cs);
        // Testing against the first, the smallest and the largest accepted slope keeps the whole
        // set within the tolerance, so a slowly curving edge cannot drift away window by window.
        if (std::fabs(ms - m0) <= kFitSlopeTolerance && std::fabs(ms - smallest) <= kFitSlopeTolerance &&
            std::fabs(ms - largest) <= kFitSlopeTolerance) {
            sumSlope += ms;
            sumIntercept += cs;
            ++accepted;
            smallest = std::min(smallest, ms);
            largest = std::max(largest, ms);
            misses = 0;
        } else if (++misses == kFitMissesToStop) {
            n = std::min(n, s + 8);
            break;
        }
    }
    // Intercepts can be averaged like slopes because each window was fitted in page columns, not
    // from its own start.
    slope = sumSlope / accepted;
    intercept = sumIntercept / accepted;

    const int tolerance = (params.GetWeightedSize() + 1) / 2;
    for (int trimmed = 0; trimmed < kMaxEndTrim && n > 3; ++trimmed) {
        const int j = n - 1;
        // Drops end columns that stray from the line by more than half a beam. The line is
        // anchored at the third column, as the first two may still be disturbed, and step turns
        // the column count into a signed distance.
        if (std::abs(edge[2] + RoundedProduct((j - 2) * slope * step) - edge[size_t(j)]) <= tolerance)
            break;
        n = j;
    }
}

// ---- Joining

bool TLocBeamTrace::JoinSides(TLocBeamTrace left, const TLocBeamTrace& right) {
    present = 0;
    CLocPageHub* owner = hub;
    if (left.present && !right.present) {
        *this = left;
    } else if (right.present && !left.present) {
        *this = right;
    } else if (left.present && right.present && SlopesAgree(left.slope, right.slope)) {
        left.MergeLine(right);
        slope = left.slope;
        intercept = left.intercept;
        if (left.x1 < left.x0 && right.x1 > right.x0 && (left.thickness < 0) == (right.thickness < 0)) {
            // Each side ends at its far point, so the joined line runs from the left trace's end
            // to the right trace's end.
            x0 = left.x1, y0 = left.y1;
            x1 = right.x1, y1 = right.y1;
            thickness = (left.thickness + right.thickness + 1) / 2;
            beamCount = std::max(left.beamCount, right.beamCount);
            present = 1;
        }
    }
    // Copying a side also copies its hub, so the former one is put back if that side had none.
    if (!hub)
        hub = owner;
    return present != 0;
}

// Absorbs other when both are pieces of one beam, and changes nothing when it answers false. The
// tests read x0 as the left end and thickness as reaching downward, the form Normalize gives.
bool TLocBeamTrace::TryJoin(const TLocBeamTrace& other, int tolerance, const CLocStaveParams& /*params*/) {
    if (other.x1 + tolerance < x0 || other.x0 > x1 + tolerance)
        return false;
    if (std::max(y0, y1) + thickness < std::min(other.y0, other.y1))
        return false;
    if (other.thickness + std::max(other.y0, other.y1) < std::min(y0, y1))
        return false;
    if (2 * thickness < other.thickness || 2 * other.thickness < thickness ||
        !SlopesAgree(slope, other.slope))
        return false;
    // Each line's ends must lie within about three quarters of this beam's thickness from the
    // other line: thickness 10 allows 9 rows. Testing both ways keeps a short piece from passing
    // on its own slope alone.
    const int w = int(0.75 * thickness + 1.5);
    if (DistanceToLine(other.x0, other.y0, x0, y0, slope) > w ||
        DistanceToLine(other.x1, other.y1, x0, y0, slope) > w ||
        DistanceToLine(x0, y0, other.x0, other.y0, other.slope) > w ||
        DistanceToLine(x1, y1, other.x0, other.y0, other.slope) > w)
        return false;

    // Lines apart in x: the gap between them must be black.
    const TLocBeamTrace* before = nullptr;
    const TLocBeamTrace* after = nullptr;
    if (other.x1 < x0)
        before = &other, after = this;
    else if (x1 < other.x0)
        before = this, after = &other;
    if (before) {
        auto column = [](int x, int y, int t) {
            return TBox{x, t < 0 ? y + t : y, 1, std::max(std::abs(t), 1)};
        };
        TBox gap = UnionBox(column(before->x1, before->y1, before->thickness),
                            column(after->x0, after->y0, after->thickness));
        // IsBoxBlack accepts boxes under 3 columns without looking, so a narrow gap is widened on
        // both sides to have its pixels counted: width 2 becomes 4.
        if (gap.width <= 3) {
            const int grow = (5 - gap.width) / 2;
            gap.x -= grow;
            gap.width += 2 * grow;
        }
        if (!IsBoxBlack(gap))
            return false;
    }

    // Must come before the ends move, since the weights are the lengths of the two separate
    // pieces. The slope stays this weighted mean and is not derived from the new ends.
    MergeLine(other);
    if (other.x0 < x0)
        x0 = other.x0, y0 = other.y0;
    if (other.x1 > x1)
        x1 = other.x1, y1 = other.y1;
    thickness = (thickness + other.thickness + 1) / 2;
    return true;
}

bool TLocBeamTrace::ReachesBox(const TBox& box, const CLocStaveParams& params) const {
    const CRleImage* image = GetImage();
    const int spacing = BeamStaveMeasures(params).spacing;
    if (!image || spacing <= 0 || box.IsEmpty())
        return false;
    const int lineLeft = std::min(x0, x1), lineRight = std::max(x0, x1);
    if (box.x + box.width - 1 < lineLeft || box.x > lineRight)
        return false;
    // The line's row at the box's left column decides which side of the beam the box is on. A line
    // that cuts through the box from below its top makes the gap negative, which passes the
    // distance test.
    const int g = GetY(box.x);
    const int bottom = box.y + box.height;
    int start = 0, end = 0, gap = 0;
    if (box.y < g)
        start = bottom, end = g, gap = g - bottom;
    else
        start = g, end = bottom, gap = box.y - g;
    end = std::min(end, image->GetHeight() - 1);
    if (gap > 2 * spacing)
        return false;
    const int stride = std::max(spacing / 2, 1);
    const int64_t area = int64_t(spacing) * spacing;
    // Squares overlap by half so that a white break cannot hide between two of them. A stretch
    // shorter than one spacing holds no full square and passes. With spacing 10, 65 black pixels
    // of 100 suffice and 64 do not.
    for (int y = start; y + spacing <= end; y += stride) {
        const int64_t black = CountBlackInBox(*image, TBox{box.x, y, spacing, spacing});
        if (black * 1000 / area < kReachSquareFill)
            return false;
    }
    return true;
}

bool TLocBeamTrace::IsBoxBlack(const TBox& box) const {
    if (box.width < 3 || box.height < 3)
        return true;
    const CRleImage* image = GetImage();
    if (!image)
        return false;
    // Five eighths of the area, rounded: a box of 5 by 10 needs 31 black pixels.
    const int64_t needed = (5 * int64_t(box.width) * box.height + 4) / 8;
    return CountBlackInBox(*image, box) >= needed;
}

// ---- The stacked-beam probe

bool ProbeStackedBeam(const CRleImage& image, int& yFrom, int& yTo, int& yOut, int xFrom, int xTo,
                      double slope) {
    // Slides thin slanted bands from yFrom in the direction of yTo until black begins and ends
    // again, then checks that the find behaves like a beam along x. The three row arguments are
    // written only on success.
    if (std::abs(yFrom - yTo) <= 3 || std::abs(xFrom - xTo) <= 3)
        return false;
    const int height = image.GetHeight();
    // Measured from the smaller x; the start y follows the slope there.
    const int startX = std::min(xFrom, xTo);
    const int width = std::abs(xTo - xFrom);
    int shift = 0;
    if (xFrom > xTo) {
        // The bands are measured from the left end, so a start on the right is carried along the
        // slope. The same shift is taken off again when the found rows are turned back into rows
        // at xFrom.
        const double v = (xTo - xFrom) * slope;
        shift = int(v < 0 ? v - 0.5 : v + 0.5);
    }
    const int startY = std::clamp(yFrom + shift, 0, std::max(height - 1, 0));

    // The signed band height plus two rows. Rows 100 to 114 give c = 16, quarter bands of 4 rows
    // and an eighth of 2, so the offsets run 0, 2, 4, 6 and so on.
    const int c = (yTo - yFrom) + (yTo > yFrom ? 2 : -2);
    const int o = c / 4;
    const int a = std::abs(o);
    if (a == 0)
        return false;
    const int eighth = c / 8;
    // Three quarter bands hold at most 3a black rows per column, so this asks for about 80 %: 10
    // of 12 when a is 4.
    const int threshold = (12 * a + 4) / 5;
    std::array<int, kProbeBandCap> means{};
    bool found = false;
    int foundStart = 0, foundEnd = 0;
    for (int k = 0; k < kProbeBandCap; ++k) {
        // Odd bands lie an eighth further on, halfway between the even ones. When searching upward
        // the extra o puts the band above the start row rather than below it.
        const int offset = (k % 2 == 0 ? (k / 2) * o : eighth + (k / 2) * o) + (o < 0 ? o : 0);
        const int top = startY + offset;
        if (top < 0 || top >= height)
            break;
        means[size_t(k)] = ColumnBlackAlongLine(image, startX, top, width, a, slope).mean;
        if (k < 4) {
            continue;
        }
        // Bands k, k - 2 and k - 4 touch without overlapping, so their sum covers three quarters
        // of the beam height.
        const int sum = means[size_t(k)] + means[size_t(k - 2)] + means[size_t(k - 4)];
        if (sum >= threshold) {
            // Goes back to the near edge of band k - 4, where the black began. Downward that is
            // two quarters back, 8 - 8 = 0 in the example; upward it takes a third, because offset
            // names a band's top row.
            if (!found)
                foundStart = offset - (o < 1 ? 3 * o : 2 * o);
            found = true;
            foundEnd = offset + (o >= 1 ? a : 0);
        } else if (found) {
            break;
        }
        if (!found && k + 1 >= kProbeBandsToFind)
            return false;
    }
    if (!found)
        return false;

    const int newFrom = startY - shift + foundStart;
    const int newTo = yTo + (newFrom - yFrom);
    const int out = startY - shift + foundEnd;

    // The band must run on: walked from xFrom over twice the distance to xTo.
    const int direction = xTo > xFrom ? 1 : -1;
    const int farX = std::clamp(xTo + (xTo - xFrom), 0, std::max(image.GetWidth() - 1, 0));
    const int walk = std::abs(farX - xFrom) + 1;
    const int bandHeight = std::abs(newTo - newFrom);
    const int half = (bandHeight + 1) / 2;
    const int bandTop = std::min(newFrom, newTo);
    bool inBeam = true;
    int lowInBeam = 0;
    int counted = 0;
    for (int i = 0; i < walk; ++i) {
        const int column = xFrom + i * direction;
        const int yi = bandTop + RoundedProduct(double(column - xFrom) * slope);
        const int black = ColumnBlack(image, column, yi, yi + bandHeight);
        if (inBeam) {
            if (black < half) {
                // Low columns are added up, not required in a row: the second one ends the beam.
                // If that happens in the first third of the walk, the find is rejected.
                if (++lowInBeam == 2) {
                    inBeam = false;
                    lowInBeam = 0;
                    if (i < (walk + 2) / 3)
                        return false;
                }
            }
        } else if (black > half) {
            ++counted;
        }
    }
    counted += lowInBeam;
    // After the beam has ended, black in more than an eighth of the walk means it was no clean
    // end. Columns 100 to 140 give a walk of 81, at least 27 columns of beam and at most 10 black
    // ones afterwards.
    if (counted > (walk + 4) / 8)
        return false;
    yFrom = newFrom;
    yTo = newTo;
    yOut = out;
    return true;
}
