#include "recognition/stavestart/AccidentalShapes.h"

#include <algorithm>

#include "recognition/engine/RleImage.h"

namespace {

// Points above which each test accepts, and the span of points that maps onto 1000 per mille.
constexpr int kNaturalPass = 28;
constexpr int kNaturalSpan = 24;
constexpr int kSharpPass = 33;
constexpr int kSharpSpan = 27;
constexpr int kFlatPass = 18;
constexpr int kFlatSpan = 18;
// Rows: a vertical stroke may be bridged over a white gap this far from its end (sharps and flats).
constexpr int kSharpBridgeGap = 4;
constexpr int kFlatBridgeGap = 3;
// Black count: the starting minimum of the stroke-length profiles.
constexpr int kNoMinimum = 4095;

// One projection of a rectangle in the caller's buffer. A rectangle that leaves the page, or is empty,
// gives a profile of zeros with minimum, maximum and mean 0; entries outside the profile read 0.
struct TProfile {
    std::span<int16_t> values;
    int count = 0;
    int min = 0;
    int max = 0;
    int mean = 0;

    int At(int i) const { return i >= 0 && i < count ? values[size_t(i)] : 0; }
    std::span<const int16_t> Span() const { return values.first(size_t(count)); }
    // A profile that neither stays flat nor runs at its mean.
    bool IsVaried() const { return min < mean - 1 && max > mean + 1; }
};

TProfile Project(const CRleImage& image, int left, int top, int right, int bottom, std::span<int16_t> buffer,
                 bool columns) {
    TProfile p;
    p.values = buffer;
    p.count = std::clamp(columns ? right - left : bottom - top, 0, int(buffer.size()));
    std::fill_n(buffer.begin(), p.count, int16_t(0));
    if (p.count == 0)
        return p;
    TShortRect rect;
    rect.Set(left, top, right, bottom);
    if (columns)
        image.GetColumnProjection(rect, p.min, p.max, p.mean, buffer);
    else
        image.GetRowProjection(rect, p.min, p.max, p.mean, buffer);
    return p;
}

TProfile Columns(const CRleImage& image, int left, int top, int right, int bottom,
                 std::span<int16_t> buffer) {
    return Project(image, left, top, right, bottom, buffer, true);
}

TProfile Rows(const CRleImage& image, int left, int top, int right, int bottom, std::span<int16_t> buffer) {
    return Project(image, left, top, right, bottom, buffer, false);
}

// The two vertical strokes of a sharp or natural in a column profile of the box's width: L is the first
// index holding the left half's maximum; R the right half's, found from the right end but kept at n when
// entry n already holds it.
struct TStrokes {
    int left = 0;
    int right = 0;
};

TStrokes FindStrokes(const TProfile& p, int n) {
    TStrokes s;
    s.left = 0;
    for (int i = 1; i < n; ++i)
        if (p.At(i) > p.At(s.left))
            s.left = i;
    s.right = n;
    for (int i = 2 * n - 1; i > n; --i)
        if (p.At(i) > p.At(s.right))
            s.right = i;
    return s;
}

// A stroke's extent around peak: the left edge walks down while the entry before it passes the level (not
// below lo), the right edge up while its entry passes (not beyond hi).
struct TStrokeExtent {
    int left = 0;
    int right = 0;
    int Width() const { return right - left; }
};

template <typename Passes>
TStrokeExtent WalkStroke(const TProfile& p, int peak, int lo, int hi, Passes passes) {
    TStrokeExtent e{peak, peak};
    while (e.left > lo && passes(p.At(e.left - 1)))
        --e.left;
    while (e.right < hi && passes(p.At(e.right)))
        ++e.right;
    return e;
}

// Points of a stroke width: one when within n / 4 + 4 and one more within n / 8 + 4; positiveOnly asks for
// a width above 0 as well.
int WidthPoints(int width, int n, bool positiveOnly) {
    if (positiveOnly && width <= 0)
        return 0;
    int points = 0;
    if (width <= (n >> 2) + 4)
        ++points;
    if (width <= (n >> 3) + 4)
        ++points;
    return points;
}

// The middle band between the two strokes at the centre line: +2 when it shows a column contrast, +2
// when at least half of its columns lie below its mean. A band of width 0 or less has no weak column and
// still takes the second points.
int MiddleBandPoints(const CRleImage& image, const TShortRect& b, int yc, int s, const TStrokes& upper,
                     const TStrokes& lower, std::span<int16_t> buffer) {
    const int left = b.left + std::max(upper.left, lower.left);
    const int right = b.left + std::min(upper.right, lower.right);
    const int w = right - left;
    const TProfile band = Columns(image, left, yc - (s >> 2), right, yc + (s >> 2), buffer);
    int points = 0;
    if (band.max > band.min + (band.max >> 3))
        points += 2;
    int weak = 0;
    for (int i = 0; i < w; ++i)
        if (band.At(i) < band.mean)
            ++weak;
    if (weak >= (w >> 1))
        points += 2;
    return points;
}

// The two bars: +2 for each of the rows s - g/8 and s + g/8 (or a neighbour) holding more black than the
// box's mean row.
int BarPoints(const CRleImage& image, const TShortRect& b, int s, int g, std::span<int16_t> buffer) {
    const TProfile rows = Rows(image, b.left, b.top, b.right, b.bottom, buffer);
    int points = 0;
    for (int centre : {s - (g >> 3), s + (g >> 3)}) {
        bool dark = false;
        for (int r = centre - 1; r <= centre + 1; ++r)
            dark = dark || rows.At(r) > rows.mean;
        if (dark)
            points += 2;
    }
    return points;
}

bool ThirdsAreVaried(const CRleImage& image, const TShortRect& b, std::span<int16_t> buffer) {
    const int third = (b.bottom - b.top) / 3;
    if (!Columns(image, b.left, b.top, b.right, b.top + third, buffer).IsVaried())
        return false;
    return Columns(image, b.left, b.bottom - third, b.right, b.bottom, buffer).IsVaried();
}

int Accept(EAccidentalTest test, int points, const TShortRect& b, TShortRect& result) {
    const int score = AccidentalScoreFromPoints(test, points);
    if (score > 0)
        result = b;
    return score;
}

void StrokeLengths(const CRleImage& image, int x0, int x1, int y, std::span<int16_t> buffer, int& maximum,
                   int& minimum, int gap, int near, bool bridge) {
    maximum = 0;
    minimum = kNoMinimum;
    const int count = std::min(x1 - x0, int(buffer.size()));
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i;
        int a = y, end = y;
        int length = 0;
        if (image.GetColumnRun(x, a, end) == 0) {
            const int b = end - 1;
            length = b - a;
            if (bridge) {
                auto runLength = [&](int row) {
                    int first = row, stop = row;
                    if (row < 0 || image.GetColumnRun(x, first, stop) != 0)
                        return 0;
                    return stop - 1 - first;
                };
                if (y - a < near)
                    length += runLength(a - gap);
                if (b - y < near)
                    length += runLength(b + gap);
            }
        }
        buffer[size_t(i)] = int16_t(std::min(length, 32767));
        maximum = std::max(maximum, length);
        minimum = std::min(minimum, length);
    }
}

} // namespace

int AccidentalScoreFromPoints(EAccidentalTest test, int points) {
    const int pass = test == EAccidentalTest::Sharp     ? kSharpPass
                     : test == EAccidentalTest::Natural ? kNaturalPass
                                                        : kFlatPass;
    const int span = test == EAccidentalTest::Sharp     ? kSharpSpan
                     : test == EAccidentalTest::Natural ? kNaturalSpan
                                                        : kFlatSpan;
    return points > pass ? (points - pass) * 1000 / span : 0;
}

int FindFirstPeak(std::span<const int16_t> profile, int key, int tolerance) {
    int best = -1, bestIndex = -1;
    const int floor = key - tolerance;
    for (int i = 0; i < int(profile.size()); ++i) {
        const int e = profile[size_t(i)];
        if (e == key)
            return i;
        if (e > floor) {
            if (e > best) {
                best = e;
                bestIndex = i;
            }
        } else if (bestIndex >= 0 && e < best) {
            return bestIndex;
        }
    }
    return std::max(bestIndex, 0);
}

int FindLastPeak(std::span<const int16_t> profile, int start, int key, int tolerance) {
    if (profile.empty() || start < 0)
        return -1;
    int best = -1, bestIndex = -1;
    const int floor = key - tolerance;
    for (int i = std::min(start, int(profile.size()) - 1); i >= 0; --i) {
        const int e = profile[size_t(i)];
        if (e == key)
            return i;
        if (e > floor) {
            if (e > best) {
                best = e;
                bestIndex = i;
            }
        } else if (bestIndex >= 0 && e < best) {
            return bestIndex;
        }
    }
    return -1;
}

int MinInRange(std::span<const int16_t> profile, int from, int to) {
    const int size = int(profile.size());
    if (from < 0 || from >= size)
        return 0;
    int least = profile[size_t(from)];
    for (int i = from + 1; i < std::min(to, size); ++i)
        least = std::min<int>(least, profile[size_t(i)]);
    return least;
}

bool IsUnimodal(std::span<const int16_t> profile, int count) {
    count = std::min(count, int(profile.size()));
    int descents = 0;
    bool descending = false;
    for (int i = 1; i < count; ++i) {
        const int previous = profile[size_t(i - 1)], e = profile[size_t(i)];
        if (e < previous) {
            if (!descending)
                ++descents;
            descending = true;
        } else if (e > previous) {
            descending = false;
        }
    }
    return descents <= 1;
}

int CountEmptyLines(const TShortRect& rect, std::span<const int16_t> rowProfile) {
    const int rows = std::min(rect.bottom - rect.top, int(rowProfile.size()));
    int empty = 0;
    for (int i = 0; i < rows; ++i)
        if (rowProfile[size_t(i)] == 0)
            ++empty;
    return empty;
}

void GetStrokeRunLengths(const CRleImage& image, int x0, int x1, int y, std::span<int16_t> buffer,
                         int& maximum, int& minimum) {
    StrokeLengths(image, x0, x1, y, buffer, maximum, minimum, 0, 0, false);
}

void GetBridgedStrokeRunLengths(const CRleImage& image, int x0, int x1, int y, std::span<int16_t> buffer,
                                int& maximum, int& minimum, int gap, int near) {
    StrokeLengths(image, x0, x1, y, buffer, maximum, minimum, gap, near, true);
}

int TestNatural(const CRleImage& image, const TShortRect& b, TShortRect& result, int yc, int n, int s, int g,
                std::span<int16_t> buffer) {
    if (n <= 0 || !ThirdsAreVaried(image, b, buffer))
        return 0;
    int points = 0;
    // Upper part: the left stroke rises above the right one.
    const TProfile upper = Columns(image, b.left, b.top, b.right, yc, buffer);
    if (!upper.IsVaried())
        return 0;
    const TStrokes up = FindStrokes(upper, n);
    {
        const int h = (upper.max + upper.mean) >> 1;
        if (upper.At(up.left) > upper.At(up.right))
            points += 5;
        if (up.left <= n - (n >> 2))
            points += 2;
        if (up.right >= n + (n >> 2))
            points += 2;
        const TStrokeExtent l = WalkStroke(upper, up.left, 0, n, [h](int e) { return e > h; });
        points += WidthPoints(l.Width(), n, true) + (l.left == 0 ? 2 : 0);
        const TStrokeExtent r = WalkStroke(upper, up.right, n, 2 * n, [h](int e) { return e >= h; });
        points += WidthPoints(r.Width(), n, true) + (r.right >= 2 * n - 1 ? 2 : 0);
    }
    // Lower part: the right stroke reaches further down.
    const TProfile lower = Columns(image, b.left, yc, b.right, b.bottom, buffer);
    if (!lower.IsVaried())
        return 0;
    const TStrokes low = FindStrokes(lower, n);
    {
        const int level = lower.mean;
        if (lower.At(low.left) < lower.At(low.right))
            points += 5;
        if (low.left <= n - (n >> 2))
            points += 2;
        if (low.right >= n + (n >> 2))
            points += 2;
        const auto passes = [level](int e) { return e >= level; };
        const TStrokeExtent l = WalkStroke(lower, low.left, 0, n, passes);
        points += WidthPoints(l.Width(), n, false) + (l.left == 0 ? 2 : 0);
        const TStrokeExtent r = WalkStroke(lower, low.right, n, 2 * n, passes);
        points += WidthPoints(r.Width(), n, true) + (r.right >= 2 * n - 1 ? 2 : 0);
    }
    points += MiddleBandPoints(image, b, yc, s, up, low, buffer);
    points += BarPoints(image, b, s, g, buffer);
    return Accept(EAccidentalTest::Natural, points, b, result);
}

int TestSharp(const CRleImage& image, const TShortRect& b, TShortRect& result, int yc, int n, int s, int g,
              std::span<int16_t> buffer) {
    if (n <= 0 || !ThirdsAreVaried(image, b, buffer))
        return 0;
    // The middle half holds ink on every row (the bars and strokes leave no white row).
    const int quarter = (b.bottom - b.top) >> 2;
    const TProfile middle = Rows(image, b.left, b.top + quarter, b.right, b.bottom - quarter, buffer);
    if (middle.count == 0 || middle.min == 0)
        return 0;
    int points = 0;
    const TProfile upper = Columns(image, b.left, b.top, b.right, yc, buffer);
    if (!upper.IsVaried())
        return 0;
    const TStrokes up = FindStrokes(upper, n);
    {
        const int h = (upper.max + upper.mean) >> 1;
        const int l = upper.At(up.left), r = upper.At(up.right);
        if (l <= r + 2 && 2 * l >= r)
            points += 5;
        if ((n >> 2) <= up.left && up.left <= n - (n >> 2) + 1)
            points += 2;
        if (n + (n >> 2) <= up.right && up.right <= 2 * n - (n >> 2))
            points += 2;
        const TStrokeExtent le = WalkStroke(upper, up.left, 0, n, [h](int e) { return e > h; });
        points += WidthPoints(le.Width(), n, true) + (le.left >= (n >> 3) ? 2 : 0);
        const TStrokeExtent re = WalkStroke(upper, up.right, n, 2 * n, [h](int e) { return e >= h; });
        points += WidthPoints(re.Width(), n, true) + (re.right <= 2 * n - (n >> 3) ? 2 : 0);
    }
    const TProfile lower = Columns(image, b.left, yc, b.right, b.bottom, buffer);
    if (!lower.IsVaried())
        return 0;
    const TStrokes low = FindStrokes(lower, n);
    {
        const int level = lower.mean;
        const int l = lower.At(low.left), r = lower.At(low.right);
        if (l >= r && l <= 2 * r)
            points += 5;
        if ((n >> 2) <= low.left && low.left <= n - (n >> 2))
            points += 2;
        if (n + (n >> 2) <= low.right && low.right <= 2 * n - (n >> 2))
            points += 2;
        const auto passes = [level](int e) { return e >= level; };
        const TStrokeExtent le = WalkStroke(lower, low.left, 0, n, passes);
        points += WidthPoints(le.Width(), n, false) + (le.left >= (n >> 3) ? 2 : 0);
        const TStrokeExtent re = WalkStroke(lower, low.right, n, 2 * n, passes);
        points += WidthPoints(re.Width(), n, true) + (re.right <= 2 * n - (n >> 3) ? 2 : 0);
    }
    points += MiddleBandPoints(image, b, yc, s, up, low, buffer);
    points += BarPoints(image, b, s, g, buffer);
    // Two vertical strokes through the centre line, with a dip between them.
    int m = 0, least = 0;
    GetBridgedStrokeRunLengths(image, b.left, b.right, yc, buffer, m, least, kSharpBridgeGap, g >> 3);
    const std::span<const int16_t> v(buffer.data(),
                                     size_t(std::clamp(b.right - b.left, 0, int(buffer.size()))));
    [&] {
        if (m < (g >> 2))
            return;
        points += 1;
        if (m > (g >> 1) + (g >> 2) + (g >> 3))
            return;
        points += 1;
        const int p1 = FindFirstPeak(v, m, m >> 2);
        const int p2 = FindLastPeak(v, b.right - b.left - 1, m, m >> 2);
        if (p1 == p2)
            return;
        points += 1;
        const int half = (b.right - b.left) >> 1;
        if (p1 > half)
            return;
        points += 1;
        if (p2 < half)
            return;
        points += 1;
        if (p1 >= p2)
            return;
        const int dip = (m >> 1) + (m >> 2);
        for (int i = std::max(p1, 0); i < p2 && i < int(v.size()); ++i)
            if (v[size_t(i)] < dip) {
                points += 3;
                return;
            }
    }();
    return Accept(EAccidentalTest::Sharp, points, b, result);
}

int TestFlat(const CRleImage& image, const TShortRect& b, TShortRect& result, int yc, int g,
             std::span<int16_t> buffer) {
    const int w = b.right - b.left;
    if (w <= 0)
        return 0;
    // 1. Neither half may be flat.
    for (const auto& [top, bottom] : {std::pair<int, int>{b.top, yc}, std::pair<int, int>{yc, b.bottom}}) {
        const TProfile half = Columns(image, b.left, top, b.right, bottom, buffer);
        if (half.mean == half.max || half.mean == half.min)
            return 0;
    }
    int points = 0;
    // 2. The stem's top above the box, on its left three quarters.
    bool stemSeen = false;
    int c1 = 0;
    {
        const TProfile top =
            Columns(image, b.left, b.top - (g >> 2), b.right - (w >> 2), b.top + (g >> 3), buffer);
        const int w3 = top.count;
        const int h3 = (b.top + (g >> 3)) - (b.top - (g >> 2));
        const int i = FindFirstPeak(top.Span(), top.max, 3);
        const int edge = w3 - (g >> 4) - (g >> 3);
        if (i < edge || (edge <= 4 && i <= 4) || i < (w3 >> 2)) {
            points = 2;
            const int e = top.At(i);
            if (e > top.mean + 1 && e > h3 / 3) {
                stemSeen = true;
                if (e >= (g >> 4))
                    points = 4;
                const int level = (top.mean + top.max) >> 1;
                int l = i, r = i;
                while (l > 0 && top.At(l - 1) >= level)
                    --l;
                while (r < w3 && top.At(r) > level)
                    ++r;
                c1 = r - l;
                if ((w3 >> 3) <= c1 && c1 <= (w3 >> 1))
                    points += 2;
            }
        }
    }
    // 3. The whole box: the stem stands at the left, narrow, and the bowl falls off to the right.
    {
        const TProfile whole = Columns(image, b.left, b.top, b.right, b.bottom, buffer);
        const int i2 = FindFirstPeak(whole.Span(), whole.max, 1);
        if (i2 <= (w >> 2))
            points += 3;
        int l = i2, r = i2;
        while (l > 0 && whole.At(l - 1) > whole.mean)
            --l;
        while (r < w && whole.At(r) > whole.mean)
            ++r;
        const int c2 = r - l;
        if ((w >> 3) <= c2 && c2 <= (w >> 3) + (w >> 2))
            points += 2;
        if (stemSeen && c2 <= 2 * c1 && 2 * c2 > c1)
            points += 2;
        bool falling = true;
        for (int k = (w >> 1) + (w >> 3) + 1; k <= 2 * (w >> 1) - 1; ++k)
            falling = falling && whole.At(k) <= whole.At(k - 1);
        if (falling)
            points += 2;
    }
    // 4. The bowl's height on the right half.
    {
        const TProfile right = Columns(image, (b.left + b.right) >> 1, b.top, b.right, b.bottom, buffer);
        if ((((right.mean + right.max) >> 1) & ~1) >= ((b.bottom - b.top) & ~1))
            points += 1;
    }
    // 5. Upper and lower part: a fair share of thin rows.
    int meanRows = 0;
    for (const auto& [top, bottom] : {std::pair<int, int>{b.top, yc}, std::pair<int, int>{yc, b.bottom}}) {
        const TProfile rows = Rows(image, b.left, top, b.right, bottom, buffer);
        const int h = bottom - top;
        int thin = 0;
        for (int r = 0; r < rows.count; ++r)
            if (rows.At(r) < (w >> 1))
                ++thin;
        if ((h >> 2) <= thin && thin <= h - (h >> 2))
            points += 1;
        meanRows += rows.mean;
    }
    const int m = meanRows >> 1;
    // 6. Above the box only the stem: thin rows, lighter than the box.
    {
        const int rowsAbove = g >> 2;
        const TProfile above = Rows(image, b.left, b.top - rowsAbove, b.right, b.top, buffer);
        int thin = 0;
        for (int r = 0; r < above.count; ++r)
            if (above.At(r) < (w >> 1))
                ++thin;
        if (2 * thin >= rowsAbove)
            points += 1;
        if (m > above.mean)
            points += 2;
    }
    // 7. At the centre line: the stem, and the bowl's right side.
    [&] {
        int mb = 0, least = 0;
        GetBridgedStrokeRunLengths(image, b.left, b.right, yc, buffer, mb, least, kFlatBridgeGap, g >> 3);
        if (mb < (g >> 2))
            return;
        points += 1;
        if (mb > (g >> 1) + (g >> 2))
            return;
        points += 1;
        int m1 = 0, m2 = 0;
        GetStrokeRunLengths(image, b.left, b.right, yc, buffer, m1, m2);
        const int count = std::clamp(w, 0, int(buffer.size()));
        const int limit = (m1 >> 1) + (m1 >> 2);
        for (int k = w >> 1; k < count; ++k)
            if (buffer[size_t(k)] >= limit)
                return;
        points += 1;
        for (int k = (w >> 1) + (w >> 2); k < count; ++k)
            if (buffer[size_t(k)] > 2 * m2 + 1) {
                points += 3;
                return;
            }
    }();
    return Accept(EAccidentalTest::Flat, points, b, result);
}
