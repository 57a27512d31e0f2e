/*
 * Resamples a picture window to the fixed grid by picking one source pixel per cell, without
 * averaging: at width 128 the scale is 2, so grid column 5 reads window column 10.
 */
#include "recognition/classifiers/GlyphGrid.h"

#include "recognition/classifiers/PictureInterface.h"
#include "recognition/classifiers/RoundTwoStep.h"

void CGlyphGrid::ScaleFrom(const CPictureInterface& window) {
    constexpr double kCellFraction = 1.0 / kSize;
    const double xScale = window.GetWidth() * kCellFraction;
    const double yScale = window.GetHeight() * kCellFraction;
    // Source rows are the same for every column, so they are rounded only once.
    std::array<int32_t, kSize> rows;
    for (int32_t gy = 0; gy < kSize; ++gy)
        rows[size_t(gy)] = RoundTwoStep(gy * yScale);
    for (int32_t gx = 0; gx < kSize; ++gx) {
        const int32_t sx = RoundTwoStep(gx * xScale);
        for (int32_t gy = 0; gy < kSize; ++gy)
            Set(gx, gy, window.GetPixel(sx, rows[size_t(gy)]) != 0 ? 1 : 0);
    }
}
