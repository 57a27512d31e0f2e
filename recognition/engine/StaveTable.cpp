/*
 * Selects staves from the page table: the current one for line queries, or the neighbours above
 * and below a given index. The walks skip ossia entries first and only then follow the split flags
 * of the stave they land on, and they keep every index inside the table.
 */
#include "recognition/engine/StaveTable.h"

#include <algorithm>

TStave& TStaveTable::Current() {
    return staves[size_t(std::clamp(currentStave, 0, kCapacity - 1))];
}

const TStave& TStaveTable::Current() const {
    return staves[size_t(std::clamp(currentStave, 0, kCapacity - 1))];
}

int CStaveLineModel::GetLinesAt(TStaveLines& lines) const {
    // Both levels are checked on each call, since the table pointer behind the stored address may
    // be null or change between calls.
    if (m_table == nullptr || *m_table == nullptr)
        return 0;
    return InterpolateStaveLines(lines, (*m_table)->Current());
}

namespace {
// Group words of the neighbour walk: a stave whose part above (below) is hidden, and the hidden parts.
constexpr int kSplitAboveHidden = 4;
constexpr int kSplitHiddenUp = 1;
constexpr int kSplitBelowHidden = 32;
constexpr int kSplitHiddenDown = 16;
} // namespace

int TStaveTable::PreviousNeighbour(int index) const {
    int k = std::min(index, kCapacity) - 1;
    while (k >= 0 && staves[size_t(k)].ossiaWord != 0)
        --k;
    // If stave 5 is reached with the above-hidden bit and staves 4 and 3 carry the hidden-up bit,
    // the result is 3, the far end of that run.
    if (k >= 0 && (staves[size_t(k)].splitWord & kSplitAboveHidden) != 0) {
        while (k > 0 && (staves[size_t(k - 1)].splitWord & kSplitHiddenUp) != 0)
            --k;
    }
    return k;
}

int TStaveTable::NextNeighbour(int index, int count) const {
    count = std::clamp(count, 0, kCapacity);
    int k = std::max(index, -1) + 1;
    while (k < count && staves[size_t(k)].ossiaWord != 0)
        ++k;
    if (k < count && (staves[size_t(k)].splitWord & kSplitBelowHidden) != 0) {
        while (k + 1 < count && (staves[size_t(k + 1)].splitWord & kSplitHiddenDown) != 0)
            ++k;
    }
    // Running off the end leaves k equal to count, which is turned into -1; the upward walk
    // reaches -1 by itself.
    return k < count ? k : -1;
}

int TStaveTable::NonOssiaAbove(int index) const {
    int k = std::min(index, kCapacity) - 1;
    while (k >= 0 && staves[size_t(k)].ossiaWord != 0)
        --k;
    return k;
}
