#pragma once

#include <cstdint>

struct PageImage;
struct SBitmapInfoHeader;

// Deskew of a page in place by three shears: rows, columns, rows again. Whole rows and columns move as
// blocks, so the page keeps its size and needs no second buffer; pixels pushed out are lost. Uncovered
// pixels are set bits in images below 8 bits per pixel (the paper of the slots' normal form) and 0 bytes in
// deeper images.

// Turns the image by angle degrees (positive clockwise as the page is seen, top row at the top: a page whose
// lines rise to the right by that angle comes out level) when enabled: 1, or 0 when not
// enabled (nothing changes).
int ShearRotateImage(PageImage* image, double angle, int enabled);
// The same on a DIB header and its bottom-up pixel rows.
int ShearRotateImage(const SBitmapInfoHeader* header, uint8_t* bits, double angle, int enabled);

// Moves the pixels of one stored row of `width` pixels and `bitCount` bits each by shift pixels towards the
// row's end (negative: towards its start). The row is rowBytes long, padding included.
void ShiftRow(uint8_t* row, int32_t width, int bitCount, int32_t rowBytes, int32_t shift);
// Moves the pixels of column x by shift stored rows (positive: towards later stored rows, that is upwards on
// the page).
void ShiftColumn(uint8_t* bits, int32_t height, int bitCount, int32_t rowBytes, int32_t x, int32_t shift);
