#pragma once

#include <cstdint>

#include "recognition/engine/Box.h"

class CRleImage;

// A sloped band of beam and line candidates: the line from (x0, y0) to (x1, y1) and the thickness rows below
// it.
struct TLocSegment {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t thickness = 0;

    void Set(int x0, int y0, int x1, int y1, int thickness);
    // Takes the two end points from four words of another record (x0, y0, x1, y1).
    void SetFrom(const int32_t words[4], int thickness);
    int GetTop() const;
    int GetBottom() const;
    // The box from x0 to x1 and from the higher end down to the lower end plus the thickness.
    TBox GetBox() const;
    // The y of the segment's line at column x, rounded half away from zero; y0 for a vertical segment.
    int YAt(int x) const;
    // True when the segment's band (its line and the thickness rows below it, at least one row) runs through
    // the box: of the band's pixels inside the box at least 650 per mille are black. False when the band
    // does not enter the box.
    bool RunsThroughBox(const TBox& box, const CRleImage& image) const;
};

// True when the segments a and b (their end points; the thickness takes no part) meet. parallel, when given,
// becomes 1 for parallel segments and 0 otherwise once the end tests have passed; the point, when given,
// receives the crossing of two non-parallel segments.
bool SegmentsIntersect(const TLocSegment& a, const TLocSegment& b, int* parallel = nullptr,
                       int* pointX = nullptr, int* pointY = nullptr);
