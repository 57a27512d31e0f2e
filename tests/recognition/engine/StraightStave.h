#pragma once

#include <cstddef>

#include "recognition/engine/Stave.h"

// Files a straight five-line stave of spacing 20 from x left to x right (100 to 2400 unless given), its top
// line at row `top`, as the staff finder leaves it on a 300 dpi page.
inline void FillStraightStave(TStave& stave, int top, int left = 100, int right = 2400) {
    stave.spacing = 20;
    stave.leftEnd = left;
    stave.rightEnd = right;
    stave.sectionCount = 2;
    for (size_t s = 0; s < 2; ++s) {
        stave.sections[s].x = s == 0 ? left : right;
        stave.sections[s].lineCount = 5;
        for (size_t i = 0; i < 5; ++i)
            stave.sections[s].y[i] = top + 20 * int(i);
    }
}
