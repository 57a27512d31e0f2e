/*
 * Walks a 1-bit image with a cursor that caches its row, byte and bit mask. Each move updates
 * these and ends in LocateByte, so Read and Write need only test the byte pointer for null. The
 * row pointer and row step come from the record attached at the time, so that record must stay
 * attached while the cursor is used.
 */
#include "recognition/classifiers/BilevelImageIterator.h"

#include "recognition/classifiers/BilevelImage.h"

namespace {

// Grey values of a bit, and the first written value that clears one.
constexpr uint8_t kSetBitValue = 0;
constexpr uint8_t kClearBitValue = 255;
constexpr uint8_t kFirstClearingValue = 127;

} // namespace

CBilevelImageIterator::CBilevelImageIterator(CImage& image) : m_image(&image), m_rowStep(image.GetRowStep()) {
    MoveTo(0, 0);
}

void CBilevelImageIterator::LocateByte() {
    m_byte = (m_row && m_x >= 0 && m_x < m_image->GetWidth()) ? m_row + (m_x >> 3) : nullptr;
}

void CBilevelImageIterator::SetX(int32_t x) {
    m_x = x;
    // Holds for negative x too: -1 & 7 is 7, giving mask 0x01, which NextX wraps to 0x80 for x =
    // 0.
    m_mask = uint8_t(0x80 >> (x & 7));
    LocateByte();
}

void CBilevelImageIterator::SetY(int32_t y) {
    m_y = y;
    m_row = m_image->GetRow(y);
    LocateByte();
}

void CBilevelImageIterator::MoveTo(int32_t x, int32_t y) {
    m_y = y;
    // The row must be set before SetX, whose LocateByte derives the byte from it.
    m_row = m_image->GetRow(y);
    SetX(x);
}

void CBilevelImageIterator::NextX() {
    ++m_x;
    m_mask = m_mask == 0x01 ? 0x80 : uint8_t(m_mask >> 1);
    LocateByte();
}

void CBilevelImageIterator::PreviousX() {
    --m_x;
    m_mask = m_mask == 0x80 ? 0x01 : uint8_t(m_mask << 1);
    LocateByte();
}

void CBilevelImageIterator::NextY() {
    ++m_y;
    // Inside the image the next row is one step away; from outside, the row is looked up again.
    m_row = (m_row && m_y < m_image->GetHeight()) ? m_row + m_rowStep : m_image->GetRow(m_y);
    LocateByte();
}

void CBilevelImageIterator::PreviousY() {
    --m_y;
    // Coming up from y = height the row is null, so GetRow finds the last row afresh.
    m_row = (m_row && m_y >= 0) ? m_row - m_rowStep : m_image->GetRow(m_y);
    LocateByte();
}

uint8_t CBilevelImageIterator::Read() const {
    return (m_byte && (*m_byte & m_mask)) ? kSetBitValue : kClearBitValue;
}

void CBilevelImageIterator::Write(uint8_t value) {
    if (!m_byte)
        return;
    if (value < kFirstClearingValue)
        *m_byte = uint8_t(*m_byte | m_mask);
    else
        *m_byte = uint8_t(*m_byte & ~m_mask);
}

double CBilevelImageIterator::ReadValue() const {
    return Read();
}

TIteratorColour CBilevelImageIterator::ReadColour() const {
    const double value = Read();
    return {value, value, value};
}
