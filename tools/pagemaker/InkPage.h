#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/PageImage.h"

class QImage;

// An engraver's page as ink coverage: 0 is paper, 255 full ink, one byte a pixel, rows from the top. The
// page maker reads an engraver's anti-aliased render into it and makes the 1-bit pages from it.
struct SInkPage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> ink; // width * height, row after row

    uint8_t At(int32_t x, int32_t y) const { return ink[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t& At(int32_t x, int32_t y) { return ink[size_t(y) * size_t(width) + size_t(x)]; }
};

// Ink from which a pixel of the clean page is black: half of full ink, rounded up.
constexpr uint8_t kHalfInk = 128;

// The resolution every page the maker writes is stored with: the engravers render at 300 dpi.
constexpr int32_t kPageDpi = 300;

// Rows kept below the y that --crop-below names, so the last system's lowest marks stay on the page.
constexpr int32_t kCropMarginPx = 40;

// Reads a PNG (or any image Qt reads) into ink coverage. A page with transparency is laid on white paper
// first; colours count by their luminance. False, with a one-line reason, when the file cannot be read.
bool LoadInkPage(const std::filesystem::path& path, SInkPage& page, std::string& error);
// The same for an image in memory (a page painted by the program, say).
void InkPageFromImage(QImage image, SInkPage& page);

// Cuts the page kCropMarginPx rows below y; a page that ends above that is left as it is.
void CropInkPageBelow(SInkPage& page, int32_t y);

// A cleared 1-bit page (set bits are ink) of the given size at kPageDpi; kImageOk or the library's status.
int AllocBilevelPage(PageImage& page, int32_t width, int32_t height);

// Inks pixel (x, y) of a 1-bit page, or clears it when ink is false.
inline void SetInk(PageImage& page, int32_t x, int32_t y, bool ink) {
    uint8_t& byte = GetImageRow(&page, y)[x >> 3];
    const uint8_t bit = uint8_t(0x80u >> (x & 7));
    byte = ink ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

inline bool HasInk(const PageImage& page, int32_t x, int32_t y) {
    return (GetImageRow(&page, y)[x >> 3] & (0x80u >> (x & 7))) != 0;
}

// The clean page: every pixel of at least half ink is black.
int ThresholdAtHalfInk(const SInkPage& ink, PageImage& page);

// Writes a 1-bit page as a one-page Group 4 TIFF without a date, so the same page gives the same bytes on
// every run. False, with a one-line reason, when the file cannot be written (an old file stays as it was).
bool WriteGroup4Page(const std::filesystem::path& path, const PageImage& page, std::string& error);

// Reads the first page of a TIFF (or BMP) through the image library, as 1-bit ink. False, with a one-line
// reason, when it cannot be read.
bool LoadBilevelPage(const std::filesystem::path& path, PageImage& page, std::string& error);
