#pragma once

#include <cstdint>

struct PageImage;
struct SBitmapInfoHeader;

// Deskew of a page in place by three shears: rows, columns, rows again. Whole rows and columns move as
// blocks, so the page keeps its size and needs no second buffer; pixels pushed out are lost. Uncovered
// pixels are set bits in images below 8 bits per pixel (the paper of the slots' normal form) and 0 bytes in
// deeper images.

// Turns the image by angle degrees (positive clockwise as the page is seen, top row at the top: a page whose
// lines rise to the right by that angle comes out level) when enabled: 1 when it was turned; 0, with nothing
// changed, when not enabled or for a missing or empty image, a depth the shears do not handle or a row too
// long to address.
int ShearRotateImage(PageImage* image, double angle, int enabled);
// The same on a DIB header and its bottom-up pixel rows.
int ShearRotateImage(const SBitmapInfoHeader* header, uint8_t* bits, double angle, int enabled);

// Where ShearRotateImage (angle) takes the pixel at column x, row y (rows from the top) of a width x height
// page, and, the other way, where the pixel it puts at (x, y) came from. Whole rows and columns move, so
// every pixel lands on one pixel; one pushed off the page gets a position outside it.
void ShearRotatePoint(int32_t width, int32_t height, double angle, int32_t& x, int32_t& y);
void ShearUnrotatePoint(int32_t width, int32_t height, double angle, int32_t& x, int32_t& y);

// Moves the pixels of one stored row of `width` pixels and `bitCount` bits each by shift pixels towards the
// row's end (negative: towards its start). The row is rowBytes long, padding included.
void ShiftRow(uint8_t* row, int32_t width, int bitCount, int32_t rowBytes, int32_t shift);
// Moves the pixels of column x by shift stored rows (positive: towards later stored rows, that is upwards on
// the page).
void ShiftColumn(uint8_t* bits, int32_t height, int bitCount, int32_t rowBytes, int32_t x, int32_t shift);
