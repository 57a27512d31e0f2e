/*
 * Keeps a 64 x 64 copy of the attached window and answers pixel and size queries from it or from
 * the window, as the grid mode says.
 */
#include "recognition/classifiers/NormalizedPictureInterfaceOld.h"

#include "recognition/classifiers/BilevelImage.h"

int CNormalizedPictureInterfaceOld::GetPixel(int32_t x, int32_t y) const {
    return m_gridMode ? m_grid.Get(x, y) : CPictureInterfaceOld::GetPixel(x, y);
}

int32_t CNormalizedPictureInterfaceOld::GetWidth() const {
    return m_gridMode ? CGlyphGrid::kSize : CPictureInterfaceOld::GetWidth();
}

int32_t CNormalizedPictureInterfaceOld::GetHeight() const {
    return m_gridMode ? CGlyphGrid::kSize : CPictureInterfaceOld::GetHeight();
}

void CNormalizedPictureInterfaceOld::Attach(const CImage* image) {
    const int32_t width = image ? image->GetWidth() : 0;
    const int32_t height = image ? image->GetHeight() : 0;
    // Right and bottom are inclusive here, hence the - 1; a null image gives a 0 x 0 window ending
    // at -1.
    SetWindow(image, width, height, 0, 0, width - 1, height - 1);
    ScaleToGrid();
}

bool CNormalizedPictureInterfaceOld::Normalize() {
    ScaleToGrid();
    return true;
}

void CNormalizedPictureInterfaceOld::ScaleToGrid() {
    const bool gridMode = m_gridMode;
    // ScaleFrom reads this same object, so grid mode must be off or it would sample the grid it is
    // filling.
    m_gridMode = false;
    m_grid.ScaleFrom(*this);
    m_gridMode = gridMode;
}
