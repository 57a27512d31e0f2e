#include "recognition/classifiers/NormalizedPictureInterface.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/RoundTwoStep.h"

namespace {

// Rows with at most this share of the window's width set (rounded, and never more than 3 pixels) are
// trimmed off the top and bottom of a glyph.
constexpr double kLightRowShare = 0.1;
constexpr int32_t kLightRowMaxLimit = 3;

// The grid cell on which the glyph's centroid lands.
constexpr int32_t kGridCentre = CGlyphGrid::kSize / 2;

} // namespace

int CNormalizedPictureInterface::GetPixel(int32_t x, int32_t y) const {
    return m_gridMode ? m_grid.Get(x, y) : CPictureInterface::GetPixel(x, y);
}

int32_t CNormalizedPictureInterface::GetWidth() const {
    return m_gridMode ? CGlyphGrid::kSize : CPictureInterface::GetWidth();
}

int32_t CNormalizedPictureInterface::GetHeight() const {
    return m_gridMode ? CGlyphGrid::kSize : CPictureInterface::GetHeight();
}

void CNormalizedPictureInterface::AttachAndNormalize(const CImage* image, const TPixelRect& box, int32_t x,
                                                     int32_t y) {
    Attach(image, box, x, y);
    TrimLightRows();
    NormalizeByMoments();
}

bool CNormalizedPictureInterface::Normalize() {
    NormalizeByMoments();
    return true;
}

void CNormalizedPictureInterface::AttachAndScale(const CImage* image, const TPixelRect& box, int32_t x,
                                                 int32_t y) {
    Attach(image, box, x, y);
    const bool gridMode = m_gridMode;
    m_gridMode = false;
    m_grid.ScaleFrom(*this);
    m_gridMode = gridMode;
}

bool CNormalizedPictureInterface::IsHeavyRow(int32_t y, int32_t limit) const {
    const CImage* image = GetImage();
    const bool rowInImage = image && y >= 0 && y < image->GetHeight();
    int32_t count = 0;
    for (int32_t x = GetLeft(); x <= GetRight(); ++x) {
        const bool set = !rowInImage || x < 0 || x >= image->GetWidth() || image->GetPixel(x, y) != 0;
        if (set && ++count > limit)
            return true;
    }
    return count > limit;
}

void CNormalizedPictureInterface::TrimLightRows() {
    const int32_t limit =
        std::min(RoundTwoStep(kLightRowShare * (GetRight() - GetLeft())), kLightRowMaxLimit);
    const int32_t top = GetTop();
    const int32_t rows = GetBottom() - top;

    // Light rows from the top; i stops on the first heavy row.
    int32_t i = 0;
    while (i < rows && !IsHeavyRow(top + i, limit))
        ++i;
    // Light rows from the bottom, counted from the old top; a window without heavy rows ends with its top
    // below its bottom and then reads nothing.
    int32_t bottom = GetBottom();
    for (int32_t n = rows; n >= 0 && !IsHeavyRow(top + n, limit); --n)
        --bottom;
    SetTop(top + i);
    SetBottom(bottom);
}

int CNormalizedPictureInterface::SampleImage(int64_t x, int64_t y) const {
    const CImage* image = GetImage();
    if (!image || x < GetLeft() || x > GetRight() || y < GetTop() || y > GetBottom())
        return 0;
    return image->GetPixel(int32_t(x), int32_t(y));
}

void CNormalizedPictureInterface::NormalizeByMoments() {
    const bool gridMode = m_gridMode;
    m_gridMode = false;
    const int32_t w = GetWidth();
    const int32_t h = GetHeight();

    // Mass and first moments over the window without its extra column and row.
    int64_t mass = 0;
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            const int ink = std::max(GetPixel(x, y), 0);
            mass += ink;
            sumX += int64_t(x) * ink;
            sumY += int64_t(y) * ink;
        }
    const double area = double(w) * double(h);
    const double density = double(mass) / area;
    m_centroid = {};
    if (density != 0.0)
        m_centroid = {RoundTwoStep(double(sumX) / area / density),
                      RoundTwoStep(double(sumY) / area / density)};

    // The farthest ink pixel; the first one found wins a tie. Without ink it is the centroid itself.
    m_farthest = m_centroid;
    int64_t farthestSquared = 0;
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            if (GetPixel(x, y) != 1)
                continue;
            const int64_t dx = int64_t(m_centroid.x) - x;
            const int64_t dy = int64_t(m_centroid.y) - y;
            const int64_t squared = dx * dx + dy * dy;
            if (squared > farthestSquared) {
                farthestSquared = squared;
                m_farthest = {x, y};
            }
        }
    const double dist = std::sqrt(double(farthestSquared));

    // The circle of radius trunc(dist) + 1 about the centroid spans the grid's 64 cells.
    m_step = (2.0 * std::trunc(dist) + 2.0) / CGlyphGrid::kSize;
    std::array<int64_t, CGlyphGrid::kSize> rows;
    for (int32_t gy = 0; gy < CGlyphGrid::kSize; ++gy)
        rows[size_t(gy)] = int64_t(RoundTwoStep(m_step * (gy - kGridCentre))) + m_centroid.y + GetTop();
    for (int32_t gx = 0; gx < CGlyphGrid::kSize; ++gx) {
        const int64_t px = int64_t(RoundTwoStep((gx - kGridCentre) * m_step)) + m_centroid.x + GetLeft();
        for (int32_t gy = 0; gy < CGlyphGrid::kSize; ++gy)
            m_grid.Set(gx, gy, SampleImage(px, rows[size_t(gy)]));
    }
    m_gridMode = gridMode;
}
