#pragma once

#include <cstdint>

#include "recognition/classifiers/GlyphGrid.h"
#include "recognition/classifiers/PictureInterfaceOld.h"

// The window of the linear glyph classifiers: it stretches a whole image over a 64 x 64 grid, without
// trimming or centring. In grid mode (the default) GetPixel, GetWidth and GetHeight read the grid; out of
// it they read the image with the reading rule of CPictureInterfaceOld.
//
// The feature extractor leaves this window in grid mode throughout, so its aspect feature is always that of
// the grid.
class CNormalizedPictureInterfaceOld : public CPictureInterfaceOld {
public:
    int GetPixel(int32_t x, int32_t y) const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;

    // Makes the whole image (null for none) the window and stretches it over the grid.
    void Attach(const CImage* image);
    // Stretches the current window over the grid; answers true.
    bool Normalize();

    void SetGridMode(bool gridMode) { m_gridMode = gridMode; }
    bool IsGridMode() const { return m_gridMode; }

private:
    void ScaleToGrid();

    CGlyphGrid m_grid;
    bool m_gridMode = true;
};
