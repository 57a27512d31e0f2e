#pragma once

#include <cstdint>

struct PageImage;

// The small 1-bit raster of the text recogniser, its glyphs, the picture windows and the linear glyph
// classifiers. It owns one 1-bit page record and reads it in top-down coordinates over the record's
// bottom-up rows. A pixel is a bit: which value means ink is the caller's choice (the text recogniser
// inverts whole images to make set bits ink).
//
// Coordinates outside the image read 0 and write nothing, so a caller's off-by-one never touches memory
// outside the rows.
class CImage {
public:
    // An empty image: no record, 0 x 0.
    CImage() = default;
    // A copy of the whole source record. An empty or unreadable source gives an empty image.
    explicit CImage(const PageImage* source);
    // A new cleared 1-bit image; a size that cannot be allocated gives an empty image.
    CImage(int32_t width, int32_t height);
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Takes ownership of image (or none, for null) without copying it. The record held before is not
    // freed: the caller that attached it keeps it.
    void Attach(PageImage* image);
    // Gives up the record without freeing it; the image is empty afterwards.
    PageImage* Detach();

    // Sets every pixel (value non-zero) or clears every pixel (value 0). -1 when the image is not 1-bit
    // (then nothing changes), else 0.
    int Fill(int value);
    // 0 or 1; 0 outside the image.
    int GetPixel(int32_t x, int32_t y) const;
    // Sets the bit when value is non-zero, clears it otherwise; nothing outside the image.
    void SetPixel(int32_t x, int32_t y, int value);
    // Copies source so that its top-left pixel lands on (x, y), clipped at all four edges of this image.
    void Paste(int32_t x, int32_t y, const CImage& source);

    // First byte of pixel row y (y = 0 is the top row); null outside the image.
    uint8_t* GetRow(int32_t y) const;
    // The signed byte step from a pixel row to the row below it.
    int32_t GetRowStep() const;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    PageImage* GetPageImage() const { return m_image; }

private:
    PageImage* m_image = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
