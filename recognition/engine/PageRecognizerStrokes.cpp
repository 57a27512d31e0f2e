// The barline stroke test: whether a vertical stroke through a stave is a barline rather than a stem with its
// note heads or another symbol.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

int CPageRecognizer::TestBarlineStroke(int staveIndex, TShortRect& box, int /*spacing*/) {
    const TStaveTable* table = m_staveTable.get();
    if (table == nullptr)
        return 0;
    const TStave& stave = table->staves[size_t(std::clamp(staveIndex, 0, TStaveTable::kCapacity - 1))];
    const int width = m_pageBitmap.width, height = m_pageBitmap.height;
    const int u = m_unit, Q = stave.spacing, bl = stave.lineBandLevel;
    TShortRect clipped;
    clipped.Set(std::max<int>(0, box.left), std::max<int>(0, box.top), std::min<int>(width, box.right),
                std::min<int>(height, box.bottom));
    if (clipped.IsEmpty())
        return 0;
    const int T = clipped.top, B = clipped.bottom;
    std::vector<int16_t> counts(size_t(width) + 1, 0);
    int min = 0, max = 0, mean = 0;

    // 1. The stroke: the darkest column nearest the middle, widened over the columns at the level.
    m_rle.GetColumnProjection(clipped, min, max, mean, counts);
    auto at = [&](int x) { return int(counts[size_t(x - clipped.left)]); };
    const int level = (max + mean + 1) / 2;
    const int middle = (clipped.left + clipped.right - 1) / 2;
    int darkest = middle;
    for (int k = 0; k < clipped.Width(); ++k) {
        if (middle + k < clipped.right && at(middle + k) >= max) {
            darkest = middle + k;
            break;
        }
        if (middle - k >= clipped.left && at(middle - k) >= max) {
            darkest = middle - k;
            break;
        }
    }
    int L = darkest, R = darkest;
    while (L - 1 >= clipped.left && at(L - 1) >= level)
        --L;
    while (R + 1 < clipped.right && at(R + 1) >= level)
        ++R;
    const int M = (L + R + 1) / 2;
    box.left = ClampToShort(L);
    box.right = ClampToShort(R + 1);

    // 2. A stroke at the stave's end is its start or closing barline.
    for (int x : {L, R, M}) {
        if (std::abs(x - stave.rightEnd) <= 2 * u + u / 2 || std::abs(x - stave.leftEnd) <= u + u / 2)
            return 1;
    }

    // Minimum of the counts over columns [a, b] and maximum over [c, d] of one row band of the stroke's
    // surroundings.
    struct TBand {
        std::vector<int16_t> counts;
        int left = 0;
    };
    auto project = [&](int top, int bottom, int reach) {
        TBand band;
        TShortRect area;
        area.Set(std::max(0, L - reach), std::max(0, top), std::min(width, R + reach + 1),
                 std::min(height, bottom));
        band.left = area.left;
        band.counts.assign(size_t(std::max<int>(area.Width(), 0)) + 1, 0);
        if (!area.IsEmpty()) {
            int a = 0, b = 0, c = 0;
            m_rle.GetColumnProjection(area, a, b, c, band.counts);
        }
        band.counts.resize(size_t(std::max<int>(area.Width(), 0)));
        return band;
    };
    auto minimum = [](const TBand& band, int a, int b) {
        int value = INT32_MAX;
        for (int x = a; x <= b; ++x) {
            const int i = x - band.left;
            if (i >= 0 && i < int(band.counts.size()))
                value = std::min<int>(value, band.counts[size_t(i)]);
        }
        return value == INT32_MAX ? 0 : value;
    };
    auto maximum = [](const TBand& band, int a, int b) {
        int value = 0;
        for (int x = a; x <= b; ++x) {
            const int i = x - band.left;
            if (i >= 0 && i < int(band.counts.size()))
                value = std::max<int>(value, band.counts[size_t(i)]);
        }
        return value;
    };

    // 3. Dark on both sides, darker than the lines: note heads or a block beside a stem.
    const TBand sides = project(T + u, B - u, 2 * u);
    const int mL = minimum(sides, L - 2 * u, L), mR = minimum(sides, R, R + 2 * u);
    const int difference = std::abs(mL - mR);
    if (std::min(mL, mR) > std::max(bl, Q) + u && difference > (u + 1) / 2)
        return std::max(mL, mR) < Q + (Q + 2) / 4 ? -2 : -1;
    // 4. One side much darker than the other: a stem with its heads on one side.
    if (difference >= std::max(u, std::min(mL, mR)) && difference > u + u / 2 &&
        std::max(mL, mR) > Q - difference / 4 - u)
        return 0;
    // 5. Both halves of the stave: light on both sides alike, and the stroke clearly darker.
    for (const auto& [top, bottom] : {std::pair{T, (T + B) / 2}, std::pair{(T + B) / 2, B}}) {
        const TBand half = project(top, bottom, 4 * u);
        const int left = minimum(half, L - 4 * u, L), right = minimum(half, R, R + 4 * u);
        const int stroke = maximum(half, L, R);
        if (!(std::abs(left - right) <= Q / 2 && stroke > std::max(left, right) + Q / 2))
            return 0;
    }
    return 1;
}
