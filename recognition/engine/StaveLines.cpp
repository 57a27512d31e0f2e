/*
 * Maps between line numbers, staff steps and page rows, also outside the stave. Everything rests
 * on GetLineY, which continues the stave by repeating its own gaps; steps are derived from lines,
 * and the nearest step is found by estimating and then comparing.
 */
#include "recognition/engine/StaveLines.h"

#include <algorithm>
#include <cstdlib>

int TStaveLines::GetLineY(int i) const {
    const int n = std::clamp<int>(lineCount, 1, kMaxLines);
    if (n == 1)
        return y[0];
    if (i >= 0 && i < n)
        return y[size_t(i)];
    const int64_t height = int64_t(y[size_t(n - 1)]) - y[0];
    const int c = n - 1;
    int64_t result;
    // With lines at 100, 110, 121, 130, 140, line -1 has r = 1 and gives 130 - 140 + 100 = 90;
    // line -5 has the same r plus one full height of 40, giving 50.
    if (i < 0) {
        const int64_t r = (-int64_t(i)) % c;
        result = int64_t(y[size_t(n - 1 - r)]) - y[size_t(n - 1)] + y[0] + (int64_t(i) / c) * height;
    } else {
        const int64_t d = int64_t(i) - n + 1;
        result = int64_t(y[size_t(n - 1)]) + y[size_t(d % c)] - y[0] + (d / c) * height;
    }
    return int(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

int TStaveLines::GetPositionY(int p) const {
    // For odd p both p - 1 and p + 1 are even, so the halves are exact for negative steps too:
    // step -1 averages lines -1 and 0.
    if (p % 2 == 0)
        return GetLineY(p / 2);
    const int64_t sum = int64_t(GetLineY((p - 1) / 2)) + GetLineY((p + 1) / 2);
    return int(sum / 2);
}

int TStaveLines::GetNearestPosition(int row) const {
    const int64_t top = GetLineY(0);
    const int64_t gap = int64_t(GetLineY(1)) - top;
    if (gap == 0)
        return 0;
    const int64_t q = std::llabs(row - top) / std::llabs(gap);
    // The start is an even step at or above the row by the top gap's measure; it and the next two
    // steps are compared, and a tie keeps the smaller step.
    const int64_t start = row >= top ? 2 * q : -2 * q - 2;
    int best = int(start);
    int64_t bestDistance = std::llabs(int64_t(GetPositionY(int(start))) - row);
    for (int k = 1; k <= 2; ++k) {
        const int64_t distance = std::llabs(int64_t(GetPositionY(int(start) + k)) - row);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(start) + k;
        }
    }
    return best;
}
