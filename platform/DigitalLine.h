#pragma once

#include <cstdint>
#include <cstdlib>

// Walks the pixels of the integer line from (x0, y0) to (x1, y1), both ends included, in order from the
// first end, calling visit(x, y) for each; one pixel per step along the longer axis. The error term is kept
// in 64 bits so that lines across the whole 32-bit range do not overflow. Returns the line's height in
// pixels (|y1 - y0|).
template <typename Visit>
int64_t ForEachDigitalLinePoint(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit&& visit) {
    const int64_t dx = std::llabs(int64_t(x1) - x0), dy = -std::llabs(int64_t(y1) - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t error = dx + dy;
    int32_t x = x0, y = y0;
    for (;;) {
        visit(x, y);
        if (x == x1 && y == y1)
            break;
        const int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
    return -dy;
}
