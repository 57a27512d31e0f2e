#pragma once

#include <cstdint>

struct PageImage;

// Cropping, inversion, fills and pixel statistics of page images. Rows and rectangles are counted from the
// top of the page (row 0 = top), columns from the left.

// Crops the rectangle into dest (allocated here). Types 0, 1, 2, 6 and 7; kImageBadType for other types
// or for a rectangle that does not lie inside src. dest keeps src's resolution and gets the standard palette
// of its type; its placement is src's moved by (-x, -y).
int CropImage(PageImage* dest, const PageImage* src, int32_t x, int32_t y, int32_t width, int32_t height);
// Clips the rectangle to src and crops it into a new record; null when it is still invalid or memory runs
// out.
PageImage* ExtractSubImage(const PageImage* src, int32_t x, int32_t y, int32_t width, int32_t height);

// Type 0: every byte of every row, padding included, is complemented; type 1: the first width bytes of
// every row. Other types: "Image type not handled" and kImageBadType, image unchanged.
int Invert(PageImage* image);
// Invert, always returning 0.
int InvertImage(PageImage* image);
// Replaces each of the first width bytes of every row of an 8-bit image by its entry in table.
void MapImageBytes(PageImage* image, const uint8_t (&table)[256]);

// Fraction of set pixels of a 1-bit image over the whole bytes of each row (a final partial byte is not
// counted); images narrower than 8 pixels count their width. 0 for anything but a 1-bit image.
double GetSetPixelFraction(const PageImage* image);
// 1 when every pixel of the image equals the top-left one (pixels of the image's width only), else 0.
int IsImageUniform(const PageImage* image);
// Sets (set != 0) or clears the pixels of a rectangle of a 1-bit image, clipped to the image; -1 for any
// other image.
int FillBilevelRect(PageImage* image, int32_t x, int32_t y, int32_t width, int32_t height, int set);
