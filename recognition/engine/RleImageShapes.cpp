// Box shaping and line tracing of CRleImage.
#include <algorithm>

#include "recognition/engine/RleImage.h"

namespace {

// A black run of one column.
struct TColumnRun {
    int column = 0;
    int start = 0; // first row
    int end = 0;   // row after the last
    int Length() const { return end - start; }
};

} // namespace

// Widens the box one column at a time, first right and then left, until the next column is white
// over the box's rows or the page edge is reached. Here right and bottom are the last column and
// row inside the box, unlike the exclusive ends of the runs.
int CRleImage::GrowBoxSideways(TShortRect& box) const {
    const int width = GetWidth();
    // A column stops the growth when the box's rows lie in one white gap of it.
    auto columnIsWhite = [&](int x) {
        int y = box.top, end = 0;
        const int gap = GetColumnRun(x, y, end);
        // The gap's end is exclusive, so it must exceed box.bottom to cover that row: for rows 10
        // to 20 a gap [8,21) stops the growth and [8,20) does not.
        return gap == 1 && y <= box.top && end > box.bottom;
    };
    while (box.right < width - 1 && !columnIsWhite(box.right + 1))
        ++box.right;
    while (box.left > 0 && !columnIsWhite(box.left - 1))
        --box.left;
    return 1;
}

// Grows right, left, up and then down, each only while that dimension is below the limit. The
// order matters: growth to the right can use up the whole width before the left is tried, and the
// row tests see the widened columns because the lambdas read the box by reference. Columns are not
// tested again after the rows have grown.
int CRleImage::GrowBoxToLimit(TShortRect& box, int limit) const {
    const int width = GetWidth(), height = GetHeight();
    auto columnIsWhite = [&](int x) {
        int y = box.top, end = 0;
        const int gap = GetColumnRun(x, y, end);
        return gap == 1 && y <= box.top && end > box.bottom;
    };
    auto rowIsWhite = [&](int y) {
        int x = box.left, end = 0;
        const int gap = GetRowRun(x, end, y);
        return gap == 1 && x <= box.left && end > box.right;
    };
    while (box.right - box.left < limit && box.right < width - 1 && !columnIsWhite(box.right + 1))
        ++box.right;
    while (box.right - box.left < limit && box.left > 0 && !columnIsWhite(box.left - 1))
        --box.left;
    while (box.bottom - box.top < limit && box.top > 0 && !rowIsWhite(box.top - 1))
        --box.top;
    while (box.bottom - box.top < limit && box.bottom < height - 1 && !rowIsWhite(box.bottom + 1))
        ++box.bottom;
    // Returns 1 when white space or the page edge stopped the growth in both directions, and 0
    // when a dimension reached the limit, including a box that was that large on entry.
    return (box.right - box.left < limit && box.bottom - box.top < limit) ? 1 : 0;
}

// Takes in rows below the box until one is white across it or holds just a single run shorter than
// minRun. A run is measured in full, including any part left or right of the box.
int CRleImage::GrowBoxDown(TShortRect& box, int minRun) const {
    const int height = GetHeight();
    while (box.bottom < height - 1) {
        const int row = box.bottom + 1;
        int x = box.left, end = 0;
        int gap = GetRowRun(x, end, row);
        if (gap == 1) {
            if (end > box.right)
                break;
            // A gap ending within the box: go on to the black run after it.
            x = end;
            gap = GetRowRun(x, end, row);
        }
        // With right 50 and minRun 5, a run [20,23) followed by white up to 60 ends the growth. If
        // another run starts at 40, the gap ends inside the box and the row is taken, however
        // short both runs are.
        if (gap == 0 && end - x < minRun) {
            int after = end, afterEnd = 0;
            GetRowRun(after, afterEnd, row);
            if (afterEnd > box.right)
                break;
        }
        ++box.bottom;
    }
    return 1;
}

int CRleImage::TraceVerticalLine(const TShortRect& box, int gapLimit, int& topX, int& topY, int& bottomX,
                                 int& bottomY) const {
    const int unit = GetUnit();
    const int sixth = GetSixth();
    const int height = GetHeight();

    // 1. The longest black run lying mostly inside the box.
    TColumnRun best;
    // Starting at 0 also rejects the -1 that marks a run lying mostly outside the box.
    int bestLength = 0;
    bool found = false;
    for (int x = box.left; x < box.right; ++x) {
        // The lookup moves start back to the run's real first row, so start can lie above the box
        // although the scan begins at its top.
        int y = std::max<int>(box.top, 0), end = 0;
        while (y < box.bottom && y < height) {
            int start = y;
            const int gap = GetColumnRun(x, start, end);
            if (end <= y)
                break;
            if (gap == 0) {
                // For a box bottom of 100, a run [60,120) has 20 rows below and 40 inside, so it
                // qualifies and measures 110 - 60 = 50. A part above the box counts in full: with
                // top 100, a run [90,130) measures 40.
                int measured = -1;
                if (start <= box.top && end >= box.bottom) {
                    measured = end - start;
                } else if (start >= box.top && start < box.bottom && end - box.bottom < box.bottom - start) {
                    // Starts inside; a part below the box counts only to the middle of it.
                    measured = (end > box.bottom ? (box.bottom + end) / 2 : end) - start;
                } else if (end > box.top && end <= box.bottom && box.top - start < end - box.top) {
                    measured = end - start;
                }
                // The strict comparison keeps the leftmost, then uppermost, of equally long runs.
                if (measured > bestLength) {
                    bestLength = measured;
                    best = TColumnRun{x, start, end};
                    found = true;
                }
            }
            y = end;
        }
    }
    if (!found) {
        // Both ends get the same point, so the caller can recognise a box without a line by topY
        // == bottomY; the return value is 1 in either case.
        topX = bottomX = box.left;
        topY = bottomY = box.top;
        return 1;
    }

    // 2. Short white gaps just above and below the run are bridged to a substantial black run beyond them.
    if (gapLimit > 0) {
        // Computed once from the unextended run, so bridging above does not raise the demand on
        // the run below.
        const int quarter = std::max(best.Length(), 2 * unit) / 4;
        int gapStart = best.start - 1, gapEnd = 0;
        // The row is checked before the lookup, which then moves gapStart to the gap's first row.
        // For a best run [50,90), gap limit 6 and unit 20, the gap [46,50) is short enough, and a
        // run [20,46) above it exceeds 40 / 4 = 10, so the start becomes 20. One gap is bridged on
        // each side at most.
        if (best.start > 0 && GetColumnRun(best.column, gapStart, gapEnd) == 1 &&
            best.start - gapStart < gapLimit && gapStart > 0) {
            int runStart = gapStart - 1, runEnd = 0;
            if (GetColumnRun(best.column, runStart, runEnd) == 0 && runEnd - runStart > quarter)
                best.start = runStart;
        }
        int below = best.end, belowEnd = 0;
        if (best.end < height && GetColumnRun(best.column, below, belowEnd) == 1 &&
            belowEnd - best.end < gapLimit && belowEnd < height) {
            int runStart = belowEnd, runEnd = 0;
            if (GetColumnRun(best.column, runStart, runEnd) == 0 && runEnd - runStart > quarter)
                best.end = runEnd;
        }
    }

    // 3. Follow the line into neighbouring columns, upwards and then downwards.
    const int stepLength = sixth - sixth / 4;
    auto runAt = [&](int column, int row, TColumnRun& run) {
        int start = row, end = 0;
        // The walks below can ask for columns beyond the page edge, and the empty result of such a
        // lookup must not pass as a run.
        if (GetColumnRun(column, start, end) != 0 || end <= start)
            return false;
        run = TColumnRun{column, start, end};
        return true;
    };
    // Picks the side's candidate: the neighbouring column's run, or the run two columns over when it reaches
    // further by more than the step length.
    auto sideCandidate = [&](int near, int far, int row, bool upwards, TColumnRun& run, int& step) {
        TColumnRun nearRun, farRun;
        // The column two over is considered only if the adjacent one is black at this row, so a
        // white column is never jumped.
        if (!runAt(near, row, nearRun))
            return false;
        run = nearRun;
        step = 1;
        if (runAt(far, row, farRun)) {
            const bool further =
                upwards ? farRun.start < nearRun.start - stepLength : farRun.end > nearRun.end + stepLength;
            if (further) {
                run = farRun;
                step = 2;
            }
        }
        return true;
    };

    int column = best.column, top = best.start;
    for (;;) {
        TColumnRun left, right;
        int leftStep = 0, rightStep = 0;
        const bool hasLeft = sideCandidate(column - 1, column - 2, top, true, left, leftStep);
        const bool hasRight = sideCandidate(column + 1, column + 2, top, true, right, rightStep);
        if (!hasLeft && !hasRight)
            break;
        // The longer side wins and a tie goes left. If the chosen side then fails the test below,
        // the walk ends without trying the other.
        const bool takeLeft = hasLeft && (!hasRight || left.Length() >= right.Length());
        const TColumnRun& candidate = takeLeft ? left : right;
        const int step = takeLeft ? leftStep : rightStep;
        const int amount = stepLength << (step - 1);
        // Requires a strictly higher start, which guarantees that the loop ends, a long enough run
        // and enough overlap below the current top. For a sixth of 50 the step length is 38: one
        // column over needs a length above 38 and an overlap above 9, two columns over 76 and 19.
        if (!(candidate.start < top && candidate.Length() > amount && candidate.end - top > amount / 4))
            break;
        column = candidate.column;
        top = candidate.start;
    }
    topX = column;
    topY = top;

    // The downward walk starts again from the bridged run of stage 2, not from where the upward
    // walk ended.
    column = best.column;
    int bottom = best.end;
    for (;;) {
        TColumnRun left, right;
        int leftStep = 0, rightStep = 0;
        // bottom is exclusive, so the last black row of the current run is bottom - 1; asking at
        // bottom would test a row that the run does not cover.
        const bool hasLeft = sideCandidate(column - 1, column - 2, bottom - 1, false, left, leftStep);
        const bool hasRight = sideCandidate(column + 1, column + 2, bottom - 1, false, right, rightStep);
        if (!hasLeft && !hasRight)
            break;
        const bool takeLeft = hasLeft && (!hasRight || left.Length() >= right.Length());
        const TColumnRun& candidate = takeLeft ? left : right;
        const int step = takeLeft ? leftStep : rightStep;
        const int amount = stepLength << (step - 1);
        if (!(candidate.end > bottom && candidate.Length() > amount && bottom - candidate.start > amount / 4))
            break;
        column = candidate.column;
        bottom = candidate.end;
    }
    bottomX = column;
    bottomY = bottom;
    return 1;
}
