#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/classifiers/PictureInterface.h"

// The ink density of a glyph window in n x n equal cells: the mean pixel value of each cell.
class CDensityGrid {
public:
    // Cells of GetWidth / n by GetHeight / n pixels; pixels beyond the last full cell are left out. A window
    // with fewer than 2 pixels, or too small for one pixel per cell, leaves every cell 0. Allocates only when
    // the cell count changes.
    void Compute(const CPictureInterface& window, int32_t n);

    int32_t GetCellCount() const { return int32_t(m_cells.size()); }
    // Cell (cx, cy) is cell cx + n cy; 0 outside the cells.
    double GetCell(int32_t i) const;

private:
    std::vector<double> m_cells;
};
