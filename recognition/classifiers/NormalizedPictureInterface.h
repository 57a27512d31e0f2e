#pragma once

#include <cstdint>

#include "recognition/classifiers/GlyphGrid.h"
#include "recognition/classifiers/PictureInterface.h"

// The glyph window of the text recogniser. Attaching a glyph's box trims faint rows off its top and bottom
// and samples the glyph onto a 64 x 64 grid, centred on its centroid and scaled by its farthest ink pixel
// so that it keeps its proportions.
//
// In grid mode (the default) GetPixel, GetWidth and GetHeight read the grid: 64 by 64 cells, -1 outside.
// Out of grid mode they read the attached rectangle as CPictureInterface does; the feature extractor
// switches grid mode off only for the aspect feature.
//
// One window is made per owner and re-attached for every glyph; nothing is allocated per glyph.
class CNormalizedPictureInterface : public CPictureInterface {
public:
    int GetPixel(int32_t x, int32_t y) const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;

    // Attaches (CPictureInterface::Attach), trims faint rows (read the result back through GetTop and
    // GetBottom) and normalises by moments.
    void AttachAndNormalize(const CImage* image, const TPixelRect& box, int32_t x, int32_t y);
    // Normalises the current window by moments; answers true.
    bool Normalize();
    // Attaches and stretches the whole rectangle over the grid, without trimming.
    void AttachAndScale(const CImage* image, const TPixelRect& box, int32_t x, int32_t y);

    void SetGridMode(bool gridMode) { m_gridMode = gridMode; }
    bool IsGridMode() const { return m_gridMode; }

    // Of the last normalisation by moments, in window coordinates.
    TWindowPoint GetCentroid() const { return m_centroid; }
    TWindowPoint GetFarthestInk() const { return m_farthest; }
    // The window pixels one grid cell advances in the last normalisation by moments.
    double GetStep() const { return m_step; }

private:
    // Drops the rows at the top and at the bottom of the window that hold only a few set pixels.
    void TrimLightRows();
    // Samples the window onto the grid around its centroid, with a scale that fits the farthest ink pixel.
    void NormalizeByMoments();
    // A row is heavy when more than limit pixels of its columns left .. right are set; pixels outside the
    // image count as set, and every pixel does without an image.
    bool IsHeavyRow(int32_t y, int32_t limit) const;
    // The image pixel (x, y) for the grid sampling: 1 only when there is an image, the point lies inside the
    // window and the pixel is set.
    int SampleImage(int64_t x, int64_t y) const;

    TWindowPoint m_centroid;
    TWindowPoint m_farthest;
    CGlyphGrid m_grid;
    bool m_gridMode = true;
    double m_step = 0.0;
};
