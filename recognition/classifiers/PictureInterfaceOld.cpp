/*
 * Offsets the point by the window's corner in 64 bits, so with left = 10 a point at x = -3 still
 * reads image column 7.
 */
#include "recognition/classifiers/PictureInterfaceOld.h"

#include "recognition/classifiers/BilevelImage.h"

int CPictureInterfaceOld::GetPixel(int32_t x, int32_t y) const {
    const CImage* image = GetImage();
    const int64_t imageX = int64_t(GetLeft()) + x;
    const int64_t imageY = int64_t(GetTop()) + y;
    if (!image || imageX < 0 || imageX > GetRight() || imageY < 0 || imageY > GetBottom())
        return -1;
    return image->GetPixel(int32_t(imageX), int32_t(imageY));
}
