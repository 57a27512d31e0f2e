#pragma once

#include <cstdint>

// A rectangle of page-image pixels in 32-bit coordinates, right and bottom exclusive: it covers the columns
// left .. right - 1 and the rows top .. bottom - 1. Empty unless left < right and top < bottom.
struct TPixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    void Set(int32_t l, int32_t t, int32_t r, int32_t b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    bool IsEmpty() const { return !(left < right && top < bottom); }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const TPixelRect&) const = default;
};
