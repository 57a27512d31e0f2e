#pragma once

#include <cstdint>

#include "recognition/classifiers/ImageIterator.h"

class CImage;

// Iterates a 1-bit CImage, whose set bits are ink: a set bit reads 0 (black) and a clear bit 255 (white);
// a written value below 127 sets the bit and 127 or more clears it. The cursor keeps the current row and
// byte with the bit mask, so stepping along a row or down a column costs a shift or one addition.
//
// The cursor may stand outside the image: it then reads 255, like a clear bit, and writes nothing.
class CBilevelImageIterator : public CImageIterator {
public:
    // Starts at (0, 0). The image must outlive the iterator.
    explicit CBilevelImageIterator(CImage& image);

    void SetX(int32_t x) override;
    void SetY(int32_t y) override;
    void MoveTo(int32_t x, int32_t y) override;
    void NextX() override;
    void PreviousX() override;
    void NextY() override;
    void PreviousY() override;

    uint8_t Read() const override;
    void Write(uint8_t value) override;
    double ReadValue() const override;
    TIteratorColour ReadColour() const override;

    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }

private:
    // The current byte from the current row and x; null when the cursor is outside the image.
    void LocateByte();

    CImage* m_image;
    int32_t m_x = 0;
    int32_t m_y = 0;
    uint8_t m_mask = 0x80; // bit of x in its byte: 0x80 >> (x mod 8)
    int32_t m_rowStep = 0; // byte step from a row to the row below it
    uint8_t* m_byte = nullptr;
    uint8_t* m_row = nullptr;
};
