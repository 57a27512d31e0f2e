/*
 * Allocates, moves, copies and describes page images whose header, palette and pixel rows share
 * one heap block. AllocImage is where a block is laid out: it takes depth and palette size from
 * the type code, checks the size, and derives the pointers into the block that the other functions
 * rely on. Ownership follows the header pointer, so the destructor and the move operations free or
 * hand over that pointer alone. CopyImage builds on AllocImage and the type detection, while the
 * resolution and placement functions work on the fields of a finished record.
 */
#include "image/PageImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Bits per pixel and palette entries of each type code; bits 0 marks a refused code.
struct STypeLayout {
    int bits;
    int paletteEntries;
};

// Codes outside the list, including kImageBadType passed on from GetImageType, get 0 bits, which
// AllocImage refuses.
STypeLayout LayoutOfType(int32_t type) {
    switch (type) {
    case kImageBilevel:
        return {1, 2};
    case kImageGrey:
        return {8, 256};
    case kImageRgb24:
        return {24, 0};
    case kImagePalette8:
        return {8, 256};
    case kImagePalette4:
        return {4, 16};
    case kImageRgb32:
        return {32, 0};
    case kImageWord16:
        return {16, 256};
    default:
        return {0, 0};
    }
}

// Expects room for the entries LayoutOfType gives for the same type; the 24-bit and 32-bit types
// have none, and nothing is written for them.
void WriteStandardPalette(SPaletteEntry* palette, int32_t type) {
    auto grey = [](uint8_t v) { return SPaletteEntry{v, v, v, 0}; };
    switch (type) {
    case kImageBilevel:
        palette[0] = grey(255);
        palette[1] = grey(0);
        break;
    case kImageGrey:
    case kImagePalette8:
    case kImageWord16:
        for (int i = 0; i < 256; ++i)
            palette[i] = grey(uint8_t(i));
        break;
    case kImagePalette4:
        // The factor 17 spreads 16 levels over the full range: entry 0 is 0, entry 1 is 17 and
        // entry 15 is 255.
        for (int i = 0; i < 16; ++i)
            palette[i] = grey(uint8_t(17 * i));
        break;
    default:
        break;
    }
}

} // namespace

PageImage* NewImage() {
    return new (std::nothrow) PageImage{};
}

// The record is touched only after the new block is complete, so each early return leaves the old
// image usable.
int AllocImage(PageImage* image, int32_t height, int32_t width, int32_t type) {
    const STypeLayout layout = LayoutOfType(type);
    if (layout.bits == 0)
        return kImageBadType;
    if (!image || height < 1 || width < 1)
        return kImageBadType;
    // Rows are padded to 4 bytes: a 1-bit row 100 pixels wide takes (100 + 31) / 32 * 4 = 16
    // bytes.
    const int64_t stride = BytesPerRow(width, layout.bits);
    const int64_t pixelBytes = ImagePixelBytes(width, layout.bits, height);
    // Also catches a product that overflowed, which arrives as INT64_MAX. Past this test the byte
    // counts fit the 32-bit fields they are cast to below.
    if (pixelBytes > kMaxImagePixelBytes)
        return kImageNoMemory;
    const size_t paletteBytes = size_t(4) * size_t(layout.paletteEntries);
    const size_t total = sizeof(SBitmapInfoHeader) + paletteBytes + size_t(pixelBytes);
    // Cleared, pixels included: operations that set only some bits start from paper-free rows, and the row
    // padding of a fresh image is defined.
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block)
        return kImageNoMemory;

    auto* header = reinterpret_cast<SBitmapInfoHeader*>(block);
    header->biSize = sizeof(SBitmapInfoHeader);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = uint16_t(layout.bits);
    header->biCompression = 0;
    header->biSizeImage = uint32_t(pixelBytes);
    header->biXPelsPerMeter = kDefaultPelsPerMeter;
    header->biYPelsPerMeter = kDefaultPelsPerMeter;
    header->biClrUsed = uint32_t(layout.paletteEntries);
    header->biClrImportant = uint32_t(layout.paletteEntries);
    WriteStandardPalette(reinterpret_cast<SPaletteEntry*>(block + sizeof(SBitmapInfoHeader)), type);

    // A block the record held goes: allocating over a live image must not lose it.
    std::free(image->header);
    image->header = header;
    image->bits = block + sizeof(SBitmapInfoHeader) + paletteBytes;
    image->bytesPerRow = int32_t(stride);
    // The top of the page is the last row stored: with 3 rows of 16 bytes it starts 32 bytes after
    // bits.
    image->topRow = image->bits + (pixelBytes - stride);
    // Tag and placement are reset so that a reused record does not carry over those of its former
    // image.
    image->tag = 0;
    image->originX = 0.0;
    image->originY = 0.0;
    image->angle = 0.0;
    return kImageOk;
}

PageImage* NewBilevelImage(int32_t height, int32_t width) {
    PageImage* image = NewImage();
    if (!image)
        return nullptr;
    if (AllocImage(image, height, width, kImageBilevel) != kImageOk) {
        delete image;
        return nullptr;
    }
    return image;
}

// header is the start of the single block, so this releases palette and pixels too; bits and
// topRow point into it and are never freed themselves.
PageImage::~PageImage() {
    std::free(header);
}

PageImage::PageImage(PageImage&& other) noexcept
    : header(other.header), bits(other.bits), bytesPerRow(other.bytesPerRow), topRow(other.topRow),
      tag(other.tag), originX(other.originX), originY(other.originY), angle(other.angle) {
    // Without this both records would free the same block. The tag and placement of other keep
    // their values.
    other.header = nullptr;
    other.bits = nullptr;
    other.bytesPerRow = 0;
    other.topRow = nullptr;
}

PageImage& PageImage::operator=(PageImage&& other) noexcept {
    // A self-move would otherwise free the block and then go on using it.
    if (this == &other)
        return *this;
    std::free(header);
    header = other.header;
    bits = other.bits;
    bytesPerRow = other.bytesPerRow;
    topRow = other.topRow;
    tag = other.tag;
    originX = other.originX;
    originY = other.originY;
    angle = other.angle;
    other.header = nullptr;
    other.bits = nullptr;
    other.bytesPerRow = 0;
    other.topRow = nullptr;
    return *this;
}

// Assigning an empty record frees the block through the move assignment and resets the remaining
// fields, so calling it again is harmless.
void FreeImageData(PageImage* image) {
    if (!image)
        return;
    *image = PageImage{};
}

void FreeImage(PageImage* image) {
    if (!image)
        return;
    FreeImageData(image);
    delete image;
}

int CopyImage(PageImage* dest, const PageImage* src) {
    if (!dest || !src || !src->header)
        return kImageNoMemory;
    // Built aside and moved in, so dest may be src and a failed copy leaves dest as it was.
    PageImage copy;
    // An unsupported bit count yields kImageBadType here, which AllocImage refuses and the caller
    // gets back.
    const int type = GetImageType(src);
    const int status = AllocImage(&copy, src->header->biHeight, src->header->biWidth, type);
    if (status != kImageOk)
        return status;
    // The rows go over in one piece in stored order. This relies on both images having the same
    // stride, which follows from equal width and depth with the same padding.
    std::memcpy(copy.bits, src->bits, size_t(copy.bytesPerRow) * size_t(copy.header->biHeight));
    // Passing through whole dpi rounds the stored value down to a multiple of 39: 11811 becomes
    // 302 * 39 = 11778.
    SetXDpi(&copy, GetXDpi(src));
    SetYDpi(&copy, GetYDpi(src));
    // Deeper images skip this step, so a 16-bit copy has the grey ramp that AllocImage wrote.
    if (copy.header->biBitCount <= 8) {
        // As many entries as the new image's palette holds; the source holds as many (same type).
        const uint32_t entries =
            std::min(GetPaletteEntryCount(copy.header), GetPaletteEntryCount(src->header));
        std::memcpy(GetImagePalette(&copy), GetImagePalette(src), size_t(entries) * 4);
    }
    copy.originX = src->originX;
    copy.originY = src->originY;
    copy.angle = src->angle;
    copy.tag = src->tag;
    *dest = std::move(copy);
    return kImageOk;
}

int ImageTypeOfBitCount(int bitCount) {
    switch (bitCount) {
    case 1:
        return kImageBilevel;
    case 4:
        return kImagePalette4;
    case 8:
        return kImagePalette8;
    case 16:
        return kImageWord16;
    case 24:
        return kImageRgb24;
    case 32:
        return kImageRgb32;
    default:
        return kImageBadType;
    }
}

int GetImageType(const PageImage* image) {
    if (!image || !image->header)
        return kImageBadType;
    const int type = ImageTypeOfBitCount(image->header->biBitCount);
    // With fewer than 256 entries the loop below would read past the palette into the pixels, and
    // such a palette cannot be the full ramp anyway.
    if (type != kImagePalette8 || GetPaletteEntryCount(image->header) < 256)
        return type;
    const SPaletteEntry* palette = GetImagePalette(image);
    for (int i = 0; i < 256; ++i) {
        // The reserved byte is not compared; a single differing colour value makes the image a
        // palette image.
        if (palette[i].blue != i || palette[i].green != i || palette[i].red != i)
            return kImagePalette8;
    }
    return kImageGrey;
}

int GetImageBitCount(const PageImage* image) {
    if (!image || !image->header)
        return 0;
    return image->header->biBitCount;
}

// A non-zero biClrUsed wins over the depth, which is how 16-bit images from AllocImage come to
// report 256 entries.
uint32_t GetPaletteEntryCount(const SBitmapInfoHeader* header) {
    if (!header)
        return 0;
    if (header->biClrUsed != 0)
        return header->biClrUsed;
    switch (header->biBitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

// For an image without a palette this is the address right after the header, where the pixels
// begin, so check GetPaletteEntryCount before using entries.
SPaletteEntry* GetImagePalette(const PageImage* image) {
    if (!image || !image->header)
        return nullptr;
    return reinterpret_cast<SPaletteEntry*>(reinterpret_cast<uint8_t*>(image->header) +
                                            sizeof(SBitmapInfoHeader));
}

// The outputs are written for a null or empty record too, as 0, so callers never see stale sizes.
int32_t GetImageSize(const PageImage* image, int32_t* width, int32_t* height) {
    const int32_t w = (image && image->header) ? image->header->biWidth : 0;
    const int32_t h = (image && image->header) ? image->header->biHeight : 0;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return h;
}

uint8_t* GetImageBits(const PageImage* image) {
    return image ? image->bits : nullptr;
}

SBitmapInfoHeader* GetImageHeader(const PageImage* image) {
    return image ? image->header : nullptr;
}

// Subtracts because rows are stored bottom first; i = height - 1 lands on bits. Nothing is
// checked: the record must hold an image and i must lie in 0 to height - 1.
uint8_t* GetImageRow(const PageImage* image, int32_t i) {
    return image->topRow - ptrdiff_t(i) * image->bytesPerRow;
}

// Integer division drops the remainder: 7800 gives 200, and 11811 gives 302.
int32_t GetXDpi(const PageImage* image) {
    return (image && image->header) ? image->header->biXPelsPerMeter / 39 : 0;
}

int32_t GetYDpi(const PageImage* image) {
    return (image && image->header) ? image->header->biYPelsPerMeter / 39 : 0;
}

namespace {
// dpi * 39, clamped to the header field.
int32_t PelsFromDpi(int32_t dpi) {
    // Computed in 64 bits because large inputs overflow 32: 60,000,000 dpi would give
    // 2,340,000,000 and is stored as INT32_MAX.
    const int64_t v = int64_t(dpi) * 39;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
} // namespace

void SetXDpi(PageImage* image, int32_t dpi) {
    if (image && image->header)
        image->header->biXPelsPerMeter = PelsFromDpi(dpi);
}

void SetYDpi(PageImage* image, int32_t dpi) {
    if (image && image->header)
        image->header->biYPelsPerMeter = PelsFromDpi(dpi);
}

// Unlike SetXDpi this keeps values that are not multiples of 39.
void SetXPelsPerMeter(PageImage* image, int32_t pelsPerMeter) {
    if (image && image->header)
        image->header->biXPelsPerMeter = pelsPerMeter;
}

void SetYPelsPerMeter(PageImage* image, int32_t pelsPerMeter) {
    if (image && image->header)
        image->header->biYPelsPerMeter = pelsPerMeter;
}

// Turns src's origin about the page origin, then adds the shift: with a quarter turn of pi / 2,
// (10, 0) becomes (0, -10) plus (dx, dy). Angles simply add up and are not brought back into one
// turn.
void ComposePlacement(const PageImage* src, PageImage* dest, double dx, double dy, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The origin is read before dest is written, so the result is also right when src and dest are
    // the same record.
    const double x = src->originX;
    const double y = src->originY;
    dest->angle = src->angle + angle;
    dest->originX = c * x + s * y + dx;
    dest->originY = c * y - s * x + dy;
    dest->tag = src->tag;
}
