#include "recognition/classifiers/Glyph.h"

#include <algorithm>
#include <utility>

#include "recognition/classifiers/BilevelImage.h"

namespace {

// Clears in target every pixel that is clear (glyph ink) in source, with source's top-left pixel at (x, y).
// Background pixels of source leave target as it is, so where two glyph boxes overlap both glyphs keep
// their ink.
void AddInk(CImage& target, int x, int y, const CImage& source) {
    for (int j = 0; j < source.GetHeight(); ++j)
        for (int i = 0; i < source.GetWidth(); ++i)
            if (source.GetPixel(i, j) == 0)
                target.SetPixel(x + i, y + j, 0);
}

} // namespace

void CGlyph::SetImage(std::shared_ptr<CImage> newImage) {
    image = std::move(newImage);
    width = image ? image->GetWidth() : 0;
    height = image ? image->GetHeight() : 0;
    pixelCount = -1;
}

void CGlyph::Unite(const CGlyph& other) {
    const int unitedLeft = std::min(left, other.left);
    const int unitedTop = std::min(top, other.top);
    const int unitedRight = std::max(Right(), other.Right());
    const int unitedBottom = std::max(Bottom(), other.Bottom());
    auto united = std::make_shared<CImage>(unitedRight - unitedLeft + 1, unitedBottom - unitedTop + 1);
    united->Fill(255);
    if (image)
        AddInk(*united, left - unitedLeft, top - unitedTop, *image);
    if (other.image)
        AddInk(*united, other.left - unitedLeft, other.top - unitedTop, *other.image);

    const int count = pixelCount + other.pixelCount;
    SetImage(std::move(united));
    left = unitedLeft;
    top = unitedTop;
    width = unitedRight - unitedLeft + 1;
    height = unitedBottom - unitedTop + 1;
    pixelCount = count;
    dotLike = -1;
}
