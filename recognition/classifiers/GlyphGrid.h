#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CPictureInterface;

// The 64 x 64 grid of 0/1 cells onto which the normalising picture windows sample a glyph. It is a fixed
// array, so a window that holds one allocates nothing per glyph. All cells are 0 after construction.
class CGlyphGrid {
public:
    static constexpr int32_t kSize = 64;

    // The cell (x, y), or -1 outside 0 .. 63 by 0 .. 63.
    int Get(int32_t x, int32_t y) const {
        if (x < 0 || x >= kSize || y < 0 || y >= kSize)
            return -1;
        return m_cells[size_t(kSize * x + y)];
    }
    void Set(int32_t x, int32_t y, int value) { m_cells[size_t(kSize * x + y)] = value; }
    void Fill(int value) { m_cells.fill(value); }

    // Stretches the window's rectangle over the grid: cell (gx, gy) samples the window's pixel
    // (RoundTwoStep(gx * w / 64), RoundTwoStep(gy * h / 64)) with w and h the window's GetWidth and
    // GetHeight, and is 1 where that pixel is set or cannot be read (no image, or outside the window).
    // The window must answer in its raw (non-grid) mode.
    void ScaleFrom(const CPictureInterface& window);

private:
    // Cell (x, y) at index 64 x + y, column after column.
    std::array<int, kSize * kSize> m_cells{};
};
