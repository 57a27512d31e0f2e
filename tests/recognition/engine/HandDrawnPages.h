#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "recognition/engine/Stave.h"
#include "tools/stavepages/StavePageGenerator.h"

// Small pages drawn by hand for the search-structure tests: ink rectangles and level stave records.

// Inks the rectangle from (x0, y0) up to, not including, (x1, y1), clipped to the page.
inline void Ink(TInkPage& page, int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(page.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(page.width, x1); ++x)
            page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
}

// A level five-line stave record from left to right with its top line at top, measured at both ends.
inline TStave LevelStave(int left, int right, int top, int spacing, int32_t lineBandLevel = 0) {
    TStave stave;
    stave.leftEnd = left;
    stave.rightEnd = right;
    stave.spacing = spacing;
    stave.lineBandLevel = lineBandLevel;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        TStaveLines& lines = stave.sections[size_t(s)];
        lines.x = s == 0 ? left : right;
        lines.lineCount = 5;
        for (int k = 0; k < 5; ++k)
            lines.y[size_t(k)] = top + k * spacing;
    }
    return stave;
}
