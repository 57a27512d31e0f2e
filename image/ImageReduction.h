#pragma once

#include <cstdint>

struct PageImage;

// Reduction of a 1-bit page to a smaller grey or 1-bit image, for display. Each output pixel is the share of
// clear (paper-coloured) pixels of its box: 255 with no set bit, 0 with all bits set.

// Reduces a 1-bit src to an 8-bit grey image of width x height (allocated into dest); halving both sides
// goes through HalveToGrey. -4 for a source that is not 1-bit or a size below 1.
int ReduceToGrey(PageImage* dest, const PageImage* src, int32_t width, int32_t height);
// Halves a 1-bit src into a grey image of (width / 2) x (height / 2) through a table of 2 x 2 boxes: 255,
// 191, 127, 63 or 0 for 0 to 4 set pixels. -4 for a source that is not 1-bit or smaller than 2 x 2.
int HalveToGrey(PageImage* dest, const PageImage* src);
// ReduceToGrey, then BinariseImage with the threshold: a new 1-bit record, or null.
PageImage* ReduceBilevelImage(const PageImage* src, int32_t width, int32_t height, int threshold);
