// The skew of a page whose staff lines were lost to their slope. The long-line search sees a line only where
// one row holds more than two sixths of an inch of it inside the page-middle windows, so a thin line sloped
// by about a degree or more is never found, or found cut short. Such a page gets its page skew from the skew
// estimate of its staff lines instead of from its staves; the driver's skew retry then turns the page by it
// and runs the staff-line stage once more on a level page.
#include <cmath>
#include <cstdlib>

#include "image/SkewEstimate.h"
#include "recognition/engine/PageRecognizer.h"

bool CPageRecognizer::StavesLostToSlope() const {
    const TStaveTable* table = m_staveTable.get();
    if (table == nullptr || table->pageSkew != 0)
        return false;
    if (table->staveCount == 0)
        return true;
    const int64_t width = m_pageBitmap.width;
    for (int t = 0; t < table->staveCount && t < TStaveTable::kCapacity; ++t) {
        const TStave& stave = table->staves[size_t(t)];
        const int64_t length = int64_t(stave.rightEnd) - stave.leftEnd;
        const int64_t rise = int64_t(stave.LastSection().y[0]) - stave.FirstSection().y[0];
        // The stave's slope carried across the whole page rises by more than a level stave may.
        if (length > 0 && std::abs(rise) * width > kFlatRise * length)
            return true;
    }
    return false;
}

int CPageRecognizer::EstimateSkewFigure(const uint8_t* pixelRows) const {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    const int width = m_pageBitmap.width;
    const double degrees = EstimateSkewAndSpacing(pixelRows, width, m_pageBitmap.height,
                                                  m_pageBitmap.bytesPerRow, 0, nullptr, m_resolution);
    const double slope = std::tan(degrees * kRadiansPerDegree);
    if (!(std::fabs(slope) * width > kFlatRise))
        return 0;
    // Rows count downwards: lines rising to the right (a positive angle) fall in rows, and the figure is the
    // run per pixel of rise with that sign, as the staves' own page skew gives it.
    return int(std::lround(-1.0 / slope));
}
