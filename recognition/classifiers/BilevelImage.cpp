/*
 * Gives bounds-checked pixel access to a page record it owns. Attach caches the record's size and
 * the coordinate checks rely on that copy, so an empty image, being 0 x 0, rejects every
 * coordinate. GetPixel and SetPixel check x themselves and leave y to GetRow; Paste goes through
 * both.
 */
#include "recognition/classifiers/BilevelImage.h"

#include <algorithm>

#include "image/ImagePixels.h"
#include "image/PageImage.h"

namespace {

// Byte and mask of pixel x in its row: bit 7 of a byte is its leftmost pixel.
constexpr int32_t ByteOf(int32_t x) {
    return x >> 3;
}
constexpr uint8_t MaskOf(int32_t x) {
    // Pixel 10 is in byte 1 (10 >> 3) under mask 0x20 (0x80 >> 2).
    return uint8_t(0x80 >> (x & 7));
}

} // namespace

CImage::CImage(const PageImage* source) {
    int32_t width = 0;
    int32_t height = 0;
    if (!source || GetImageSize(source, &width, &height) <= 0)
        return;
    Attach(ExtractSubImage(source, 0, 0, width, height));
}

CImage::CImage(int32_t width, int32_t height) {
    // The allocator takes the height first, the reverse of this constructor's order.
    if (width > 0 && height > 0)
        Attach(NewBilevelImage(height, width));
}

CImage::~CImage() {
    FreeImage(m_image);
}

void CImage::Attach(PageImage* image) {
    m_image = image;
    m_width = 0;
    m_height = 0;
    if (image)
        GetImageSize(image, &m_width, &m_height);
}

PageImage* CImage::Detach() {
    PageImage* image = m_image;
    m_image = nullptr;
    m_width = 0;
    m_height = 0;
    return image;
}

int CImage::Fill(int value) {
    if (GetImageType(m_image) != kImageBilevel)
        return -1;
    FillBilevelRect(m_image, 0, 0, m_width, m_height, value != 0);
    return 0;
}

uint8_t* CImage::GetRow(int32_t y) const {
    if (!m_image || y < 0 || y >= m_height)
        return nullptr;
    return GetImageRow(m_image, y);
}

int32_t CImage::GetRowStep() const {
    // Negative because rows are stored bottom-up: the row below lies at a lower address.
    return m_image ? -m_image->bytesPerRow : 0;
}

int CImage::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || x >= m_width)
        return 0;
    const uint8_t* row = GetRow(y);
    return row && (row[ByteOf(x)] & MaskOf(x)) ? 1 : 0;
}

void CImage::SetPixel(int32_t x, int32_t y, int value) {
    if (x < 0 || x >= m_width)
        return;
    uint8_t* row = GetRow(y);
    if (!row)
        return;
    if (value)
        row[ByteOf(x)] |= MaskOf(x);
    else
        row[ByteOf(x)] &= uint8_t(~MaskOf(x));
}

void CImage::Paste(int32_t x, int32_t y, const CImage& source) {
    // 64-bit bounds: an offset far outside the image must not wrap around.
    const int64_t firstI = std::max<int64_t>(0, -int64_t(x));
    const int64_t firstJ = std::max<int64_t>(0, -int64_t(y));
    // With a width of 10, x = 7 and a source 5 wide, endI is min(5, 3) = 3, so source columns 0 to
    // 2 land on 7 to 9. Without overlap the loops do not run.
    const int64_t endI = std::min<int64_t>(source.m_width, int64_t(m_width) - x);
    const int64_t endJ = std::min<int64_t>(source.m_height, int64_t(m_height) - y);
    for (int64_t j = firstJ; j < endJ; ++j)
        for (int64_t i = firstI; i < endI; ++i)
            SetPixel(int32_t(x + i), int32_t(y + j), source.GetPixel(int32_t(i), int32_t(j)));
}
