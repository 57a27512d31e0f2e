// The scoring of a fitted measure-repeat sign: every row between lines 2 and 4 is split into black segments
// and earns points for how well its segments continue the dot and the slash of the rows above it.

#include "recognition/symbols/SimileMarkFinder.h"

#include <algorithm>

#include "recognition/engine/RleImage.h"

namespace {

constexpr int kSegmentToleranceDivisor = 10; // segment tolerance: a tenth of a line spacing ...
constexpr int kMinSegmentTolerance = 2;      // ... and at least this many pixels
constexpr int kDotHalfHeightDivisor = 7;     // a dot's half height: a seventh of a line spacing ...
constexpr int kMinDotHalfHeight = 2;         // ... and at least this many rows
constexpr int kMinDotRowsDivisor = 5;        // a half needs a fifth of a line spacing of dot rows ...
constexpr int kMinDotRows = 3;               // ... and at least this many

// -1 when value lies below previous, 0 when equal, +1 above.
int Move(int value, int previous) {
    return value < previous ? -1 : value > previous ? 1 : 0;
}

} // namespace

double CSimileMarkFinder::Score() {
    const int y2 = m_lines.y[1], y3 = m_lines.y[2], y4 = m_lines.y[3];
    const int spacing = (y4 - y2) / 2;
    m_segmentTolerance = std::max(spacing / kSegmentToleranceDivisor, kMinSegmentTolerance);
    m_dotHalfHeight = std::max(spacing / kDotHalfHeightDivisor, kMinDotHalfHeight);
    m_minDotRows = std::max(spacing / kMinDotRowsDivisor, kMinDotRows);
    // The upper half runs from below line 2 down to the middle line, the lower half from below the middle
    // line down to line 4; CheckBand made sure both are in order, so y4 - y2 rows are judged in all.
    const double upper = ScoreHalf(y2 + 1, y3, true);
    const double lower = ScoreHalf(y3 + 1, y4, false);
    return (upper + lower) / double(y4 - y2);
}

// A half counts in full only when it ended on the stave line that closes it and showed a dot of some height.
double CSimileMarkFinder::ScoreHalf(int firstRow, int lastRow, bool upper) {
    THalfState state;
    for (int y = firstRow; y <= lastRow; ++y) {
        const TRowSegments row = GetRowSegments(y);
        state.sum += RowPoints(row, upper, state);
        UpdateState(row, upper, state);
    }
    return state.crossingLine && state.dotRows >= m_minDotRows ? state.sum : state.sum / 2;
}

CSimileMarkFinder::TRowSegments CSimileMarkFinder::GetRowSegments(int y) const {
    TRowSegments row;
    TSegment segment;
    int x = m_left;
    while (NextSegment(x, y, segment)) {
        if (row.count == 0)
            row.first = segment;
        row.last = segment;
        ++row.count;
    }
    return row;
}

// The next segment of row y from x that starts before the box's right edge; x moves past it. Every step
// moves x to the right, and a run lookup never reaches past the page, so the walk ends at the page's edge.
bool CSimileMarkFinder::NextSegment(int& x, int y, TSegment& segment) const {
    const int width = m_rleImage->GetWidth();
    // The start: the first black run at least the tolerance long; gaps and shorter runs are passed over.
    for (;;) {
        if (x >= m_right)
            return false;
        int start = x, end = 0;
        const int white = m_rleImage->GetRowRun(start, end, y);
        if (end <= x)
            return false; // nothing black further on (or a row off the page)
        x = end;
        if (white == 0 && end - start >= m_segmentTolerance) {
            if (start >= m_right)
                return false;
            segment = TSegment{start, end};
            break;
        }
    }
    // The segment goes on across every gap shorter than the tolerance.
    while (x < width) {
        int gapStart = x, gapEnd = 0;
        if (m_rleImage->GetRowRun(gapStart, gapEnd, y) != 1 || gapEnd <= x || gapEnd >= width ||
            gapEnd - gapStart >= m_segmentTolerance)
            break;
        int runStart = gapEnd, runEnd = 0;
        if (m_rleImage->GetRowRun(runStart, runEnd, y) != 0 || runEnd <= gapEnd)
            break;
        segment.end = runEnd;
        x = runEnd;
    }
    return true;
}

// Above the middle line the dot is the first segment and the slash the last; below it the slash comes first
// and the dot last. A row with one segment gives it to both.
double CSimileMarkFinder::RowPoints(const TRowSegments& row, bool upper, THalfState& state) const {
    if (state.initial)
        return row.count == 0 ? 0.0 : row.count <= 2 ? 1.0 : 0.25;
    if (state.crossingLine) {
        // Only the stave line should be left: one segment across the whole box.
        if (row.count == 0)
            return 0.0;
        if (row.count >= 2)
            return 0.25;
        const bool reachesLeft = row.first.start <= m_left, reachesRight = row.first.end >= m_right;
        return reachesLeft && reachesRight ? 1.0 : reachesLeft || reachesRight ? 0.25 : 0.0;
    }

    // The slash falls to the left as it goes down: its centre stays inside the slash of the row above, and
    // both its ends move left.
    const TSegment& slash = upper ? row.last : row.first;
    double slashPoints = 0;
    if (row.count > 0) {
        const int centre = (slash.start + slash.end) / 2;
        if (state.slash.start < centre && centre < state.slash.end)
            slashPoints += 0.5;
        const int startMove = Move(slash.start, state.slash.start),
                  endMove = Move(slash.end, state.slash.end);
        slashPoints += startMove < 0 ? 0.25 : startMove == 0 ? 0.125 : 0.0;
        slashPoints += endMove < 0 ? 0.25 : endMove == 0 ? 0.125 : 0.0;
    }
    if (!state.twoSegments)
        return slashPoints;
    const TSegment& dot = upper ? row.first : row.last;
    return 0.5 * slashPoints + 0.5 * DotPoints(row, dot, state);
}

// A dot first widens row by row, holds its width about its middle and then narrows again; the dot counter
// counts the widening rows up from 1 and, once the dot narrows, the narrowing rows down from -1.
double CSimileMarkFinder::DotPoints(const TRowSegments& row, const TSegment& dot, THalfState& state) const {
    int& c = state.dotCounter;
    const int h = m_dotHalfHeight;
    if (row.count == 0)
        return c <= -h ? 1.0 : 0.0;
    double b = row.count == 2 ? 0.25 : 0.0;
    const int centre = (dot.start + dot.end) / 2;
    if (state.dot.start < centre && centre < state.dot.end)
        b += 0.25;
    const int startMove = Move(dot.start, state.dot.start), endMove = Move(dot.end, state.dot.end);
    if (c >= h && (startMove > 0 || endMove < 0))
        c = -1;

    if (c >= 1) {
        const bool full = c >= h; // the dot has widened for its half height
        const double x = full ? 0.25 : 0.125;
        if (startMove < 0) {
            if (endMove > 0) {
                ++c;
                return b + 0.5;
            }
            if (endMove == 0) {
                ++c;
                return full ? b + 0.5 : b + 0.375;
            }
            c = -1;
            return b + 0.25;
        }
        if (startMove == 0) {
            if (endMove > 0) {
                ++c;
                return b + x + 0.25;
            }
            if (endMove == 0)
                return full ? b + x + 0.25 : b + x + 0.125;
            c = -1;
            return b + x;
        }
        c = -1;
        return endMove > 0 ? b + 0.25 : endMove == 0 ? b + 0.125 : b;
    }

    const bool early = c > -h; // the dot has not yet narrowed for its half height
    const double y = early ? 0.125 : 0.25;
    if (startMove > 0) {
        if (endMove > 0)
            return b + 0.25;
        --c;
        if (endMove == 0)
            return early ? b + 0.375 : b + 0.5;
        return b + 0.5;
    }
    if (startMove == 0) {
        if (endMove > 0)
            return b + y;
        if (endMove == 0)
            return early ? b + y + 0.125 : b + y + 0.25;
        --c;
        return b + y + 0.25;
    }
    if (endMove > 0)
        return b;
    if (endMove == 0)
        return early ? b + 0.125 : b + 0.25;
    return b + 0.25;
}

void CSimileMarkFinder::UpdateState(const TRowSegments& row, bool upper, THalfState& state) const {
    const bool spans = row.count == 1 && Spans(row.first);
    if (state.initial) {
        // Stave-line rows (one segment across the box) and cluttered rows keep the half waiting for the sign.
        if (row.count == 0 || row.count == 2 || (row.count == 1 && !spans)) {
            state.initial = false;
            state.twoSegments = row.count > 1;
            state.slashTracking = true;
        }
    } else if (!state.crossingLine) {
        if (spans && state.dotSeen) {
            state.crossingLine = true;
            state.twoSegments = false;
            state.slashTracking = false;
        } else {
            state.twoSegments = row.count > 1;
        }
    }
    if (state.twoSegments) {
        ++state.dotRows;
        state.dotSeen = true;
        if (upper && row.count >= 1)
            state.dot = row.first;
        else if (!upper && row.count >= 2)
            state.dot = row.last;
    }
    if (state.slashTracking && row.count >= 1)
        state.slash = upper ? row.last : row.first;
}
