#pragma once

#include <cstdint>
#include <span>

#include "recognition/engine/ShortRect.h"

class CRleImage;

// The scoring tests that decide whether a box of the run-length page holds a sharp, a natural or a flat,
// and the profile searches they share. They read the page only through column and row projections and
// vertical run lookups. A score is per mille: 0 rejects, a positive value accepts (larger is better), and an
// accepted test writes the tested box into the result box. A box that leaves the page gives empty
// projections, which every test refuses or scores low.
//
// The sharp and natural tests take, besides the box b = (x0, y0, x1, y1):
//   yc: the row of the accidental's centre line;
//   n:  half the box width, (x1 - x0) / 2: the column profile is read as a left half 0 .. n - 1 and a right
//       half n .. 2n - 1;
//   s:  the centre's row counted from b.top (yc - y0);
//   g:  the stave height (top line to bottom line); g / 8 is half a spacing.
// buffer is scratch for every profile of a test: at least as long as the box is wide and high, plus one.

// A sharp: 0 or 1 .. 629.
int TestSharp(const CRleImage& image, const TShortRect& b, TShortRect& result, int yc, int n, int s, int g,
              std::span<int16_t> buffer);
// A natural: 0 or 1 .. 583.
int TestNatural(const CRleImage& image, const TShortRect& b, TShortRect& result, int yc, int n, int s, int g,
                std::span<int16_t> buffer);
// A flat: 0 or 1 .. 500.
int TestFlat(const CRleImage& image, const TShortRect& b, TShortRect& result, int yc, int g,
             std::span<int16_t> buffer);

// The per mille score of a test's points: 0 up to the test's pass mark (28 natural, 33 sharp, 18 flat),
// above it the points beyond the mark scaled so that the test's full points give its top score.
enum class EAccidentalTest { Sharp, Natural, Flat };
int AccidentalScoreFromPoints(EAccidentalTest test, int points);

// The top of the first hump of profile that rises above key - tolerance and falls below it again, else the
// first index holding key. The walk ends with the profile: then the best entry seen above key - tolerance
// is answered, or 0 when there was none.
int FindFirstPeak(std::span<const int16_t> profile, int key, int tolerance);
// The mirror image walking from start down to index 0; -1 when the front is reached without result or
// start is negative. A start beyond the profile begins at its last entry.
int FindLastPeak(std::span<const int16_t> profile, int start, int key, int tolerance);
// Smallest entry of indices from .. to - 1 (the entry at from when the range is empty; 0 outside).
int MinInRange(std::span<const int16_t> profile, int from, int to);
// True when the first count entries (bounded by the profile) fall at most once.
bool IsUnimodal(std::span<const int16_t> profile, int count);
// Zero entries among the first rows of a row profile of rect (bottom - top of them, bounded).
int CountEmptyLines(const TShortRect& rect, std::span<const int16_t> rowProfile);
// For every column x0 .. x1 - 1 the length (last row - first row) of its black run through row y, 0 in a
// white gap, into buffer[x - x0]; maximum and minimum over them (0 and 4095 with x0 >= x1).
void GetStrokeRunLengths(const CRleImage& image, int x0, int x1, int y, std::span<int16_t> buffer,
                         int& maximum, int& minimum);
// The same, a column's run lengthened by the black run `gap` rows beyond either end when that end lies
// within `near` rows of y.
void GetBridgedStrokeRunLengths(const CRleImage& image, int x0, int x1, int y, std::span<int16_t> buffer,
                                int& maximum, int& minimum, int gap, int near);
