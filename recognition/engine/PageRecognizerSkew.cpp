// The skew of a page whose staff lines were lost to their slope. The long-line search sees a line only where
// one row holds more than two sixths of an inch of it inside the page-middle windows, so a thin line sloped
// by about a degree or more is never found, or found cut short. Such a page gets its page skew from the skew
// estimate of its staff lines instead of from its staves; the driver's skew retry then turns the page by it
// and runs the staff-line stage once more on a level page. Staff lines too thin and broken for that estimate
// (dotted by a worn scan) still line up along the page skew as a whole: the slope along which the rows of ink
// are sharpest gives it then.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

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

double CPageRecognizer::EstimateSlopeFromRuns() const {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    constexpr int kSteps = 100;           // slopes of up to 5 degrees either way
    constexpr double kStepDegrees = 0.05; // in steps of a twentieth of a degree
    constexpr int kPieceLength = 32;      // longer runs count as pieces of this length at their own x
    const int width = m_pageBitmap.width, height = m_pageBitmap.height;
    struct TPiece {
        int x;
        int y;
        int length;
    };
    std::vector<TPiece> pieces;
    for (int y = 0; y < height; ++y) {
        const int16_t* record = m_rle.GetRowRecord(y);
        if (record == nullptr)
            continue;
        const int16_t* pairs = record + RunRecord::FirstPair;
        const int count = (RecordLength(record) - RunRecord::HeaderWords) / 2;
        for (int i = 0; i < count; ++i) {
            for (int x = pairs[2 * i]; x < pairs[2 * i + 1]; x += kPieceLength) {
                const int length = std::min<int>(kPieceLength, pairs[2 * i + 1] - x);
                pieces.push_back(TPiece{x + length / 2, y, length});
            }
        }
    }
    if (pieces.empty())
        return 0;
    // Each piece lands in the row where its line, at the tried slope, meets the page's left edge; the slope
    // whose rows hold their ink most unevenly (the largest sum of squares) lays the lines onto single rows.
    const int margin = int(std::ceil(width * std::tan(kSteps * kStepDegrees * kRadiansPerDegree))) + 1;
    std::vector<int64_t> rows(size_t(height) + 2 * size_t(margin), 0);
    double bestSlope = 0;
    int64_t bestSharpness = -1;
    // From level outwards, so that of equally sharp slopes the flatter one wins.
    for (int n = 0; n <= 2 * kSteps; ++n) {
        const int step = n % 2 == 0 ? n / 2 : -(n + 1) / 2;
        const double slope = std::tan(step * kStepDegrees * kRadiansPerDegree);
        std::fill(rows.begin(), rows.end(), 0);
        for (const TPiece& piece : pieces)
            rows[size_t(piece.y - int(std::lround(slope * piece.x)) + margin)] += piece.length;
        int64_t sharpness = 0;
        for (const int64_t ink : rows)
            sharpness += ink * ink;
        if (sharpness > bestSharpness) {
            bestSharpness = sharpness;
            bestSlope = slope;
        }
    }
    return bestSlope;
}

int CPageRecognizer::EstimateSkewFigure(const uint8_t* pixelRows) const {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    const int width = m_pageBitmap.width;
    const double degrees = EstimateSkewAndSpacing(pixelRows, width, m_pageBitmap.height,
                                                  m_pageBitmap.bytesPerRow, 0, nullptr, m_resolution);
    // Rows count downwards: lines rising to the right (a positive angle) fall in rows.
    double fall = -std::tan(degrees * kRadiansPerDegree);
    if (!(std::fabs(fall) * width > kFlatRise))
        fall = EstimateSlopeFromRuns();
    if (!(std::fabs(fall) * width > kFlatRise))
        return 0;
    // The figure is the run per pixel of fall, with its sign, as the staves' own page skew gives it.
    return int(std::lround(1.0 / fall));
}
