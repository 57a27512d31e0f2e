#pragma once

#include <cstddef>

#include "recognition/engine/Stave.h"

// Files a straight five-line stave of spacing 20 from x 100 to x 2400, its top line at row `top`, as the
// staff finder leaves it on a 300 dpi page.
inline void FillStraightStave(TStave& stave, int top) {
    stave.spacing = 20;
    stave.leftEnd = 100;
    stave.rightEnd = 2400;
    stave.sectionCount = 2;
    for (size_t s = 0; s < 2; ++s) {
        stave.sections[s].x = s == 0 ? 100 : 2400;
        stave.sections[s].lineCount = 5;
        for (size_t i = 0; i < 5; ++i)
            stave.sections[s].y[i] = top + 20 * int(i);
    }
}
