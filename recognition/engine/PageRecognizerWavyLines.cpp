// The wavy line test: a tall narrow shape whose two edges swing left and right in step (a trill line or an
// arpeggio set upright, a wavy stroke in a gap) rather than running straight like a barline.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

// Alternating maxima and minima of a profile that turns by at least the hysteresis: the mean distance of
// successive maxima and of successive minima, with the number of distances of each.
struct TWaves {
    double maxPeriod = 0, minPeriod = 0;
    int maxDistances = 0, minDistances = 0;
};

TWaves MeasureWaves(const std::vector<int>& profile, int hysteresis) {
    std::vector<int> maxima, minima;
    int looking = 0; // 1 for a maximum, -1 for a minimum, 0 either
    int high = profile.empty() ? 0 : profile[0], low = high, highAt = 0, lowAt = 0;
    for (int i = 1; i < int(profile.size()); ++i) {
        const int v = profile[size_t(i)];
        if (v > high) {
            high = v;
            highAt = i;
        }
        if (v < low) {
            low = v;
            lowAt = i;
        }
        if (looking >= 0 && high - v >= hysteresis) {
            maxima.push_back(highAt);
            looking = -1;
            low = v;
            lowAt = i;
        } else if (looking <= 0 && v - low >= hysteresis) {
            minima.push_back(lowAt);
            looking = 1;
            high = v;
            highAt = i;
        }
    }
    TWaves waves;
    if (maxima.size() >= 2) {
        waves.maxDistances = int(maxima.size()) - 1;
        waves.maxPeriod = double(maxima.back() - maxima.front()) / waves.maxDistances;
    }
    if (minima.size() >= 2) {
        waves.minDistances = int(minima.size()) - 1;
        waves.minPeriod = double(minima.back() - minima.front()) / waves.minDistances;
    }
    return waves;
}

bool WithinFactorTwo(double a, double b) {
    return a <= 2 * b && b <= 2 * a;
}

} // namespace

void CPageRecognizer::CleanProfile(std::span<int> values, int limit, bool filter) {
    const int count = int(values.size());
    if (filter) {
        for (int i = 0; i < count; ++i) {
            if (values[size_t(i)] > limit)
                values[size_t(i)] = -1;
        }
        for (int i = 1; i < count; ++i) {
            if (values[size_t(i - 1)] >= 0 && values[size_t(i)] >= 0 &&
                std::abs(values[size_t(i)] - values[size_t(i - 1)]) > 5) {
                values[size_t(i)] = -1;
                ++i;
            }
        }
        // A value beside a gap goes too when its other neighbour is missing or much smaller.
        auto pass = [&](int i) {
            const int v = values[size_t(i)], before = values[size_t(i - 1)], after = values[size_t(i + 1)];
            if (v < 0)
                return;
            if ((before < 0 && (after < 0 || 3 * after < 2 * v)) ||
                (after < 0 && (before < 0 || 3 * before < 2 * v)))
                values[size_t(i)] = -1;
        };
        for (int i = 1; i <= count - 2; ++i)
            pass(i);
        for (int i = count - 2; i >= 1; --i)
            pass(i);
    }
    // Every missing value from the nearest ones either side (0 beyond the ends).
    for (int i = 0; i < count;) {
        if (values[size_t(i)] >= 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < count && values[size_t(end)] < 0)
            ++end;
        const int beforeAt = i - 1, afterAt = end;
        const int before = beforeAt >= 0 ? values[size_t(beforeAt)] : 0;
        const int after = afterAt < count ? values[size_t(afterAt)] : 0;
        const int from = std::max(beforeAt, 0);
        for (int k = i; k < end; ++k)
            values[size_t(k)] = afterAt == from
                                    ? before
                                    : before + (after - before) * (k - from) / std::max(1, afterAt - from);
        i = end;
    }
}

bool CPageRecognizer::FollowLineRun(int left, int right, int row, int& runLeft, int& runRight) const {
    runLeft = runRight = -1;
    int x = left + (right - left) / 4, end = 0;
    if (m_rle.GetRowRun(x, end, row) != 0) {
        if (end >= m_pageBitmap.width)
            return false;
        x = end; // the run after the gap
        if (m_rle.GetRowRun(x, end, row) != 0)
            return false;
    }
    if (x < left || end - 1 > right || end - x > right - left)
        return false;
    runLeft = x;
    runRight = end - 1;
    return true;
}

bool CPageRecognizer::IsWavyLine(TShortRect& box, int capacity, int longestPeriod) const {
    const int W = m_pageBitmap.width, H = m_pageBitmap.height;
    TShortRect page;
    page.Set(std::max<int>(0, box.left), std::max<int>(0, box.top), std::min<int>(W, box.right),
             std::min<int>(H, box.bottom));
    const int width = page.Width(), height = page.Height();
    // 1. Tall and narrow, with ink in every row of its middle part.
    if (page.IsEmpty() || height < 2 * width || (capacity > 0 && width > capacity))
        return false;
    std::vector<int16_t> counts(size_t(std::max(W, H)) + 1, 0);
    int min = 0, max = 0, mean = 0;
    const int h = width / 2;
    TShortRect middle;
    middle.Set(page.left, page.top + h, page.right, page.bottom - h);
    if (middle.IsEmpty() || (capacity > 0 && middle.Height() > capacity))
        return false;
    m_rle.GetRowProjection(middle, min, max, mean, counts);
    if (min <= 0)
        return false;
    // 2. The core columns around the darkest one, widened by half their width.
    m_rle.GetColumnProjection(page, min, max, mean, counts);
    int darkest = 0;
    while (darkest < width && counts[size_t(darkest)] < max)
        ++darkest;
    int coreLeft = darkest, coreRight = darkest;
    while (coreLeft - 1 >= 0 && counts[size_t(coreLeft - 1)] > height / 3)
        --coreLeft;
    while (coreRight + 1 < width && counts[size_t(coreRight + 1)] > height / 3)
        ++coreRight;
    const int coreWidth = coreRight - coreLeft + 1;
    const int left = page.left + coreLeft - coreWidth / 2, right = page.left + coreRight + coreWidth / 2;
    const int wideWidth = right - left + 1;
    // 3. Rows where the line is, from both ends.
    if (height < 3 * wideWidth)
        return false;
    int top = page.top, bottom = page.bottom - 1, a = 0, b = 0;
    while (top <= bottom && !FollowLineRun(left, right, top, a, b))
        ++top;
    while (bottom >= top && !FollowLineRun(left, right, bottom, a, b))
        --bottom;
    const int k = bottom - top + 1;
    if (k < wideWidth || (capacity > 0 && k > capacity / 2))
        return false;
    // 4. Both edges row by row.
    std::vector<int> leftEdge(static_cast<size_t>(k)), rightEdge(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
        FollowLineRun(left, right, top + i, a, b);
        leftEdge[size_t(i)] = a;
        rightEdge[size_t(i)] = b;
    }
    CleanProfile(leftEdge, 0, false);
    CleanProfile(rightEdge, 0, false);
    // 5. Both edges swing by similar amounts.
    auto range = [&](const std::vector<int>& edge) {
        const auto first = edge.begin() + k / 10, last = edge.end() - k / 10;
        if (first >= last)
            return 0;
        const auto [lo, hi] = std::minmax_element(first, last);
        return *hi - *lo;
    };
    const int G = range(leftEdge), R = range(rightEdge);
    if (!(2 * G >= R && 2 * R >= G))
        return false;
    // 6. Waves on both edges.
    auto waves = [&](const std::vector<int>& edge, int edgeRange, TWaves& out) {
        if (edgeRange < 4)
            return false;
        int hysteresis = edgeRange / 4;
        if (hysteresis == 1)
            hysteresis = 2;
        out = MeasureWaves(edge, hysteresis);
        return out.maxDistances >= 2 && out.minDistances >= 2;
    };
    TWaves l, r;
    if (!waves(leftEdge, G, l) || !waves(rightEdge, R, r))
        return false;
    // 7. The two edges swing in step, with periods short enough and covering the line.
    if (!WithinFactorTwo(l.maxPeriod, r.minPeriod) || !WithinFactorTwo(l.minPeriod, r.maxPeriod))
        return false;
    const double longest = 1.5 * longestPeriod;
    const double needed = 4.0 * k / 5;
    const std::pair<double, int> periods[] = {{l.maxPeriod, l.maxDistances},
                                              {l.minPeriod, l.minDistances},
                                              {r.maxPeriod, r.maxDistances},
                                              {r.minPeriod, r.minDistances}};
    for (const auto& [period, distances] : periods) {
        if (period > longest || period * (distances + 2) < needed)
            return false;
    }
    box.Set(left, top, right, bottom);
    return true;
}

bool CPageRecognizer::IsWavyBarline(const TShortRect& candidate) const {
    TShortRect box = candidate;
    return IsWavyLine(box, 0, (candidate.bottom - candidate.top) / 5);
}
