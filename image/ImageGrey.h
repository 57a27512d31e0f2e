#pragma once

#include <cstdint>

struct PageImage;

// Grey conversion and binarisation. Grey images hold 0 for black and 255 for white; binarised images hold
// set bits for the dark pixels (the ink of a page).

// A new 8-bit grey image of src's size and resolution: 1-bit set bits give 0 and clear bits 255; 24 and
// 32 bits give (byte 0 + byte 1 + byte 2) / 3; 16 bits give the pixel's first byte. Null for other types or
// when memory runs out.
PageImage* GreyFromImage(const PageImage* src);
// A new grey record from a 24-bit image; image (record and data) is freed either way.
PageImage* RgbImageToGrey(PageImage* image);
// In place: type 1 stays; types 0, 2, 6 and 7 become grey. 0, or -1 for a null record, types 3 and 4 or a
// failed allocation (image then unchanged).
int ConvertToGrey(PageImage* image);

// Allocates into dest a 1-bit image of an 8-bit src: a bit is set where the pixel value is below the
// threshold's low byte. kImageBadType for a source that is not 8 bits per pixel.
int BinariseImage(PageImage* dest, const PageImage* src, int threshold);
// In place: type 0 stays; type 1 is binarised; types 2, 6, 7 are made grey and binarised. 0, or -1 for a
// null record, other types or a failed allocation (image then unchanged).
int ThresholdImage(PageImage* image, int threshold);
// Automatic threshold of an 8-bit image: the level that best separates dark and light pixels plus 20, at
// most 254. An image that is not 8 bits per pixel gives 20.
int ComputeThreshold(const PageImage* image);
