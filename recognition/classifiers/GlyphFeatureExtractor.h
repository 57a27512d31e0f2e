#pragma once

#include <cstdint>

#include "recognition/classifiers/CrossingCount.h"
#include "recognition/classifiers/DensityGrid.h"
#include "recognition/classifiers/DirectionMap.h"
#include "recognition/classifiers/EdgeProfile.h"
#include "recognition/classifiers/Projection.h"

class CNormalizedPictureInterface;
class CPictureInterface;
class CVector;

// Measures a glyph window and writes the 183 features every trained glyph classifier reads: the character
// classifier tree, its class ranges and the linear glyph classifiers. The order and scaling of the features
// are a contract with the trained tables; change nothing here without retraining them.
//
//   0        aspect of the raw window: trunc(10 height / width), at most 99
//   1-4      longest vertical, horizontal, diagonal and anti-diagonal ink run
//   5-68     mean run length in those four directions per zone of a 4 x 4 division, zone columns outer
//   69-84    shares (percent) of the four direction codes per band of 16 rows, top first
//   85-100   the same per band of 16 columns, left first
//   101-116  ink density (percent) of the 4 x 4 cells, top row of cells first
//   117      ink runs over all rows;  118  ink runs over all columns
//   119-150  blank depth from the top, bottom, left and right edge, in 8 bins of 8 lines each
//   151-182  column and row projections, in 16 bins of 4 lines each
//
// Everything but feature 0 is measured on the window's 64 x 64 grid. One extractor serves one window for many
// glyphs; its groups keep their arrays while the window size stays the same, so a glyph allocates nothing.
class CGlyphFeatureExtractor {
public:
    static constexpr int32_t kFeatureCount = 183;
    static constexpr int32_t kZoneCount = 4;

    // The text recogniser's window: feature 0 is measured on its raw rectangle, switching its grid mode off
    // for that one feature.
    void SetPicture(CNormalizedPictureInterface* window);
    // Any other window is read only as it stands; a CNormalizedPictureInterfaceOld stays in grid mode, so
    // its feature 0 is that of the grid, 10.
    void SetPicture(const CPictureInterface* window);

    // Measures every feature group on the window (in grid mode for a normalising window).
    void Compute();
    // Writes the features 0 .. min(count, 182) into features (never beyond its size) and gives the raw
    // window's width and height. Compute must have run on the same glyph; only feature 0 reads pixels.
    void FillVector(int32_t count, CVector& features, int32_t& rawWidth, int32_t& rawHeight);

    const CProjection& GetColumnProjection() const { return m_columnProjection; }
    const CProjection& GetRowProjection() const { return m_rowProjection; }
    const CEdgeProfile& GetProfile(EWindowEdge edge) const;
    const CDirectionMap& GetDirectionMap() const { return m_directions; }
    const CCrossingCount& GetVerticalCrossings() const { return m_verticalCrossings; }
    const CCrossingCount& GetHorizontalCrossings() const { return m_horizontalCrossings; }
    const CDensityGrid& GetDensityGrid() const { return m_density; }

private:
    // The window read; a window with nothing attached when none was given.
    const CPictureInterface& Picture() const;

    const CPictureInterface* m_picture = nullptr;
    // The same window when its grid mode can be switched off for feature 0.
    CNormalizedPictureInterface* m_gridSwitch = nullptr;
    CProjection m_columnProjection;
    CProjection m_rowProjection;
    CEdgeProfile m_topProfile;
    CEdgeProfile m_bottomProfile;
    CEdgeProfile m_leftProfile;
    CEdgeProfile m_rightProfile;
    CDirectionMap m_directions;
    CCrossingCount m_verticalCrossings;
    CCrossingCount m_horizontalCrossings;
    CDensityGrid m_density;
};
