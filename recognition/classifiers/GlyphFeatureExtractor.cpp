/*
 * Turns the glyph seen through a picture window into a feature vector of fixed order, in two
 * passes. SetPicture keeps a pointer to a window it does not own, Compute lets each measuring
 * group read that window, and FillVector copies the groups' results out, asking the window itself
 * only for its raw size. Compute has to run again for each new glyph: without it, the features
 * after the first would still describe the previous one.
 */
#include "recognition/classifiers/GlyphFeatureExtractor.h"

#include <algorithm>
#include <cmath>

#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/NormalizedPictureInterface.h"
#include "recognition/classifiers/RoundTwoStep.h"

namespace {

// On 64 lines, 64 / 4 gives the 16 projection bins and 64 / 8 the 8 profile bins that FillVector
// reads, so each pair has to change together.
constexpr int32_t kProjectionLinesPerBin = 4;
constexpr int32_t kProfileLinesPerBin = 8;
constexpr int32_t kProfileBins = 8;
constexpr int32_t kProjectionBins = 16;
// Feature 0 is ten times the raw window's height over its width, capped.
constexpr double kAspectScale = 10.0;
constexpr double kMaxAspect = 99.0;
constexpr double kPercent = 100.0;

} // namespace

void CGlyphFeatureExtractor::SetPicture(CNormalizedPictureInterface* window) {
    m_picture = window;
    m_gridSwitch = window;
}

// The pointer's static type picks the overload: a normalising window passed as a const or
// base-class pointer lands here, and FillVector then leaves its mode alone.
void CGlyphFeatureExtractor::SetPicture(const CPictureInterface* window) {
    m_picture = window;
    m_gridSwitch = nullptr;
}

const CPictureInterface& CGlyphFeatureExtractor::Picture() const {
    static const CPictureInterface noPicture;
    return m_picture ? *m_picture : noPicture;
}

const CEdgeProfile& CGlyphFeatureExtractor::GetProfile(EWindowEdge edge) const {
    switch (edge) {
    case EWindowEdge::Top:
        return m_topProfile;
    case EWindowEdge::Bottom:
        return m_bottomProfile;
    case EWindowEdge::Left:
        return m_leftProfile;
    case EWindowEdge::Right:
        return m_rightProfile;
    }
    return m_topProfile;
}

void CGlyphFeatureExtractor::Compute() {
    const CPictureInterface& window = Picture();
    m_columnProjection.Compute(window, ELineAxis::Columns, kProjectionLinesPerBin);
    m_rowProjection.Compute(window, ELineAxis::Rows, kProjectionLinesPerBin);
    m_topProfile.Compute(window, EWindowEdge::Top, kProfileLinesPerBin);
    m_bottomProfile.Compute(window, EWindowEdge::Bottom, kProfileLinesPerBin);
    m_leftProfile.Compute(window, EWindowEdge::Left, kProfileLinesPerBin);
    m_rightProfile.Compute(window, EWindowEdge::Right, kProfileLinesPerBin);
    m_directions.Compute(window);
    m_verticalCrossings.Compute(window, ELineAxis::Columns);
    m_horizontalCrossings.Compute(window, ELineAxis::Rows);
    m_density.Compute(window, kZoneCount);
}

void CGlyphFeatureExtractor::FillVector(int32_t count, CVector& features, int32_t& rawWidth,
                                        int32_t& rawHeight) {
    // count is the last index wanted, not a number of features: 10 writes the eleven features 0 to
    // 10. An empty vector makes last -1, so nothing is written.
    const int32_t last = std::min({count, kFeatureCount - 1, features.GetCount() - 1});
    int32_t index = 0;
    auto write = [&](double value) {
        if (index <= last)
            features.SetAt(index, value);
        ++index;
    };

    // Feature 0 is the only one taken from the raw window.
    if (m_gridSwitch)
        m_gridSwitch->SetGridMode(false);
    rawWidth = Picture().GetWidth();
    rawHeight = Picture().GetHeight();
    // Grid mode ends up on whatever it was before, because Compute measures in the mode it finds.
    if (m_gridSwitch)
        m_gridSwitch->SetGridMode(true);
    // A raw window 50 high and 30 wide gives 1.67, stored as 16; a width of 0 is divided by as 1.
    const double aspect = double(rawHeight) / double(std::max(rawWidth, 1));
    write(std::min(std::trunc(aspect * kAspectScale), kMaxAspect));

    for (int d = 0; d < CDirectionMap::kDirectionCount; ++d)
        write(RoundTwoStep(m_directions.GetLongestRun(ERunDirection(d))));
    // Four means per zone: zone column 1, row 2 starts at feature 5 + 16 + 8 = 29.
    for (int32_t zoneColumn = 0; zoneColumn < kZoneCount; ++zoneColumn)
        for (int32_t zoneRow = 0; zoneRow < kZoneCount; ++zoneRow)
            for (double mean : m_directions.GetZoneMeans(zoneColumn, zoneRow, kZoneCount))
                write(RoundTwoStep(mean));
    for (ELineAxis bandsOf : {ELineAxis::Rows, ELineAxis::Columns})
        for (int32_t band = 0; band < kZoneCount; ++band)
            for (double share : m_directions.GetBandShares(bandsOf, band, kZoneCount))
                write(RoundTwoStep(kPercent * share));
    for (int32_t cell = 0; cell < kZoneCount * kZoneCount; ++cell)
        write(RoundTwoStep(kPercent * m_density.GetCell(cell)));
    write(m_horizontalCrossings.GetTotal());
    write(m_verticalCrossings.GetTotal());
    for (EWindowEdge edge : {EWindowEdge::Top, EWindowEdge::Bottom, EWindowEdge::Left, EWindowEdge::Right})
        for (int32_t bin = 0; bin < kProfileBins; ++bin)
            write(GetProfile(edge).GetBin(bin));
    for (const CProjection* projection : {&m_columnProjection, &m_rowProjection})
        for (int32_t bin = 0; bin < kProjectionBins; ++bin)
            write(projection->GetBin(bin));
}
