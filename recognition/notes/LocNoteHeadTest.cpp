// The head test beside a stem: whether a note head stands in a nominal box at one side of a stem, how wide
// it is and whether it is an outline or a solid head.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/FuzzyScore.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocNote.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// The projection reaches this share of the nominal width (numerator / 4) away from the stem, so that a head
// wider than the nominal box still shows its far edge.
constexpr int kProjectionReachQuarters = 3;
// Answers of the outline scorer: the first score (width, fill, symmetry, leaks) must reach this.
constexpr double kOutlineFirstScore = 0.75;
// ... and the second score (with the interior) must pass this for an outline head.
constexpr double kOutlineAcceptScore = 0.9;
// A solid head's score must pass this.
constexpr double kSolidAcceptScore = 0.85;
// Ink beside the stem filling more than this share of the inner box is a solid head without further measures.
constexpr double kSolidBlobFill = 0.975;
// A solid box narrower than this (pixels) is never a head: the fill test would take a thin stroke.
constexpr int kMinSolidWidth = 4;
// Rows of the interior scans: the first runs a quarter of the box height above the bottom, the second a
// quarter below the top (one row higher).
constexpr int kInteriorRowQuarters = 4;
// Pixels of slack around the box for the leak and closure tests.
constexpr int kEdgeSlack = 2;
// Classes of the note-head classifier.
constexpr int kNetSolidHead = 170;
constexpr int kNetNoHead = 171;

// The criteria of the scorers: weight, low, high, plateau low, plateau high.
struct TCriterionShape {
    double weight, low, high, plateauLow, plateauHigh;
};
constexpr TCriterionShape kOutlineWidth{1.0, 0.66, 1.5, 0.75, 1.25};    // width / outline mean O
constexpr TCriterionShape kOutlineFill{1.0, 0.2, 0.9, 0.25, 0.75};      // inner ink / H
constexpr TCriterionShape kOutlineSymmetry{1.0, 0.44, 1.0, 0.66, 1.0};  // smaller / larger half mean
constexpr TCriterionShape kOutlineLeaks{1.0, 0.0, 0.33, 0.0, 0.25};     // leaking rows / H
constexpr TCriterionShape kOutlineClosed{1.0, 0.33, 1.0, 0.5, 0.95};    // closed interior share
constexpr TCriterionShape kOutlineContour{1.0, 0.1, 1.0, 0.25, 1.0};    // contour steps / H
constexpr TCriterionShape kSolidWidth{1.15, 0.6, 1.55, 0.75, 1.3};      // width / reference
constexpr TCriterionShape kSolidHorizontal{1.0, -0.2, 1.0, -0.15, 1.0}; // column profile steps / W
constexpr TCriterionShape kSolidVertical{1.0, -0.15, 1.0, 0.0, 1.0};    // row profile steps / H
constexpr TCriterionShape kSolidColumnFill{0.5, 0.6, 1.0, 0.8, 1.0};    // middle columns' fill
constexpr TCriterionShape kSolidCoreFill{1.75, 0.91, 1.0, 0.96, 1.0};   // core box fill
constexpr TCriterionShape kSolidDefects{1.0, 0.0, 1.5, 0.0, 1.5};       // defects / H
constexpr TCriterionShape kSolidJoints{1.15, 0.0, 0.525, 0.0, 0.425};   // stem joint faults / H

TFuzzyCriterion Criterion(const TCriterionShape& shape, double value) {
    return TFuzzyCriterion{shape.weight,      shape.low, shape.high, shape.plateauLow,
                           shape.plateauHigh, value,     0};
}

// The box cut to width columns at the stem.
TShortRect CutAtStem(const TShortRect& box, int width, int leftOfStem) {
    TShortRect out = box;
    if (leftOfStem)
        out.left = ClampToShort(int64_t(box.right) - width);
    else
        out.right = ClampToShort(int64_t(box.left) + width);
    return out;
}

// True when width g suits the reference width r: more than half and at most about one and a half of it.
bool IsPlausibleWidth(int g, int r) {
    return r / 2 < g && g <= (3 * r - 1) / 2 + 1;
}

// Column d counted from the stem side of count columns.
int FromStem(int d, int count, int leftOfStem) {
    return leftOfStem ? count - 1 - d : d;
}

int MeanOf(std::span<const int16_t> values, int count) {
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += values[size_t(i)];
    return int((sum + count / 2) / count);
}

// One column of the interior scans: the white gap's first and last row, -1 when the column has none.
struct TGap {
    int upper = -1;
    int lower = -1;
    bool IsSet() const { return upper >= 0 && lower >= 0; }
};

// True when the rectangle is not empty and lies inside the page.
bool IsInPage(const CRleImage& image, const TShortRect& rect) {
    TShortRect clipped = rect;
    image.ClipShortRectToPage(clipped);
    return !rect.IsEmpty() && clipped == rect;
}

} // namespace

std::span<int16_t> CLocNote::ProjectionBuffer(const CLocStaveParams& params, const CRleImage& image, int n) {
    int16_t* buffer = params.GetTrBuf(n);
    if (!buffer)
        return {};
    // Buffers of a known length (the hub's) bound the span; a test's buffers are sized for its page.
    const int pageSide = std::max(image.GetWidth(), image.GetHeight());
    const int length = params.GetTrBufLength() > 0 ? std::min(params.GetTrBufLength(), pageSide) : pageSide;
    return std::span<int16_t>(buffer, size_t(std::max(length, 0)));
}

int CLocNote::SmoothedColumnProjection(const CRleImage& image, const TShortRect& box,
                                       std::span<int16_t> buffer) {
    TShortRect clipped = box;
    image.ClipShortRectToPage(clipped);
    const int count = clipped.Width();
    if (clipped.IsEmpty() || buffer.size() < size_t(count))
        return 0;
    int min, max, mean;
    image.GetColumnProjection(clipped, min, max, mean, buffer);
    for (int i = 1; i < count; ++i)
        buffer[size_t(i)] = int16_t((buffer[size_t(i)] + buffer[size_t(i - 1)]) / 2);
    return count;
}

int CLocNote::EstimateWidthFromStem(std::span<const int16_t> values, int count, int expected, int levelHeight,
                                    int leftOfStem) {
    count = std::min(count, int(values.size()));
    if (count <= 0)
        return 0;
    const int level = std::min((levelHeight + 1) / 2 + 1, MeanOf(values, count));
    const auto at = [&](int d) { return int(values[size_t(FromStem(d, count, leftOfStem))]); };
    // Walk from just off the stem while the ink stays at the level.
    int d = (levelHeight + 2) / 4;
    while (d < count && at(d) >= level)
        ++d;
    const int width = d;
    if (width < 4 * expected / 3)
        return width;
    // Too wide for one head: a notch near the expected width splits two heads side by side.
    const int first = (3 * expected + 2) / 4;
    const int last = std::min((5 * expected + 2) / 4, count - 4);
    for (int n = std::max(first, 0); n <= last; ++n) {
        int below = 0, above = 0;
        for (int k = -3; k <= 3; ++k) {
            if (k == 0 || n + k < 0 || n + k >= count)
                continue;
            below += at(n + k) > at(n);
            above += at(n + k) < at(n);
        }
        if (below - above >= 4)
            return n + 1;
    }
    return width;
}

int CLocNote::EstimateOutlineWidth(std::span<const int16_t> values, int count, int expected, int leftOfStem) {
    count = std::min(count, int(values.size()));
    if (count <= 0)
        return 0;
    const int high = MeanOf(values, count) - 1;
    const auto at = [&](int d) { return int(values[size_t(FromStem(d, count, leftOfStem))]); };
    // Falling edges: from a column at the mean into a lower one, at the lower column's distance.
    const int farEnough = (3 * expected + 3) / 5;
    int first = -1;
    int d = count;
    for (int i = 0; i + 1 < count; ++i) {
        if (at(i) < high || at(i + 1) >= at(i))
            continue;
        if (first < 0) {
            first = i + 1;
        } else if (i + 1 >= farEnough) {
            d = i + 1;
            break;
        }
    }
    int answer = (first < 0 || std::abs(d - expected) < std::abs(first - expected) - 1) ? d : first;
    if (answer >= (3 * expected - 1) / 2) {
        // Too wide: the first rise after three quarters of the expected width ends the head.
        for (int j = std::max((3 * expected + 2) / 4, 1); j < count; ++j)
            if (at(j) > at(j - 1))
                return j;
    }
    return answer;
}

void CLocNote::EstimateHeadWidths(const TShortRect& nominal, std::span<const int16_t> projection, int count,
                                  const CLocStaveParams& params, int leftOfStem, int& w0, int& w1, int& w2) {
    const int width = nominal.Width();
    const int height = nominal.Height();
    const int solidMean = params.GetFirstHeadMean();
    const int outlineMean = params.GetSecondHeadMean();
    w0 = w1 = w2 = 0;
    count = std::min(count, int(projection.size()));
    if (count <= 0)
        return;
    // One solid head's columns next to the stem.
    const int k = std::clamp(solidMean, 0, count);
    const std::span<const int16_t> nearStem =
        leftOfStem ? projection.subspan(size_t(count - k), size_t(k)) : projection.first(size_t(k));
    w0 = EstimateWidthFromStem(nearStem, k, (2 * solidMean + 2) / 4, (3 * height + 2) / 4, leftOfStem);
    w1 = EstimateWidthFromStem(projection, count, solidMean, height, leftOfStem);
    w2 = EstimateOutlineWidth(projection, count, outlineMean, leftOfStem);
    if (!IsPlausibleWidth(w1, width))
        w1 = w2;
}

int CLocNote::FindHeadBesideStem(int side, int notePosition, const TShortRect& nominal,
                                 CLocStaveParams& params) {
    position = notePosition;
    found = 0;
    leftOfStem = side;
    headBox = nominal;
    const CRleImage* image = owner ? owner->GetRleImage() : nullptr;
    if (!image)
        return found;
    // The box is cut to the page; a box whose stem side lies off the page has no columns beside the stem.
    TShortRect box = nominal;
    image->ClipShortRectToPage(box);
    const int width = box.Width();
    const int height = box.Height();
    if (box.IsEmpty() || (side ? box.right != nominal.right : box.left != nominal.left))
        return found;

    // The projection box reaches further away from the stem than the nominal box.
    TShortRect reach = box;
    const int extra = kProjectionReachQuarters * width / 4;
    if (side)
        reach.left = ClampToShort(std::max(int(box.left) - extra, 0));
    else
        reach.right = ClampToShort(std::min(int(box.right) + extra, image->GetWidth() - 1));
    const std::span<int16_t> projection = ProjectionBuffer(params, *image, 4);
    const int count = SmoothedColumnProjection(*image, reach, projection);
    if (count <= 0)
        return found;

    int w0, w1, w2;
    EstimateHeadWidths(box, projection, count, params, side, w0, w1, w2);
    // The g projection columns next to the stem, for a head box cut to width g.
    const auto columnsFor = [&](int g) {
        return side ? std::span<const int16_t>(projection).subspan(size_t(count - g), size_t(g))
                    : std::span<const int16_t>(projection).first(size_t(g));
    };
    const auto fits = [&](int g) { return g > 0 && g <= count; };

    if (IsPlausibleWidth(w1, width) && fits(w1)) {
        headBox = CutAtStem(box, w1, side);
        found = ScoreOutlineHead(columnsFor(w1), params, &outlineHigh);
    }
    if (!found && IsPlausibleWidth(w0, width) && fits(w0)) {
        headBox = CutAtStem(box, w0, side);
        found = ScoreSolidHead(columnsFor(w0), score, params);
        solid = 1;
    }
    // A solid estimate much narrower than the wide one may still hold an outline head.
    if (!found && w1 - w0 > height / 6 && fits(w0)) {
        headBox = CutAtStem(box, w0, side);
        found = ScoreOutlineHead(columnsFor(w0), params, nullptr);
    }
    if (checkWithNet && found && !solid)
        CheckWithNet(params);
    return found;
}

int CLocNote::ScoreOutlineHead(std::span<const int16_t> columns, const CLocStaveParams& params, int* high) {
    const int left = headBox.left, top = headBox.top, right = headBox.right, bottom = headBox.bottom;
    const int W = right - left;
    const int H = bottom - top;
    const int O = params.GetSecondHeadMean();
    const CRleImage* image = owner ? owner->GetRleImage() : nullptr;
    if (W <= 1 || H <= 1 || O <= 1 || !image || columns.size() < size_t(W) || !IsInPage(*image, headBox))
        return 0;
    const TStave* stave = params.GetStave();
    const int lineThickness = stave ? stave->lineBandLevel : 0;
    const bool onLine = position % 2 == 0;
    const int yc = (top + bottom) / 2;
    const int side = leftOfStem;

    // Ink of the inner columns, its halves and their symmetry.
    const int g = W / 8;
    int64_t sums[2] = {0, 0};
    int counts[2] = {0, 0};
    for (int i = g; i <= W - g - 1; ++i) {
        const int half = i < W / 2 ? 0 : 1;
        sums[half] += columns[size_t(i)];
        ++counts[half];
    }
    const int inner = W - 2 * g;
    int64_t total = sums[0] + sums[1];
    if (onLine) // the stave line crossing the head is not its ink
        total = std::max<int64_t>(total - int64_t((lineThickness + 3) / 5 / 2) * inner, 0);
    const int fill = inner > 0 ? int((total + inner / 2) / inner) : 0;
    const int64_t means[2] = {counts[0] ? sums[0] / counts[0] : 0, counts[1] ? sums[1] / counts[1] : 0};
    const double symmetry = (means[0] == 0 || means[1] == 0)
                                ? 0.0
                                : double(std::min(means[0], means[1])) / double(std::max(means[0], means[1]));

    // Rows where white leaks through the probe column past the head's edges.
    const int inset = (W + 3) / 5;
    const int probe = side ? right - inset : left + inset;
    const int centre = (left + right) / 2;
    int leaks = 0;
    for (int y = top; y < bottom; ++y) {
        int x = probe, end = 0;
        const bool white = image->GetRowRun(x, end, y) != 0;
        if (white) {
            if (side ? x < left - kEdgeSlack : end > right + kEdgeSlack)
                ++leaks;
            if (side ? (end > right + kEdgeSlack && x <= centre) : (x < left - kEdgeSlack && end > centre))
                ++leaks;
            // The ink beyond the gap must reach the far side's inset point.
            if (side) {
                if (x > 0) {
                    int runStart = x - 1, runEnd = 0;
                    image->GetRowRun(runStart, runEnd, y);
                    if (runStart > left + inset)
                        ++leaks;
                }
            } else if (end < image->GetWidth()) {
                int runStart = end, runEnd = 0;
                image->GetRowRun(runStart, runEnd, y);
                if (runEnd - 1 < right - inset)
                    ++leaks;
            }
        } else if (!side && y > yc && x > left + kEdgeSlack) {
            ++leaks;
        }
    }

    std::array<TFuzzyCriterion, 8> criteria{};
    criteria[0] = Criterion(kOutlineWidth, double(W) / O);
    criteria[1] = Criterion(kOutlineFill, double(fill) / H);
    criteria[2] = Criterion(kOutlineSymmetry, symmetry);
    criteria[3] = Criterion(kOutlineLeaks, double(leaks) / H);
    score = WeightedTrapezoidScore(criteria.data(), 5);
    if (score < kOutlineFirstScore)
        return 0;
    if (high)
        *high = 1;
    if (W <= 3)
        return 0;

    // First interior scan, left to right in the lower part of the box.
    std::vector<TGap> gaps(static_cast<size_t>(W));
    const auto clampRow = [&](int y) { return std::clamp(y, top, bottom - 1); };
    const auto touchesEdge = [&](int upper, int lower) { return upper <= top || lower >= bottom - 1; };
    int retriedGaps = 0; // R
    int y = bottom - H / kInteriorRowQuarters;
    bool anyGap = false;
    for (int x = left + 3; x < right; ++x) {
        int y0 = y, end = 0;
        bool white = image->GetColumnRun(x, y0, end) != 0;
        bool retried = false;
        if (!white && y > yc + kEdgeSlack) {
            y0 = y - 1;
            white = image->GetColumnRun(x, y0, end) != 0;
            retried = true;
        }
        if (!white) {
            if (anyGap)
                break;
            continue;
        }
        if (!anyGap && x - left >= W / 2)
            return 0; // the interior starts in the right half: no outline head
        anyGap = true;
        gaps[size_t(x - left)] = TGap{y0, end - 1};
        retriedGaps += retried;
        if (!(retried && touchesEdge(y0, end - 1)))
            y = clampRow((y0 + end - 1) / 2);
    }
    if (!anyGap)
        return 0;

    // On a line the line closes the first scan's gaps from above: a second scan finds the interior above it.
    int retriedAbove = 0; // R2
    if (onLine) {
        for (TGap& gap : gaps)
            if (gap.IsSet())
                gap.upper = yc;
        y = top + H / kInteriorRowQuarters - 1;
        bool anyAbove = false;
        for (int x = right - 4; x >= left; --x) {
            int y0 = y, end = 0;
            bool white = image->GetColumnRun(x, y0, end) != 0;
            bool retried = false;
            if (!white) {
                if (end - 1 >= yc - kEdgeSlack) {
                    if (anyAbove)
                        break;
                    continue;
                }
                y0 = end;
                white = image->GetColumnRun(x, y0, end) != 0;
                retried = true;
                if (!white)
                    continue;
            }
            const int c = x - left;
            if (!anyAbove && c <= (W + 1) / 2)
                break; // the first gap must lie right of the middle
            anyAbove = true;
            retriedAbove += retried;
            TGap& target = gaps[size_t(std::max(c - 1, 0))];
            if (target.IsSet()) {
                target.upper = y0;
            } else {
                target.upper = y0;
                target.lower = end - 1;
                if (target.lower < yc) {
                    target.lower = yc;
                    ++retriedAbove;
                }
            }
            if (!(retried && touchesEdge(y0, end - 1)))
                y = clampRow((y0 + end) / 2);
        }
    }

    // Closure of the interior and its contours above and below.
    std::vector<TGap> set;
    for (const TGap& gap : gaps)
        if (gap.IsSet())
            set.push_back(gap);
    const int m = int(set.size());
    int closedHalves = 0;
    for (const TGap& gap : set)
        closedHalves += (gap.lower <= bottom + kEdgeSlack) + (gap.upper >= top - kEdgeSlack);
    double closed = (closedHalves / 2.0 + (onLine ? (W + 4) / 8 : 0)) / W;
    if (onLine)
        closed = std::min(closed, kOutlineClosed.plateauHigh);

    const int B = std::min(std::max(W / 20, 1), 2);
    const int K = (3 * H + 4) / 8;
    int goodUp = (retriedAbove + 1) / 2, badUp = 0, escUp = 0;
    for (int i = m - 2; i >= 0; --i) {
        if (set[size_t(i)].upper < top - K) {
            ++escUp;
            continue;
        }
        const int next = set[size_t(i + 1)].upper, here = set[size_t(i)].upper;
        if (next == here)
            continue;
        const bool rises = next < here;
        const bool reversed = i >= m - (B + 1);
        if (rises != reversed)
            ++goodUp;
        else
            ++badUp;
    }
    if (onLine && badUp < 3)
        goodUp = std::min(goodUp - badUp + 3, m);
    int goodDown = (retriedGaps + 1) / 2, badDown = 0, escDown = 0;
    for (int i = 1; i < m; ++i) {
        if (set[size_t(i)].lower > bottom + K) {
            ++escDown;
            continue;
        }
        const int prev = set[size_t(i - 1)].lower, here = set[size_t(i)].lower;
        if (prev == here)
            continue;
        const bool nearerTop = here < prev;
        const bool reversed = i < B;
        if (nearerTop != reversed)
            ++goodDown;
        else
            ++badDown;
    }

    criteria[4] = Criterion(kOutlineClosed, closed);
    criteria[5] = Criterion(kOutlineContour, (goodUp - badUp - 1.5 * escUp) / H);
    criteria[6] = Criterion(kOutlineContour, (goodDown - badDown - 1.5 * escDown) / H);
    score = WeightedTrapezoidScore(criteria.data(), 8);
    if (score <= kOutlineAcceptScore)
        return 0;
    solid = 0;
    return 1;
}

int CLocNote::ScoreSolidHead(std::span<const int16_t> columns, double& result,
                             const CLocStaveParams& params) {
    const int left = headBox.left, top = headBox.top, right = headBox.right, bottom = headBox.bottom;
    const int W = right - left;
    const int H = bottom - top;
    const int S = params.GetFirstHeadMean();
    const int staveHeight = params.GetStaveHeight();
    const CRleImage* image = owner ? owner->GetRleImage() : nullptr;
    if (W < kMinSolidWidth || H <= 1 || S <= 1 || !image || columns.size() < size_t(W) ||
        !IsInPage(*image, headBox))
        return 0;

    // A box beside the stem filled with ink is a solid head at once; a half-empty one never is.
    int64_t ink = 0;
    for (int i = 1; i <= W - 3; ++i)
        ink += columns[size_t(i)];
    const int64_t area = int64_t(W - 3) * H;
    if (double(ink) > kSolidBlobFill * double(area)) {
        result = 1.0;
        return 1;
    }
    if (ink < area / 2)
        return 0;

    const int reference = W < staveHeight / 4 ? staveHeight / 4 + S - W - 1 : S;
    if (W < 3 * H / 4 || W < staveHeight / 6)
        return 0;

    // Horizontal profile: the columns should rise from both edges towards the middle.
    const int c = (left + right) / 2;
    int good = 0, bad = 0;
    for (int i = 0; i < c - left - 1; ++i) {
        good += columns[size_t(i + 1)] > columns[size_t(i)];
        bad += columns[size_t(i + 1)] < columns[size_t(i)];
    }
    for (int i = W - 1; i > W - 1 - (right - 1 - c) && i > 0; --i) {
        good += columns[size_t(i - 1)] > columns[size_t(i)];
        bad += columns[size_t(i - 1)] < columns[size_t(i)];
    }
    const double horizontal = double(good - bad) / W;

    // Vertical profile: the widest row lies off the middle, towards the stem's far end of the head.
    const std::span<int16_t> rows = ProjectionBuffer(params, *image, 5);
    const int shrink = (H + 5) / 8;
    const int t1 = top + shrink, b1 = bottom - shrink;
    double vertical = 0;
    if (b1 - t1 >= 2 && rows.size() >= size_t(b1 - t1)) {
        int min, max, mean;
        TShortRect band;
        band.Set(left, t1, right, b1);
        image->GetRowProjection(band, min, max, mean, rows);
        const int widest = leftOfStem ? b1 - 3 * (b1 - t1 + 2) / 8 : t1 + 3 * (b1 - t1 + 2) / 8;
        const int middle = (t1 + 1 + b1) / 2;
        int goodRows = 0, badRows = 0;
        for (int yy = t1 + 1; yy < b1; ++yy) {
            const int here = rows[size_t(yy - t1)], before = rows[size_t(yy - t1 - 1)];
            if (here == before)
                continue;
            const bool widens = here > before;
            if (widens == (yy < widest))
                ++goodRows;
            else if ((yy < widest && yy < middle) || (yy >= widest && yy >= middle))
                ++badRows;
        }
        if (badRows < 3)
            goodRows += 3 - badRows;
        vertical = double(goodRows - 2 * badRows) / H;
    }

    // Fill of the middle columns and of the core.
    int64_t middleInk = 0;
    const int firstMiddle = W / 4, endMiddle = W - W / 4;
    for (int i = firstMiddle; i < endMiddle; ++i)
        middleInk += columns[size_t(i)];
    const double columnFill =
        endMiddle > firstMiddle ? double(middleInk) / (double(H) * (endMiddle - firstMiddle)) : 0;
    const TBox core{left + W / 4, top + 2 * (H / 8), W - 2 * (W / 4), H - 4 * (H / 8)};
    const double coreFill =
        core.IsEmpty() ? 0 : double(image->CountBlack(core, rows)) / (double(core.width) * core.height);

    // Defects: tall strokes starting abruptly around the head and rows broken into several pieces.
    int defects = 0;
    TShortRect around;
    around.Set(left - W / 8, top - H / 2, right + W / 8, bottom + H / 2);
    image->ClipShortRectToPage(around);
    const int aw = around.Width(), ah = around.Height();
    if (aw > 0 && ah > 0 && rows.size() >= size_t(aw)) {
        int min, max, mean;
        image->GetColumnProjection(around, min, max, mean, rows);
        const int margin = (W + 2) / 4;
        const int tall = (7 * ah + 4) / 8;
        bool inTall = false;
        for (int j = std::max(margin + 1, 2); j < aw - margin && j + 1 < aw; ++j) {
            const bool isTall = rows[size_t(j)] >= tall;
            if (isTall && !inTall &&
                (rows[size_t(j)] + rows[size_t(j + 1)]) - (rows[size_t(j - 1)] + rows[size_t(j - 2)]) >
                    2 * (H / 2))
                defects += 2;
            inTall = isTall;
        }
    }
    for (int yy = top; yy < bottom; ++yy) {
        int whiteGaps = 0;
        for (int x = left; x < right;) {
            int start = x, end = 0;
            whiteGaps += image->GetRowRun(start, end, yy) != 0;
            x = std::max(end, x + 1);
        }
        if (whiteGaps >= 3)
            ++defects;
    }

    // Stem joints: the head should reach the stem on every row, and no short piece should sit at the stem.
    int joints = 0;
    const int quarterX = leftOfStem ? right - W / 4 : left + W / 4;
    for (int yy = top; yy < bottom; ++yy) {
        int x = quarterX, end = 0;
        const bool white = image->GetRowRun(x, end, yy) != 0;
        if (white || (leftOfStem ? end < right : x > left + 2))
            ++joints;
    }
    const int middleRow = aw > 0 ? (around.top + around.bottom) / 2 : (top + bottom) / 2;
    const int innerTop = top + (H + 4) / 8, innerBottom = bottom - (H + 4) / 8;
    const int firstX = leftOfStem ? right - W / 4 : left;
    const int lastX = leftOfStem ? right : left + W / 4;
    for (int x = firstX; x <= lastX; ++x) {
        int y0 = middleRow, end = 0;
        image->GetColumnRun(x, y0, end);
        if (y0 > innerTop && end - 1 < innerBottom)
            joints += 2;
    }

    std::array<TFuzzyCriterion, 8> criteria{};
    criteria[0] = Criterion(kSolidWidth, reference != 0 ? double(W) / reference : 0.0);
    criteria[1] = Criterion(kSolidHorizontal, horizontal);
    criteria[2] = Criterion(kSolidVertical, vertical);
    criteria[3] = Criterion(kSolidColumnFill, columnFill);
    criteria[4] = Criterion(kSolidCoreFill, coreFill);
    criteria[5] = Criterion(kSolidDefects, double(defects) / H);
    criteria[6] = Criterion(kSolidJoints, double(joints) / H);
    result = WeightedTrapezoidScore(criteria.data(), 8);
    return result > kSolidAcceptScore ? 1 : 0;
}

void CLocNote::CheckWithNet(const CLocStaveParams& params) {
    sagacor::Sagacor* classifier = owner ? owner->GetClassifier() : nullptr;
    const TStave* stave = params.GetStave();
    if (!classifier || !stave || stave->spacing <= 0)
        return;
    const TBox head{headBox.left, headBox.top, headBox.Width(), headBox.Height()};
    const int answer = classifier->ClassifyNotehead(CentredSquareBox(head, stave->spacing)).classId;
    if (answer == kNetSolidHead)
        solid = 1;
    else if (answer == kNetNoHead)
        found = 0;
}
