#pragma once

#include <cstdint>
#include <memory>

struct PageImage;
struct TBox;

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

// Sides of a cut above this are refused, so that a wild box never asks for an image larger than memory.
constexpr int64_t kMaxCutSide = 65535;

// The box's columns x .. x + width - 1 and rows y .. y + height - 1 of image, all channels, in a new image.
// Positions outside the image take the value 0. Null when the box has no area or a side over kMaxCutSide.
CImgHolder CropImage(const Image& image, const TBox& box);

// A one-channel image scaled to width x height. With keepAspect the image keeps its proportions and fills
// the target in one direction: new size W x round(h * W / w) when it is at least as wide as the target,
// round(w * H / h) x H otherwise, a side of 0 becoming 1. A wider result comes from the linear resize, a
// narrower or equal one from box averages over the source. Throws std::runtime_error for more than one
// channel. An empty image scales to an empty image.
CImgHolder ScaleImage(const Image& image, int width, int height, bool keepAspect);

// The image scaled with its aspect kept into width x height and centred on a white canvas of that size.
CImgHolder FitToCanvas(const Image& image, int width, int height);

} // namespace sagacor
