#pragma once

#include <cstdint>

// A rectangle of the run-length page in 16-bit coordinates (the run format is 16-bit), right and bottom
// exclusive. Empty unless left < right and top < bottom.
struct TShortRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;

    void Set(int left, int top, int right, int bottom);
    int Offset(int dx, int dy);
    bool IsEmpty() const { return !(left < right && top < bottom); }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }

    // True when both rectangles are non-empty and their column ranges meet; rows are not compared.
    bool OverlapsHorizontally(const TShortRect& other) const;

    // out = the common part of a and b; false (out empty) when either is empty or they do not meet.
    static bool Intersect(TShortRect& out, const TShortRect& a, const TShortRect& b);
    // out = the bounding rectangle of a and b, an empty rectangle taking no part; false when both are empty.
    static bool Union(TShortRect& out, const TShortRect& a, const TShortRect& b);

    bool operator==(const TShortRect&) const = default;
};

// Cuts a 32-bit coordinate to the 16-bit range of the run format (clamped, never wrapped).
int16_t ClampToShort(int64_t value);
