#pragma once

#include <cstdint>

// A grey value read through an image iterator as a colour: red, green and blue are equal for the images
// iterated so far.
struct TIteratorColour {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

// A cursor over the pixels of an image that reads and writes them as 8-bit grey values (0 black, 255
// white), whatever the image's pixel format; moving by one pixel or one row is cheap. Implementations:
// CBilevelImageIterator.
class CImageIterator {
public:
    virtual ~CImageIterator() = default;

    // Moves to column x of the current row.
    virtual void SetX(int32_t x) = 0;
    // Moves to row y, keeping the column.
    virtual void SetY(int32_t y) = 0;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void NextX() = 0;
    virtual void PreviousX() = 0;
    virtual void NextY() = 0;
    virtual void PreviousY() = 0;

    // The current pixel as a grey value.
    virtual uint8_t Read() const = 0;
    // Writes a grey value to the current pixel, brought to the image's pixel format.
    virtual void Write(uint8_t value) = 0;
    virtual double ReadValue() const = 0;
    virtual TIteratorColour ReadColour() const = 0;
};
