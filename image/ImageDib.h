#pragma once

#include <cstddef>
#include <cstdint>

class CBoundedReader;
struct PageImage;
struct SBitmapInfoHeader;
struct SPaletteEntry;

// Device-independent bitmaps in memory and resolution units.

// The 40 bytes of a bitmap info header, little-endian, from the reader's position. A short block reads as
// zeros and leaves the reader's overrun flag set for the caller to check.
SBitmapInfoHeader ReadBitmapInfoHeader(CBoundedReader& reader);

// A new image from a DIB header, its palette and its bottom-up rows (bitsSize bytes, at least height rows).
// The image keeps the standard palette of its type and the header's resolutions; when a palette of at least
// two entries is given and entry 0 is darker than entry 1, the image is inverted (Invert). Null for a bit
// count other than 1, 4, 8, 16, 24, 32, a height or width below 1, too few bytes or no memory.
PageImage* DibToImage(const SBitmapInfoHeader* header, const SPaletteEntry* palette, uint32_t paletteEntries,
                      const uint8_t* bits, size_t bitsSize);
// A packed DIB (header, palette, rows in one block of blockSize bytes, as scanning delivers it) into image
// (allocated here). Resolutions are rounded to dots per inch; a 1-bit image whose palette entry 0 is darker
// than entry 1 is inverted. 0, or -1 for a short block, a bit count other than 1, 4, 8, 24, 32, a top-down
// DIB or no memory.
int ImageFromDibHandle(const uint8_t* block, size_t blockSize, PageImage* image);
// The same into a new record; null on failure.
PageImage* ImageFromDibHandle(const uint8_t* block, size_t blockSize);

// Resolution unit codes of ConvertResolutionUnits.
enum EResolutionUnit : int {
    kUnitPixels = 0, // converted with the factor (pixels per inch)
    kUnitMetre = 1,
    kUnitInch = 2,
};
// Converts value between units: metre <-> inch by 0.0254; pixels <-> either by the factor; the same unit
// gives the value; any other pair (or a pixel conversion with factor 0) gives 0.
double ConvertResolutionUnits(double value, int from, int to, double factor);
// Pixels per metre of a resolution in dots per inch, truncated.
int32_t DpiToPelsPerMeter(double dpi);
