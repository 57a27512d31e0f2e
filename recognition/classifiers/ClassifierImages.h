#pragma once

#include <memory>

struct PageImage;

namespace sagacor {

class Image;

// Frees an image through its complete type, so holders can live in code that only sees the declaration.
struct ImageDeleter {
    void operator()(Image* image) const;
};

// Owns one image; releasing it deletes the image and its pixels.
using CImgHolder = std::unique_ptr<Image, ImageDeleter>;

// A new grey image with the size and the grey values of an 8-bit page image, rows top first. Null for an
// empty page or one that does not hold one byte per pixel: other layouts cannot be copied byte for byte.
CImgHolder ImageToCImg(const PageImage& page);

// True when more pixels of the first channel are dark (below 128) than light; false on a tie and for an
// empty image. The page driver inverts such a page so that the nets always see dark ink on light paper.
bool IsMostlyDark(const Image& image);

// The page image the classifiers read: the grey page as a grey image, every pixel inverted when the page is
// mostly dark, so that they always see a mostly bright page. Null when the page cannot be copied.
std::shared_ptr<Image> MakeGreyPageImage(const PageImage& page);

} // namespace sagacor
