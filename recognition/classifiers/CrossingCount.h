#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/classifiers/PictureInterface.h"

// The number of ink runs that each column (or row) of a glyph window crosses, and their total.
class CCrossingCount {
public:
    // Walks every column (or row) from its first pixel run by run until a pixel cannot be read. Allocates
    // only when the window size changes.
    void Compute(const CPictureInterface& window, ELineAxis axis);

    int32_t GetLineCount() const { return int32_t(m_counts.size()); }
    // The ink runs of line i, or 0 outside the lines.
    int GetCount(int32_t i) const;
    int GetTotal() const { return m_total; }

private:
    std::vector<int> m_counts;
    int m_total = 0;
};
