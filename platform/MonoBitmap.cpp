/*
 * Stores a one-bit image in rows of whole bytes, the leftmost pixel in the highest bit and a set
 * bit meaning ink. The pixel methods and Stretched rely on this layout. Padding bits at the end of
 * a row must stay 0, because CountInk counts whole bytes.
 */
#include "platform/MonoBitmap.h"

#include <algorithm>
#include <bit>

CMonoBitmap::CMonoBitmap(int32_t width, int32_t height) {
    // The product is formed in 64 bits so that large sizes cannot overflow before the comparison.
    // A refused size returns before any member is assigned here.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
        return;
    m_width = width;
    m_height = height;
    // Rounds up to whole bytes: a width of 10 takes 2 bytes, 6 bits of them padding.
    m_bytesPerRow = (width + 7) / 8;
    m_bits.assign(size_t(m_bytesPerRow) * size_t(height), 0);
}

bool CMonoBitmap::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    // For x = 10 this reads byte 1 with mask 0x20, the third bit from the left.
    return (GetRow(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}

void CMonoBitmap::SetPixel(int32_t x, int32_t y, bool ink) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    uint8_t& byte = GetRow(y)[x >> 3];
    const uint8_t mask = uint8_t(0x80 >> (x & 7));
    byte = ink ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

void CMonoBitmap::Invert() {
    for (uint8_t& byte : m_bits)
        byte = uint8_t(~byte);
    // The padding bits of each row stay clear, so CountInk counts pixels only.
    const int tail = m_width & 7;
    if (tail == 0)
        return;
    // For a width of 10, tail is 2 and the mask is 0xC0, which keeps the two leftmost bits of the
    // last byte.
    const uint8_t keep = uint8_t(0xFF << (8 - tail));
    for (int32_t y = 0; y < m_height; ++y)
        GetRow(y)[m_bytesPerRow - 1] &= keep;
}

int64_t CMonoBitmap::CountInk() const {
    int64_t count = 0;
    for (uint8_t byte : m_bits)
        count += std::popcount(byte);
    return count;
}

// Right and bottom are exclusive, hence the - 1. The loops are clipped to the bitmap, and SetPixel
// drops a side that lies outside it, so a partly visible rectangle shows only its visible sides.
void CMonoBitmap::FrameRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (right <= left || bottom <= top)
        return;
    const int32_t x0 = std::max(left, 0);
    const int32_t x1 = std::min(right, m_width);
    for (int32_t x = x0; x < x1; ++x) {
        SetPixel(x, top, true);
        SetPixel(x, bottom - 1, true);
    }
    const int32_t y0 = std::max(top, 0);
    const int32_t y1 = std::min(bottom, m_height);
    for (int32_t y = y0; y < y1; ++y) {
        SetPixel(left, y, true);
        SetPixel(right - 1, y, true);
    }
}

CMonoBitmap CMonoBitmap::Stretched(int32_t width, int32_t height) const {
    CMonoBitmap result(width, height);
    if (IsEmpty() || result.IsEmpty())
        return result;
    // The source column of every target column, computed once.
    std::vector<int32_t> columns(static_cast<size_t>(width));
    // Multiplying before dividing keeps the fraction, and x < width keeps the result below
    // m_width. From 4 to 8 columns, x = 5 reads column 2; from 8 to 4, columns 0, 2, 4 and 6 are
    // read and the others skipped.
    for (int32_t x = 0; x < width; ++x)
        columns[size_t(x)] = int32_t(int64_t(x) * m_width / width);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = GetRow(int32_t(int64_t(y) * m_height / height));
        uint8_t* target = result.GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = columns[size_t(x)];
            // The target starts all clear, so only ink has to be written and its padding stays 0.
            if (source[sx >> 3] & (0x80 >> (sx & 7)))
                target[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return result;
}
