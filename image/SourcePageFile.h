#pragma once

#include <cstdint>
#include <string>

struct SSourcePageRead;

// Reads one page of a BMP or TIFF file for showing beside the score (the program's source page reader,
// platform/SourcePageReader.h): the page count, the horizontal resolution and the page as 1-bit ink. A 1-bit
// page is taken as it is; an 8-bit grey page is binarised at its automatic threshold and any other page at
// level 128, and a binarised page is inverted when ink would be the majority of its pixels, so paper stays
// clear. False for a file that is no image, a page index beyond its pages, or a page type that cannot be
// binarised.
bool ReadSourcePageImage(const std::string& path, int32_t pageIndex, SSourcePageRead& result);
