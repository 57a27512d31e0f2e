#pragma once

#include <cstdint>

#include "image/ImageSlot.h"

// The skew of a page's staff lines and their most frequent spacing, measured in narrow vertical strips across
// the middle half of a 1-bit page in the slots' normal form (set bits are paper, ink is clear). The scan
// dialog deskews with the angle and advises a resolution from the spacing; the page recogniser measures the
// skew of a page whose staves it could not follow.

// A strip of the page: columns [left, right), rows [top, bottom) counted from the top of the page.
struct TStripRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A staff candidate of a strip: the strip's left edge and the row of the candidate's second line.
struct TStripPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The angle of the staff lines in degrees, positive when they rise to the right; 0 when no estimate is
// possible (also for an empty slot or one that does not hold a 1-bit image). spacing (when not null) is set
// to 0 first, then to the last gap of every strip that had two or more line centres, and to the most
// frequent line spacing in pixels when spacingWanted is set and the estimate got that far. resolution is in
// dots per inch and bounds the thickness of a line.
double EstimateSkewAndSpacing(ImageSlot slot, int spacingWanted, int* spacing, int resolution);
// The same on bottom-up pixel rows (the first stored row is the bottom row of the page) of width x height
// pixels, bytesPerRow bytes each.
double EstimateSkewAndSpacing(const uint8_t* bits, int32_t width, int32_t height, int32_t bytesPerRow,
                              int spacingWanted, int* spacing, int resolution);

// For every row of the strip, the ink (clear bits) in the whole bytes that begin at its left edge, stepping
// by 8 pixels while a step ends at or before its right edge. Row y of the page starts at
// topRow - y * bytesPerRow; counts receives one value per row of the strip.
void CountStripInk(const TStripRect& strip, int* counts, const uint8_t* topRow, int32_t bytesPerRow);

// Writes into point the candidate whose y lies nearest to point's y (the first on a tie) and returns that
// distance; with no candidate the point stays and the result is INT32_MAX.
int NearestCandidate(const TStripPoint* candidates, int count, TStripPoint& point);
