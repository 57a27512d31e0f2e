#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/classifiers/PictureInterface.h"

// The ink projection of a glyph window onto one axis, in bins of a few lines: a bin holds the sum of the
// pixels of its lines divided by the number of lines per bin.
class CProjection {
public:
    // Bins of linesPerBin columns (or rows) from the left (or top); lines after the last full bin are left
    // out. Allocates only when the window size or the bin count changes.
    void Compute(const CPictureInterface& window, ELineAxis axis, int32_t linesPerBin);

    int32_t GetBinCount() const { return int32_t(m_bins.size()); }
    // Bin i, or 0 outside the bins.
    int GetBin(int32_t i) const;

private:
    std::vector<int> m_bins;
};
