#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A device-independent 1-bit picture: rows top first, the leftmost pixel in the most significant bit of its
// byte, rows padded to whole bytes. A set bit is ink (shown black); a clear bit is paper (shown white).
//
// A picture may carry a caption: text that whoever shows the picture draws into its area, inset by two
// pixels from the top left (the placeholder of a page image that could not be loaded).
class CMonoBitmap {
public:
    // Largest number of pixels a picture holds (1 Gi); larger sizes make an empty picture.
    static constexpr int64_t kMaxPixels = int64_t(1) << 30;

    CMonoBitmap() = default;
    // A cleared picture (all paper); empty when a side is not positive or the size is above kMaxPixels.
    CMonoBitmap(int32_t width, int32_t height);

    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetBytesPerRow() const { return m_bytesPerRow; }
    const uint8_t* GetRow(int32_t y) const { return m_bits.data() + size_t(y) * size_t(m_bytesPerRow); }
    uint8_t* GetRow(int32_t y) { return m_bits.data() + size_t(y) * size_t(m_bytesPerRow); }

    // Pixels outside the picture read as paper and are not written.
    bool GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, bool ink);
    // Inverts every pixel.
    void Invert();
    // The number of ink pixels.
    int64_t CountInk() const;
    // A one-pixel outline of the rectangle [left, right) x [top, bottom) in ink, clipped to the picture.
    void FrameRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // A new picture of the given size filled from this one by stretching (nearest source pixel); empty when
    // this picture or the size is empty.
    CMonoBitmap Stretched(int32_t width, int32_t height) const;

    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(std::string caption) { m_caption = std::move(caption); }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bytesPerRow = 0;
    std::vector<uint8_t> m_bits;
    std::string m_caption;
};
