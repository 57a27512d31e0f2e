#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/classifiers/PictureInterface.h"

// The sides of a glyph window from which an edge profile looks in.
enum class EWindowEdge {
    Top,
    Bottom,
    Left,
    Right,
};

// How far a glyph window is blank from one of its edges, in bins of a few lines. A line's depth is the
// length of the blank run that starts at its edge pixel (the whole line when it is blank); a bin holds the
// smallest depth of its lines, and 0 as soon as one of its lines starts with ink or an unreadable pixel.
class CEdgeProfile {
public:
    // Bins of linesPerBin columns (top and bottom edges, from the left) or rows (left and right edges, from
    // the top); lines after the last full bin are left out. Allocates only when the window size or the bin
    // count changes.
    void Compute(const CPictureInterface& window, EWindowEdge edge, int32_t linesPerBin);

    int32_t GetBinCount() const { return int32_t(m_bins.size()); }
    // Bin i, or 0 outside the bins.
    int GetBin(int32_t i) const;

private:
    std::vector<int> m_bins;
};
