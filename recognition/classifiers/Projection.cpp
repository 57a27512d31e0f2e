/*
 * Adds up window pixels line by line into bins and answers any index outside the bins with 0.
 */
#include "recognition/classifiers/Projection.h"

void CProjection::Compute(const CPictureInterface& window, ELineAxis axis, int32_t linesPerBin) {
    const bool columns = axis == ELineAxis::Columns;
    const int32_t lines = columns ? window.GetWidth() : window.GetHeight();
    const int32_t length = columns ? window.GetHeight() : window.GetWidth();
    // Ten lines at 3 per bin give 3 bins; a linesPerBin of 0 or less gives none.
    const int32_t binCount = linesPerBin > 0 ? lines / linesPerBin : 0;
    m_bins.resize(size_t(binCount));
    for (int32_t bin = 0; bin < binCount; ++bin) {
        int sum = 0;
        for (int32_t line = bin * linesPerBin; line < (bin + 1) * linesPerBin; ++line)
            for (int32_t i = 0; i < length; ++i)
                sum += columns ? window.GetPixel(line, i) : window.GetPixel(i, line);
        // Integer division drops the fraction: a sum of 14 over 3 lines gives 4.
        m_bins[size_t(bin)] = sum / linesPerBin;
    }
}

int CProjection::GetBin(int32_t i) const {
    return i >= 0 && i < GetBinCount() ? m_bins[size_t(i)] : 0;
}
