#pragma once

#include <cstdint>
#include <vector>

struct PageImage;

// The arithmetic of page thumbnails, apart from any window: the reduction factor that fits a page into an
// area, the grey-shaded thumbnail of a 1-bit page, and the area of a page that holds content.

struct SThumbnailSize {
    int32_t factor = 1; // page pixels per thumbnail pixel along each axis, at least 1
    int32_t width = 0;
    int32_t height = 0;
};

// Fits a page of imageWidth x imageHeight into an area of areaWidth x areaHeight by one whole reduction
// factor: the larger of the two integer quotients (1 when 0), grown until the reduced page fits. An empty
// area or page gives factor 1 and an empty thumbnail.
SThumbnailSize ComputeThumbnailSize(int32_t imageWidth, int32_t imageHeight, int32_t areaWidth,
                                    int32_t areaHeight);

// The grey thumbnail of a 1-bit image whose inkBit bits are ink: each thumbnail pixel counts the ink of its
// factor x factor block, and the counts are mapped so that the densest block is black and light blocks keep
// a visible grey. Rows top first, width bytes each (0 black, 255 white). A page without ink gives white.
// Empty for anything but a 1-bit image.
std::vector<uint8_t> MakeGreyThumbnail(const PageImage* image, const SThumbnailSize& size, int inkBit = 0);

// Inclusive rectangle in pixels.
struct SContentRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

// The area of a 1-bit page that holds content: the rows and 8-column groups whose share of set pixels is
// neither almost none nor almost all, narrowed twice at most, widened by a margin of 1/32 of the shorter
// side and divided by factor. Which bit value is ink does not matter. False (and an empty rectangle) for an
// image that is not 1-bit or where nothing was found.
bool FindContentRectInImage(const PageImage* image, int32_t factor, SContentRect* rect);
