#include "recognition/classifiers/TextOcrEngine.h"

#include <algorithm>

#include "recognition/classifiers/BilevelImage.h"

void CTextOcrEngine::SetPageImage(const CImage* image, int32_t x0, int32_t y0) {
    m_pageImage = image;
    m_x0 = x0;
    m_y0 = y0;
}

void CTextOcrEngine::SetRunRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_runRect.Set(left, top, right, bottom);
}

int32_t CTextOcrEngine::CountInk(const CImage& image, const TPixelRect& box) {
    const int32_t left = std::max(box.left, 0);
    const int32_t top = std::max(box.top, 0);
    const int32_t right = std::min(box.right, image.GetWidth());
    const int32_t bottom = std::min(box.bottom, image.GetHeight());
    int32_t count = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            count += image.GetPixel(x, y);
    return count;
}

double CTextOcrEngine::Reread(const TPixelRect& box, tagOcrChar& result) {
    (void)box;
    (void)result;
    return 0;
}
