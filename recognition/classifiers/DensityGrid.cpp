/*
 * Sums the pixel values per cell in one pass, then divides every sum by the cell area.
 */
#include "recognition/classifiers/DensityGrid.h"

#include <algorithm>

void CDensityGrid::Compute(const CPictureInterface& window, int32_t n) {
    n = std::max(n, 0);
    m_cells.assign(size_t(n) * size_t(n), 0.0);
    const int32_t width = window.GetWidth();
    const int32_t height = window.GetHeight();
    if (n == 0 || int64_t(width) * height < 2)
        return;
    const int32_t cellWidth = width / n;
    const int32_t cellHeight = height / n;
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    // The bounds keep x / cellWidth below n: with width 10 and n = 3, column 9 would give 3 and
    // land in the next row of cells.
    for (int32_t y = 0; y < n * cellHeight; ++y)
        for (int32_t x = 0; x < n * cellWidth; ++x)
            m_cells[size_t(x / cellWidth + n * (y / cellHeight))] += window.GetPixel(x, y);
    for (double& cell : m_cells)
        cell /= double(cellWidth) * double(cellHeight);
}

double CDensityGrid::GetCell(int32_t i) const {
    return i >= 0 && i < GetCellCount() ? m_cells[size_t(i)] : 0.0;
}
