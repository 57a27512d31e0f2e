/*
 * Measures the shape of the black pixels in a box by moments up to the third order. Compute must
 * run first: it sums scaled pixel positions, averages them and shifts them to the centroid. The
 * feature methods then only combine those central moments, in ways that turning the axes about the
 * centroid leaves unchanged.
 */
#include "recognition/symbols/BoxMoments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "recognition/engine/RleImage.h"

void CBoxMoments::Compute(int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_rleImage->GetWidth());
    bottom = std::min(bottom, m_rleImage->GetHeight());
    *this = CBoxMoments(*m_rleImage);
    // The box is stored after the object has been rebuilt, as the rebuild would overwrite it.
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    const int w = right - left;
    const int h = bottom - top;
    if (w <= 0 || h <= 0)
        return;
    // Positions are divided by the half diagonal, which makes them independent of the box size: 30
    // by 40 gives 25, so u runs from -0.6 to 0.56.
    m_halfDiagonal = std::sqrt(double(w) * w + double(h) * h) / 2.0;

    // Raw sums over every black pixel, read run by run from the column records.
    double s10 = 0, s01 = 0, s11 = 0, s20 = 0, s02 = 0, s03 = 0, s30 = 0, s12 = 0, s21 = 0;
    int64_t count = 0;
    const double b = m_halfDiagonal;
    for (int x = left; x < right; ++x) {
        const int16_t* record = m_rleImage->GetColumnRecord(x);
        if (record == nullptr)
            continue;
        const int pairs = (RecordLength(record) - RunRecord::HeaderWords) / 2;
        const int16_t* pair = record + RunRecord::FirstPair;
        const double u = double(x - left - w / 2) / b;
        for (int i = 0; i < pairs; ++i) {
            // Runs are cut to the box; one wholly outside gives from >= to and adds nothing.
            const int from = std::max(int(pair[2 * i]), top);
            const int to = std::min(int(pair[2 * i + 1]), bottom);
            for (int y = from; y < to; ++y) {
                const double v = double(y - top - h / 2) / b;
                ++count;
                s10 += u;
                s01 += v;
                s11 += u * v;
                s20 += u * u;
                s02 += v * v;
                s30 += u * u * u;
                s03 += v * v * v;
                s21 += u * u * v;
                s12 += u * v * v;
            }
        }
    }
    // The count is set before the early return, so a box one pixel wide still reports its ink
    // though its moments are not computed.
    m_blackCount = int32_t(std::min<int64_t>(count, INT32_MAX));
    if (count == 0 || w <= 1 || h <= 1)
        return;
    const double n = double(count);
    const double m10 = s10 / n, m01 = s01 / n;
    m_m11 = s11 / n;
    m_m20 = s20 / n;
    m_m02 = s02 / n;
    m_m30 = s30 / n;
    m_m03 = s03 / n;
    m_m21 = s21 / n;
    m_m12 = s12 / n;
    const double meanX = m10 / m_m00;
    const double meanY = m01 / m_m00;
    m_centroidX = meanX;
    m_centroidY = meanY;
    // The shift to the centroid is done by algebra on the raw moments, which saves a second pass
    // over the pixels.
    m_mu20 = m_m20 - meanX * meanX * m_m00;
    m_mu02 = m_m02 - meanY * meanY * m_m00;
    m_mu11 = m_m11 - meanX * meanY * m_m00;
    m_mu30 = m_m30 - 3 * meanX * m_m20 + 2 * m_m00 * meanX * meanX * meanX;
    m_mu03 = m_m03 - 3 * meanY * m_m02 + 2 * m_m00 * meanY * meanY * meanY;
    m_mu21 = m_m21 - meanY * m_m20 - 2 * meanX * m_m11 + 2 * m_m00 * meanX * meanX * meanY;
    m_mu12 = m_m12 - meanX * m_m02 - 2 * meanY * m_m11 + 2 * m_m00 * meanX * meanY * meanY;
}

double CBoxMoments::Feature1() const {
    return m_mu20 + m_mu02;
}

double CBoxMoments::Feature2() const {
    const double d = m_mu20 - m_mu02;
    return std::sqrt(d * d + 4 * m_mu11 * m_mu11);
}

double CBoxMoments::Feature3() const {
    const double a = m_mu30 - 3 * m_mu12;
    const double c = 3 * m_mu21 - m_mu03;
    return std::sqrt(a * a + c * c);
}

double CBoxMoments::Feature4() const {
    const double a = m_mu30 + m_mu12;
    const double c = m_mu21 + m_mu03;
    return std::sqrt(a * a + c * c);
}

double CBoxMoments::Feature5() const {
    const double p = m_mu30 + m_mu12;
    const double q = m_mu21 + m_mu03;
    const double value =
        (m_mu30 - 3 * m_mu12) * p * (p * p - 3 * q * q) + (3 * m_mu21 - m_mu03) * q * (3 * p * p - q * q);
    // The sum can be negative, and a square root of that would be NaN; the absolute value prevents
    // it at the cost of the sign. Feature6 does the same.
    return std::sqrt(std::fabs(value));
}

double CBoxMoments::Feature6() const {
    const double p = m_mu30 + m_mu12;
    const double q = m_mu21 + m_mu03;
    const double value = (p * p - q * q) * (m_mu20 - m_mu02) + 4 * m_mu11 * p * q;
    return std::sqrt(std::fabs(value));
}
