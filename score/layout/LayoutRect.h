#pragma once

#include <cstdint>

// A rectangle of layout or device coordinates: left, top, right, bottom.
struct tagLayoutRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // True when the point lies inside, edges included, whichever way round the corners were given.
    bool Contains(int32_t x, int32_t y) const {
        bool inX = left <= right ? (x >= left && x <= right) : (x >= right && x <= left);
        bool inY = top <= bottom ? (y >= top && y <= bottom) : (y >= bottom && y <= top);
        return inX && inY;
    }

    bool operator==(const tagLayoutRect&) const = default;
};
