// The parts of the flag rests: the slanted stem and the flag balls hanging left of it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/engine/RleImage.h"
#include "recognition/notes/RestRecognizer.h"

namespace {

constexpr int kMinTraceWidth = 5;        // pixels: widening allowance of a trace on thin-lined staves
constexpr double kStartReach = 0.3;      // spacings left of the box where a stem's start run may begin
constexpr double kWidenRatio = 2.0;      // a run this many times wider than the last ends the trace
constexpr double kWidenRatioWide = 1.6;  // the same for runs wider than 4 pixels
constexpr int kWideRun = 4;              // pixels: runs wider than this use the lower ratio
constexpr int kSettledRuns = 5;          // runs after which the trace compares with its mean width
constexpr double kShortTrace = 0.8;      // spacings: a shorter trace is lengthened towards the ball
constexpr double kLengthenGaps = 0.2;    // spacings: thin rows allowed while lengthening
constexpr int kThinMeanWidth = 5;        // pixels: above this mean, half-width rows count as thin
constexpr double kLongStem = 1.5;        // spacings: a stem this long may start under a crossing bar
constexpr double kMinStem = 0.4;         // spacings: a stem is longer than this
constexpr double kMaxStemWidth = 0.5;    // spacings: a stem is narrower than this
constexpr double kBallWhiteReach = 0.15; // of the width: a white row this long lifts the ball's bottom
constexpr int kRightStep = 2;            // pixels: a row whose run ends further right ends the ball
constexpr double kShortBallHeight = 0.3; // spacings: a ball shorter than this is measured by its columns
constexpr double kRise = 1.5;            // a row this much fuller than the one above ends the ball
constexpr int kGapRow = 10;              // rows: an empty row from here on ends the ball
constexpr double kLowBall = 0.47;        // spacings: a ball lower than this grows
// The eighth rest's ball.
constexpr double kEighthBallReach = 0.7;    // spacings below the top where the ball's band ends
constexpr double kEighthBandTop = 0.35;     // of the band: where the band's top lies
constexpr double kEighthRightShare = 0.45;  // of the width: columns at the right left out
constexpr double kEighthBottomStart = 0.45; // of the band: where the bottom search starts above its end
constexpr double kEighthInset = 0.2;        // of the width: the first inset of the ball's edges
constexpr double kEighthTopOffset = 0.2;    // spacings: a ball starting lower looks at the row above

} // namespace

void CRestRecognizer::StorePart(TPart& part, const TPixelRect& box) {
    const int sp = Spacing();
    part.box = box;
    const int height = box.bottom - box.top, width = box.right - box.left;
    part.height = double(height) / sp;
    part.width = double(width) / sp;
    const int black = height > 0 && width > 0 ? CountBlack(box) : 0;
    part.fill = black > 0 ? double(black) / (double(height) * width) : 0.0;
}

void CRestRecognizer::TraceStem(const TPixelRect& box) {
    const int sp = Spacing();
    const int t5 = Thickness() / 5;
    const int w = t5 > 2 ? t5 + 2 : kMinTraceWidth;
    const int height = box.bottom - box.top;
    const int boxMiddle = (box.left + box.right) / 2;
    const int boxWidth = box.right - box.left;

    // One trace from the run [s0, e0) of row r0; true when it is taken as the stem.
    auto trace = [&](int s0, int e0, int r0) {
        int p = e0 - s0, sum = p, taken = 1, curS = s0, curE = e0, topRow = r0;
        for (int y = std::min(r0 - 1, box.top + height - 3); y >= box.top + 1; --y) {
            int s, e;
            const int x = (curS + curE) / 2;
            if (!RowRun(y, x, s, e)) {
                if (e < box.right) {
                    if (!RowRun(y, e, s, e))
                        break;
                } else if (y - 1 >= box.top + 1 && RowRun(y - 1, x, s, e)) {
                    --y;
                } else {
                    break;
                }
            }
            const int nw = e - s;
            const bool widens = nw > p + w || (p > 1 && nw >= kWidenRatio * p) ||
                                (p > kWideRun && nw >= kWidenRatioWide * p) ||
                                (taken > kSettledRuns && p >= kWidenRatio * sum / double(taken));
            if (widens) {
                const int inside = std::min(e, box.right) - s;
                const bool onlyRight =
                    e > box.right && !(inside > p + w || (p > 1 && inside >= kWidenRatio * p));
                if (onlyRight && e - box.right >= w)
                    continue; // ink right of the box: the row is passed over
                break;
            }
            p = nw;
            sum += nw;
            ++taken;
            curS = s;
            curE = e;
            topRow = y;
        }
        const int mean = (sum + taken - 1) / taken;
        if (r0 - topRow + 1 < kShortTrace * sp && !m_lowerBall.IsEmpty()) {
            const int ballMiddle = (m_lowerBall.box.top + m_lowerBall.box.bottom) / 2;
            int thin = 0, row = topRow;
            for (int y = topRow - 1; y >= std::max(ballMiddle, box.top); --y) {
                const int count = RowBlack(y, curS - mean, curE + mean);
                if (count == 0 || (mean > kThinMeanWidth && count <= mean / 2)) {
                    if (++thin > kLengthenGaps * sp)
                        break; // the thin rows are given back
                    continue;
                }
                if (count > mean)
                    break;
                thin = 0;
                row = y;
            }
            topRow = row;
        }
        int rowsAbove = topRow - box.top;
        double length = double(height - rowsAbove - 1) / sp;
        if (length >= kLongStem) {
            for (; topRow < box.bottom - 1; ++topRow) {
                int s, e;
                if (!(RowRun(topRow, boxMiddle, s, e) && s < box.left && e > box.right &&
                      e - s > 2 * boxWidth))
                    break;
            }
            rowsAbove = topRow - box.top;
            length = double(height - rowsAbove - 1) / sp;
        }
        if (!(length > kMinStem && double(mean) / sp < kMaxStemWidth))
            return false;
        m_stem.box = TPixelRect{s0, box.top + rowsAbove, s0 + mean, box.bottom};
        m_stem.height = length;
        m_stem.width = double(mean) / sp;
        m_stem.fill = 0;
        return true;
    };

    const int reach = box.left - int(kStartReach * sp);
    for (int r = box.bottom - 1; r >= std::max(box.top, box.bottom - w); --r) {
        int x = std::max(0, reach);
        int s, e;
        while (x < box.right && FirstBlackRun(r, x, box.right, s, e)) {
            if (s > reach && trace(s, e, r))
                return;
            x = std::max(e, x + 1);
        }
    }
}

void CRestRecognizer::FindBall(const TPixelRect& box, int offset, double bandHeight, const TPart* previous,
                               unsigned steps, TPart& ball) {
    const int sp = Spacing();
    ball = TPart{};
    auto bandAt = [&](int top) {
        TPixelRect band{box.left, top, box.right, top + int(bandHeight * sp)};
        FitRows(band, band.left, (band.left + band.right) / 2);
        return band;
    };
    TPixelRect b = bandAt(box.top + offset);
    if (previous != nullptr && !previous->IsEmpty() && b.top == previous->box.top)
        b = bandAt(box.top + offset + sp);
    const int bandRows = b.bottom - b.top;
    int s, e;
    if (!RowRun(b.top, b.left, s, e) && e > (b.left + b.right) / 2)
        ++b.top;
    if ((steps & kLeftByColumns) != 0 && !b.IsEmpty()) {
        const std::vector<int>& columns = ProjectColumns(b);
        for (int i = 0; i < int(columns.size()); ++i) {
            if (2 * columns[size_t(i)] >= b.bottom - b.top) {
                b.left += i;
                break;
            }
        }
    }
    if ((steps & kBottomByWhite) != 0) {
        while (b.bottom - 1 > b.top && !RowRun(b.bottom - 1, b.left, s, e) && s <= b.left &&
               e >= b.left + kBallWhiteReach * (b.right - b.left))
            --b.bottom;
    }
    int right = b.left;
    bool started = false; // rows above the first ink at the left edge are passed over
    for (int y = b.top; y < b.bottom; ++y) {
        if (!RowRun(y, b.left, s, e)) {
            if (started)
                break;
            continue;
        }
        started = true;
        right = e;
        int s2, e2;
        if (!RowRun(y + 1, b.left, s2, e2) || e2 > e + kRightStep)
            break;
    }
    b.right = right;
    if (b.right - b.left >= sp) {
        for (int y = b.top; y < b.bottom; ++y) {
            if (RowRun(y, b.left + 1, s, e)) {
                b.right = e;
                break;
            }
        }
    }
    if (bandRows > m_limit || b.right - b.left > m_limit || b.right - b.left < 1 || b.IsEmpty())
        return;
    const int middle = (b.left + b.right) / 2;
    if ((steps & kShortBall) != 0 && b.bottom - b.top < kShortBallHeight * sp) {
        int64_t sum = 0;
        int columns = 0;
        for (int x = b.left; x < b.right; ++x) {
            if (ColumnRun(x, b.bottom - 1, s, e) && e - s < sp) {
                sum += e - std::min(s, b.top);
                ++columns;
            }
        }
        if (columns > 0)
            b.bottom = b.top + int(sum / columns);
    }
    if ((steps & kBottomByRise) != 0 && !b.IsEmpty()) {
        const std::vector<int> rows = ProjectRows(b);
        const int n = int(rows.size());
        for (int i = n - 1; i >= std::max(1, n / 2); --i)
            if (rows[size_t(i)] > kRise * rows[size_t(i - 1)])
                b.bottom = b.top + i;
        for (int i = 0; i < b.bottom - b.top; ++i) {
            if (rows[size_t(i)] == 0) {
                b.bottom = b.top + i;
                break;
            }
        }
    }
    if ((steps & kBottomByGap) != 0 && b.bottom - b.top > kGapRow) {
        const std::vector<int>& rows = ProjectRows(b);
        for (int i = kGapRow; i < int(rows.size()); ++i) {
            if (rows[size_t(i)] == 0) {
                b.bottom = b.top + i;
                break;
            }
        }
    }
    if ((steps & kGrowDown) != 0 && b.bottom - b.top < kLowBall * sp) {
        const int stop = b.top + m_limit;
        while (b.bottom < stop && RowRun(b.bottom, middle, s, e) && e - s > sp)
            ++b.bottom;
        while (b.bottom < stop && b.bottom - b.top < kLowBall * sp && RowRun(b.bottom, middle, s, e) &&
               e - s <= sp)
            ++b.bottom;
    }
    if ((steps & kGrowUp) != 0 && b.bottom - b.top < kLowBall * sp) {
        const int stop = b.bottom - m_limit;
        while (b.top > std::max(0, stop) && RowRun(b.top - 1, middle, s, e) && e - s > sp)
            --b.top;
        const int half = (b.bottom - b.top) / 2;
        for (int i = 0; i < half; ++i)
            if (RowBlack(b.top + i, b.left, b.right) == 0) {
                b.top += i;
                break;
            }
    }
    if (b.IsEmpty())
        return;
    StorePart(ball, b);
}

void CRestRecognizer::FindUpperBall16(const TPixelRect& box) {
    m_upperBall = TPart{};
    FindBall(box, 0, 0.7, nullptr, kLeftByColumns | kGrowUp, m_upperBall);
}

void CRestRecognizer::FindLowerBall16(const TPixelRect& box) {
    const TPart upper = m_upperBall;
    FindBall(box, Spacing(), 0.6, &upper, kShortBall | kBottomByRise | kGrowDown, m_lowerBall);
}

void CRestRecognizer::FindUpperBall32(const TPixelRect& box) {
    m_upperBall = TPart{};
    FindBall(box, 0, 0.7, nullptr, kLeftByColumns, m_upperBall);
}

void CRestRecognizer::FindMiddleBall32(const TPixelRect& box) {
    const TPart upper = m_upperBall;
    FindBall(box, Spacing(), 0.6, &upper, kLeftByColumns | kShortBall | kBottomByGap, m_middleBall);
}

void CRestRecognizer::FindLowerBall32(const TPixelRect& box) {
    const TPart middle = m_middleBall;
    FindBall(box, 2 * Spacing(), 0.6, &middle, kBottomByWhite | kShortBall | kBottomByGap, m_lowerBall);
}

void CRestRecognizer::FindEighthBall(const TPixelRect& box) {
    const int sp = Spacing();
    m_lowerBall = TPart{};
    const int width = box.right - box.left;
    const int g = int(box.top + kEighthBallReach * sp);
    const int bandTop = box.top + int(kEighthBandTop * (g - box.top));
    const int xr = box.right - int(kEighthRightShare * width);
    if (xr <= box.left)
        return;
    const int bandMiddle = (box.left + xr) / 2;
    auto measure = [&](int y) {
        int s, e;
        if (!RowRun(y, bandMiddle, s, e))
            return 0;
        return std::min(e - s, xr - s);
    };
    int bottom = -1; // rows inclusive here
    for (int y = g - int(kEighthBottomStart * (g - bandTop)); y + 2 < box.bottom; ++y) {
        if (measure(y + 1) > measure(y) && measure(y + 2) > measure(y + 1)) {
            bottom = y;
            break;
        }
    }
    if (bottom < 0)
        bottom = std::min(g, box.bottom - 1);
    int top = bandTop;
    for (int y = bandTop; y > box.top; --y) {
        int s, e;
        if (!RowRun(y - 1, bandMiddle, s, e) || measure(y - 1) > measure(y))
            break;
        top = y - 1;
    }
    if (top > bottom)
        return;
    // Cut at the first empty row, keeping the larger part.
    for (int y = top; y <= bottom; ++y) {
        if (RowBlack(y, box.left, xr) == 0) {
            if (y - top >= bottom - y)
                bottom = y - 1;
            else
                top = y + 1;
            break;
        }
    }
    if (top > bottom)
        return;
    int right = xr - int(kEighthInset * (xr - box.left));
    int left = box.left + int(kEighthInset * (right - box.left));
    const int midRow = (top + bottom) / 2;
    {
        int ps, pe;
        if (ColumnRun(left, midRow, ps, pe)) {
            while (left > box.left) {
                int s, e;
                if (!ColumnRun(left - 1, midRow, s, e) || s < ps || e > pe)
                    break;
                --left;
                ps = s;
                pe = e;
            }
        }
    }
    if (right - left > m_limit)
        return;
    // The right edge follows the rows of the ball.
    auto followRight = [&](int column) {
        int r = column;
        bool started = false; // rows above the first ink at the column are passed over
        for (int y = top; y <= bottom; ++y) {
            int s, e;
            if (!RowRun(y, column, s, e)) {
                if (started)
                    break;
                continue;
            }
            started = true;
            r = e;
            int s2, e2;
            if (!RowRun(y + 1, column, s2, e2) || e2 > e + kRightStep)
                break;
        }
        return r;
    };
    right = std::max(followRight(left), left + 1);
    if (right - left >= sp) {
        const int again = followRight(left + 1);
        right = again > left + 1 ? again : followRight(left + 2);
        right = std::max(right, left + 1);
    }
    if (bottom - top + 1 > m_limit / 2 || right - left > m_limit / 2)
        return;
    if (right >= box.right) {
        const int ballMiddle = (left + right) / 2;
        int s, e;
        if (top > box.top + kEighthTopOffset * sp) {
            if (!RowRun(top - 1, ballMiddle, s, e)) {
                if (s >= left && e <= right)
                    right = s;
            } else if (e < right) {
                int s2, e2;
                RowRun(top - 1, e, s2, e2);
                right = s2;
                int cs, ce;
                if (ColumnRun((left + right) / 2, bottom, cs, ce))
                    top = std::clamp(cs, box.top, bottom);
            }
        } else {
            const std::vector<int>& columns = ProjectColumns(TPixelRect{left, top, right, bottom + 1});
            if (!columns.empty()) {
                const int least = *std::min_element(columns.begin(), columns.end());
                for (int i = int(columns.size()) / 2; i < int(columns.size()); ++i)
                    if (columns[size_t(i)] == least) {
                        right = left + i;
                        break;
                    }
            }
        }
    }
    if (right <= left)
        return;
    StorePart(m_lowerBall, TPixelRect{left, top, right, bottom + 1});
}
