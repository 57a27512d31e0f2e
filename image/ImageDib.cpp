/*
 * Builds page images from device-independent bitmaps in memory and converts resolution values
 * between units. Both ways in check the header and the byte count before allocating, then copy the
 * rows as one block without changing their order. Where palette entry 0 is darker than entry 1 the
 * image is inverted, because the palette itself is not carried over. For a packed block the header
 * also yields the offsets of palette and rows; otherwise the caller passes them separately.
 */
#include "image/ImageDib.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "platform/BoundedReader.h"

namespace {

int Brightness(const SPaletteEntry& entry) {
    return entry.blue + entry.green + entry.red;
}

} // namespace

PageImage* DibToImage(const SBitmapInfoHeader* header, const SPaletteEntry* palette, uint32_t paletteEntries,
                      const uint8_t* bits, size_t bitsSize) {
    if (!header || !bits)
        return nullptr;
    const int type = ImageTypeOfBitCount(header->biBitCount);
    if (type == kImageBadType || header->biWidth < 1 || header->biHeight < 1)
        return nullptr;
    // The size is held in 64 bits and compared first, since the copy below reads exactly this many
    // bytes from bits.
    const int64_t pixelBytes = ImagePixelBytes(header->biWidth, header->biBitCount, header->biHeight);
    if (pixelBytes > int64_t(bitsSize))
        return nullptr;
    PageImage* image = NewImage();
    if (!image)
        return nullptr;
    if (AllocImage(image, header->biHeight, header->biWidth, type) != kImageOk) {
        FreeImage(image);
        return nullptr;
    }
    // Written straight into the header, so the resolution is not rounded to whole dots per inch as
    // in ImageFromDibHandle.
    image->header->biXPelsPerMeter = header->biXPelsPerMeter;
    image->header->biYPelsPerMeter = header->biYPelsPerMeter;
    std::memcpy(image->bits, bits, size_t(pixelBytes));
    if (palette && paletteEntries >= 2 && Brightness(palette[0]) < Brightness(palette[1]))
        Invert(image);
    return image;
}

SBitmapInfoHeader ReadBitmapInfoHeader(CBoundedReader& reader) {
    SBitmapInfoHeader header;
    header.biSize = reader.ReadU32LE();
    header.biWidth = reader.ReadI32LE();
    header.biHeight = reader.ReadI32LE();
    header.biPlanes = reader.ReadU16LE();
    header.biBitCount = reader.ReadU16LE();
    header.biCompression = reader.ReadU32LE();
    header.biSizeImage = reader.ReadU32LE();
    header.biXPelsPerMeter = reader.ReadI32LE();
    header.biYPelsPerMeter = reader.ReadI32LE();
    header.biClrUsed = reader.ReadU32LE();
    header.biClrImportant = reader.ReadU32LE();
    return header;
}

int ImageFromDibHandle(const uint8_t* block, size_t blockSize, PageImage* image) {
    if (!block || !image)
        return kImageNoMemory;
    CBoundedReader reader(block, blockSize);
    const SBitmapInfoHeader header = ReadBitmapInfoHeader(reader);
    // A biSize above 40 is accepted, because the palette is looked for at biSize and not at a
    // fixed offset.
    if (reader.Overrun() || header.biSize < sizeof(SBitmapInfoHeader) || header.biWidth < 1 ||
        header.biHeight < 1)
        return kImageNoMemory;

    // Zero colours used means a full table up to 8 bits: a 4-bit DIB has 16 entries, so with a
    // 40-byte header its rows start at 40 + 64 = 104.
    uint32_t entries = header.biClrUsed;
    if (entries == 0 && header.biBitCount <= 8)
        entries = 1u << header.biBitCount;
    int type = kImageBadType;
    switch (header.biBitCount) {
    case 1:
        type = kImageBilevel;
        break;
    case 4:
        type = kImagePalette4;
        break;
    case 8:
        type = kImagePalette8;
        break;
    case 24:
        type = kImageRgb24; // a deep DIB has a colour table only when it lists colours used
        break;
    case 32:
        type = kImageRgb32;
        break;
    default:
        return kImageNoMemory;
    }
    const uint64_t paletteOffset = header.biSize;
    const uint64_t pixelOffset = paletteOffset + uint64_t(entries) * 4;
    const int64_t pixelBytes = ImagePixelBytes(header.biWidth, header.biBitCount, header.biHeight);
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (pixelOffset > blockSize || uint64_t(pixelBytes) > blockSize - pixelOffset)
        return kImageNoMemory;

    // Built in a local record, so a refused block leaves the caller's image as it was.
    PageImage result;
    if (AllocImage(&result, header.biHeight, header.biWidth, type) != kImageOk)
        return kImageNoMemory;
    // Divides by the inches in a metre: 11811 per metre gives 299.9994, rounded to 300 dpi.
    SetXDpi(&result, int32_t(std::lround(header.biXPelsPerMeter / 39.37007874015748)));
    SetYDpi(&result, int32_t(std::lround(header.biYPelsPerMeter / 39.37007874015748)));
    std::memcpy(result.bits, block + pixelOffset, size_t(pixelBytes));
    if (type == kImageBilevel && entries >= 2) {
        SPaletteEntry palette[2];
        // Copied out because the block need not be aligned for the entry type; the offset check
        // above already covers these bytes.
        std::memcpy(palette, block + paletteOffset, sizeof(palette));
        if (Brightness(palette[0]) < Brightness(palette[1]))
            Invert(&result);
    }
    *image = std::move(result);
    return kImageOk;
}

PageImage* ImageFromDibHandle(const uint8_t* block, size_t blockSize) {
    PageImage* image = NewImage();
    if (!image)
        return nullptr;
    if (ImageFromDibHandle(block, blockSize, image) != kImageOk) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

double ConvertResolutionUnits(double value, int from, int to, double factor) {
    if (from == to)
        return value;
    // The value is a count per unit, not a length: 11811 per metre * 0.0254 is about 300 per inch.
    if (from == kUnitMetre && to == kUnitInch)
        return value * 0.0254;
    if (from == kUnitInch && to == kUnitMetre)
        return value / 0.0254;
    if (from == kUnitPixels && (to == kUnitMetre || to == kUnitInch))
        return factor != 0.0 ? value / factor : 0.0;
    if ((from == kUnitMetre || from == kUnitInch) && to == kUnitPixels)
        return value * factor;
    return 0.0;
}

int32_t DpiToPelsPerMeter(double dpi) {
    const double v = ConvertResolutionUnits(dpi, kUnitInch, kUnitMetre, 0.0);
    // The test is negated so that NaN also gives 0; casting NaN or an out-of-range double to
    // int32_t is undefined. 300 dpi gives 11811.02, cut to 11811.
    if (!(v > INT32_MIN && v < INT32_MAX))
        return 0;
    return int32_t(v);
}
