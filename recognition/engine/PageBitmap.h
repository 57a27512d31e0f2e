#pragma once

#include <cstdint>

// The page recogniser's descriptor of the loaded 1-bit page. The pixel data it describes is a bottom-up
// bitmap (the first row in memory is the bottom row of the page), bit 7 of a byte the leftmost pixel, every
// row padded to whole 32-bit words.
struct TPageBitmap {
    uint16_t width = 0;       // pixels per row
    uint16_t height = 0;      // rows
    uint16_t bytesPerRow = 0; // ((width + 31) >> 3) & ~3
    uint32_t dataSize = 0;    // bytesPerRow * height
    // Non-zero: a 0 bit is black and a 1 bit is white (the recognisers' normal form, set bits are paper).
    // Zero: a 1 bit is black.
    uint16_t polarity = 1;
};

// The largest page side the run format holds: positions are signed 16-bit and a row's record runs to
// 8 x bytes per row, so a row may hold at most 32736 pixels.
constexpr int kMaxRunPageWidth = 32736;
constexpr int kMaxRunPageHeight = 32767;

// Fills the size fields for a page of width x height pixels; false (bitmap unchanged) when the page is empty
// or larger than the run format holds.
bool SetPageBitmapSize(TPageBitmap& bitmap, int width, int height);
