#pragma once

#include <cstdint>

#include "recognition/engine/PixelRect.h"

// One ending (a first- or second-time bar) found over a stave: the line with its hooks and the numbers
// written under it.
class CEnding {
public:
    int stave = 0;       // the stave it stands over
    TPixelRect box;      // the line from its left to its right end, down to the longer hook's end
    uint8_t numbers = 0; // bit n - 1 for ending number n (1 .. 8)
    bool leftHook = false;
    bool rightHook = false;
};
