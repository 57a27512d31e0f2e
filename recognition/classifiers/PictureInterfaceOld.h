#pragma once

#include <cstdint>

#include "recognition/classifiers/PictureInterface.h"

// The older picture window of the linear glyph classifiers. It differs from CPictureInterface only in its
// reading rule: a point is read when it lies at 0 .. right by 0 .. bottom of the image, that is when
// 0 <= left + x <= right and 0 <= top + y <= bottom.
class CPictureInterfaceOld : public CPictureInterface {
public:
    int GetPixel(int32_t x, int32_t y) const override;
};
