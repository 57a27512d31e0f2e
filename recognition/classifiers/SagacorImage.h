#pragma once

// The classifier library's grey image type, complete. Only the library's own sources include this header:
// CImg is a large header-only library, so every other header names sagacor::Image through a forward
// declaration. The CImg display layer is switched off here, once, because recognition never opens a window.
#define cimg_display 0
#include <CImg.h>

namespace sagacor {

// A grey picture of 8-bit values: depth 1, one channel, pixel (x, y) at value y * width + x. Ink is dark
// (low values) on a light background (255 is white).
class Image : public cimg_library::CImg<unsigned char> {
public:
    using cimg_library::CImg<unsigned char>::CImg;
};

} // namespace sagacor
