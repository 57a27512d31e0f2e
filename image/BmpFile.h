#pragma once

#include <cstdint>
#include <filesystem>

struct PageImage;

// BMP files: uncompressed bottom-up device-independent bitmaps of 1, 4, 8, 16, 24 or 32 bits per pixel.

// Format codes reported by the loads for BMP files (ImageFiles.h lists the TIFF codes).
constexpr uint16_t kFormatBmp = 1024;
constexpr uint16_t kFormatBmpCompressed = 1025;

// Reads a BMP file into a new record (*image). The format code becomes 1024 once the file has been read and
// 1025 for a compressed bitmap. A 1-bit bitmap whose palette entry 0 is darker than entry 1 has its bits
// complemented, so set bits are the dark pixels; an 8-bit bitmap is mapped through its palette to grey; other
// depths keep their bytes. Returns 0; kImageBadType for a file that is no BMP, a damaged one, a compressed
// one, top-down rows or an unsupported header or bit count; kImageNoMemory when the file cannot be read, is
// too large or memory runs out.
int ReadBmpFile(const std::filesystem::path& path, PageImage** image, uint16_t* formatCode);
// Writes the image as an uncompressed BMP through a temporary file beside the target. 0, kImageBadType for a
// missing image, kImageWriteFailed when the file cannot be created or a write fails.
int WriteBmpFile(const std::filesystem::path& path, const PageImage* image);
