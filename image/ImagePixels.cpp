/*
 * Crops, inverts, remaps, fills and measures page images by working directly on their rows. Every
 * routine reaches pixels through GetImageRow, and 1-bit rows hold the leftmost pixel in the
 * highest bit of each byte. Bilevel work is split into whole bytes, handled at once, and leftover
 * bits, handled one by one or through a mask. CropImage is the checked core of cropping, and
 * ExtractSubImage only adjusts the rectangle and owns the new record around it.
 */
#include "image/ImagePixels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "image/ImageHooks.h"
#include "image/PageImage.h"

namespace {

// Copies width pixels of a 1-bit row starting at pixel x into a cleared row starting at pixel 0.
void CopyBilevelSpan(uint8_t* dest, const uint8_t* src, int32_t x, int32_t width) {
    // A span that starts inside a byte is put together from two neighbouring source bytes. With x
    // = 10 and width = 20, shift is 2 and s points at byte 1; two whole bytes are built, the first
    // from the low 6 bits of byte 1 and the top 2 bits of byte 2. The remaining 4 pixels are
    // source pixels 26 to 29. Reading s[k + 1] stays inside the span, because with a shift each
    // output byte ends in that source byte.
    const int32_t shift = x & 7;
    const uint8_t* s = src + (x >> 3);
    const int32_t wholeBytes = width >> 3;
    if (shift == 0) {
        std::memcpy(dest, s, size_t(wholeBytes));
    } else {
        for (int32_t k = 0; k < wholeBytes; ++k)
            dest[k] = uint8_t((s[k] << shift) | (s[k + 1] >> (8 - shift)));
    }
    // The last partial byte: read only the source bits that belong to the span, leave the rest clear.
    const int32_t rest = width & 7;
    if (rest != 0) {
        uint8_t v = 0;
        for (int32_t b = 0; b < rest; ++b) {
            const int32_t sx = x + wholeBytes * 8 + b;
            if (src[sx >> 3] & (0x80 >> (sx & 7)))
                v |= uint8_t(0x80 >> b);
        }
        dest[wholeBytes] = v;
    }
}

} // namespace

int CropImage(PageImage* dest, const PageImage* src, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!dest || !src || !src->header)
        return kImageBadType;
    const int64_t srcWidth = src->header->biWidth;
    const int64_t srcHeight = src->header->biHeight;
    // The sums are formed in 64 bits, so a large x plus a large width cannot wrap round and pass
    // the test.
    if (x < 0 || width < 1 || int64_t(x) + width > srcWidth || y < 0 || height < 1 ||
        int64_t(y) + height > srcHeight)
        return kImageBadType;
    const int type = GetImageType(src);
    int bytesPerPixel = 0;
    switch (type) {
    case kImageBilevel:
        break;
    case kImageGrey:
        bytesPerPixel = 1;
        break;
    case kImageWord16:
        bytesPerPixel = 2;
        break;
    case kImageRgb24:
        bytesPerPixel = 3;
        break;
    case kImageRgb32:
        bytesPerPixel = 4;
        break;
    default:
        return kImageBadType;
    }
    // The crop is built in a local image and moved to dest only at the end, so a failed allocation
    // leaves dest as it was.
    PageImage result;
    const int status = AllocImage(&result, height, width, type);
    if (status != kImageOk)
        return status;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* s = GetImageRow(src, y + i);
        uint8_t* d = GetImageRow(&result, i);
        if (type == kImageBilevel)
            CopyBilevelSpan(d, s, x, width);
        else
            std::memcpy(d, s + size_t(x) * bytesPerPixel, size_t(width) * bytesPerPixel);
    }
    SetXDpi(&result, GetXDpi(src));
    SetYDpi(&result, GetYDpi(src));
    ComposePlacement(src, &result, -double(x), -double(y), 0.0);
    *dest = std::move(result);
    return kImageOk;
}

PageImage* ExtractSubImage(const PageImage* src, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!src || !src->header)
        return nullptr;
    const int64_t srcWidth = src->header->biWidth;
    const int64_t srcHeight = src->header->biHeight;
    // Only the right and bottom edges are pulled in: with a source 100 wide, x = 90 and width = 20
    // become a width of 10. A start at or beyond the edge leaves a width below 1, and a negative x
    // or y stays as it is; CropImage refuses both, which gives null.
    if (int64_t(x) + width >= srcWidth)
        width = int32_t(srcWidth - x);
    if (int64_t(y) + height >= srcHeight)
        height = int32_t(srcHeight - y);
    PageImage* result = NewImage();
    if (!result)
        return nullptr;
    if (CropImage(result, src, x, y, width, height) != kImageOk) {
        FreeImage(result);
        return nullptr;
    }
    return result;
}

// There is no check of the record or its type here; the caller must pass an 8-bit image that has a
// header.
void MapImageBytes(PageImage* image, const uint8_t (&table)[256]) {
    const int32_t width = image->header->biWidth;
    const int32_t height = image->header->biHeight;
    for (int32_t i = 0; i < height; ++i) {
        uint8_t* row = GetImageRow(image, i);
        for (int32_t j = 0; j < width; ++j)
            row[j] = table[row[j]];
    }
}

int Invert(PageImage* image) {
    const int type = GetImageType(image);
    if (type == kImageBilevel) {
        const int32_t height = image->header->biHeight;
        for (int32_t i = 0; i < height; ++i) {
            uint8_t* row = GetImageRow(image, i);
            for (int32_t k = 0; k < image->bytesPerRow; ++k)
                row[k] = uint8_t(~row[k]);
        }
        return kImageOk;
    }
    if (type == kImageGrey) {
        const int32_t height = image->header->biHeight;
        const int32_t width = image->header->biWidth;
        for (int32_t i = 0; i < height; ++i) {
            uint8_t* row = GetImageRow(image, i);
            for (int32_t k = 0; k < width; ++k)
                row[k] = uint8_t(~row[k]);
        }
        return kImageOk;
    }
    ReportImageMessage("Invert", 1, kTextTypeNotHandled);
    return kImageBadType;
}

int InvertImage(PageImage* image) {
    // The status is dropped, so an unhandled type shows only through the message that Invert
    // reports.
    Invert(image);
    return kImageOk;
}

double GetSetPixelFraction(const PageImage* image) {
    if (GetImageType(image) != kImageBilevel)
        return 0.0;
    const int32_t width = image->header->biWidth;
    const int32_t height = image->header->biHeight;
    int64_t set = 0;
    // The mask keeps the top width bits of the single byte: for a width of 3 the low byte of
    // 0xFF00 >> 3 is 0xE0.
    if (width < 8) {
        // Narrow images: count the pixels themselves, not the row padding beside them.
        const uint8_t mask = uint8_t(0xFF00 >> width);
        for (int32_t i = 0; i < height; ++i)
            set += std::popcount(uint8_t(GetImageRow(image, i)[0] & mask));
        return double(set) / (double(height) * width);
    }
    const int32_t bytes = width / 8;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* row = GetImageRow(image, i);
        for (int32_t k = 0; k < bytes; ++k)
            set += std::popcount(row[k]);
    }
    // The divisor covers exactly the pixels counted above: a width of 20 gives 2 bytes, so 16
    // pixels a row.
    return double(set) / (double(height) * bytes * 8);
}

int IsImageUniform(const PageImage* image) {
    if (!image || !image->header)
        return 0;
    const int32_t width = image->header->biWidth;
    const int32_t height = image->header->biHeight;
    const int bitCount = image->header->biBitCount;
    const uint8_t* top = image->topRow;
    if (bitCount == 1 || bitCount == 4) {
        // Pixels are read from the most significant end of each byte, the first pixel of the top row being
        // the reference.
        const int perByte = 8 / bitCount;
        const uint8_t mask = uint8_t((1 << bitCount) - 1);
        const uint8_t reference = uint8_t(top[0] >> (8 - bitCount));
        for (int32_t i = 0; i < height; ++i) {
            const uint8_t* row = GetImageRow(image, i);
            for (int32_t j = 0; j < width; ++j) {
                // Position of pixel j within its byte: with 4 bits per pixel the shifts run 4, 0,
                // with 1 bit they run 7 down to 0.
                const int shift = 8 - bitCount * (1 + j % perByte);
                if (((row[j / perByte] >> shift) & mask) != reference)
                    return 0;
            }
        }
        return 1;
    }
    if (bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32) {
        const size_t pixelBytes = size_t(bitCount / 8);
        for (int32_t i = 0; i < height; ++i) {
            const uint8_t* row = GetImageRow(image, i);
            for (int32_t j = 0; j < width; ++j) {
                // Raw bytes are compared, so in a 32-bit image the fourth byte of a pixel must
                // match as well.
                if (std::memcmp(row + size_t(j) * pixelBytes, top, pixelBytes) != 0)
                    return 0;
            }
        }
        return 1;
    }
    return 0;
}

int FillBilevelRect(PageImage* image, int32_t x, int32_t y, int32_t width, int32_t height, int set) {
    if (GetImageType(image) != kImageBilevel)
        return kImageNoMemory;
    // Clipping in 64 bits keeps x + width from overflowing. A rectangle that misses the image ends
    // with right <= left or bottom <= top; the loops then do nothing and the result is still
    // kImageOk.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, image->header->biWidth);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, image->header->biHeight);
    auto setBit = [set](uint8_t* row, int64_t j) {
        const uint8_t bit = uint8_t(0x80 >> (j & 7));
        if (set)
            row[j >> 3] |= bit;
        else
            row[j >> 3] &= uint8_t(~bit);
    };
    for (int64_t i = top; i < bottom; ++i) {
        uint8_t* row = GetImageRow(image, int32_t(i));
        int64_t j = left;
        // Partial bytes bit by bit, whole bytes at once.
        for (; j < right && (j & 7) != 0; ++j)
            setBit(row, j);
        // From left = 5 to right = 30, the first loop sets bits 5 to 7, the memset covers bytes 1
        // and 2 (pixels 8 to 23) and the last loop does pixels 24 to 29. When no whole byte
        // remains, wholeEnd equals j.
        const int64_t wholeEnd = j + ((right - j) / 8) * 8;
        if (wholeEnd > j) {
            std::memset(row + (j >> 3), set ? 0xFF : 0x00, size_t((wholeEnd - j) >> 3));
            j = wholeEnd;
        }
        for (; j < right; ++j)
            setBit(row, j);
    }
    return kImageOk;
}
