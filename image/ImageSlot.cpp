/*
 * Wraps the image operations so that callers work through the address of a cell instead of an
 * image pointer. A slot is created around a new or DIB-made image, put into normal form, then
 * queried, converted, thresholded or rotated, and finally released with FreeSlot. The operations
 * resolve the cell through SlotImage first and report a missing image instead of touching it.
 * Polarity is the shared concern: creation and thresholding go through NormaliseBilevelSlot, and
 * the exact rotation inverts around its work.
 */
#include "image/ImageSlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "image/BmpFile.h"
#include "image/ImageDib.h"
#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImagePixels.h"
#include "image/ImageRotation.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "image/ShearDeskew.h"

namespace {

// A record without a header block counts as empty too, so a non-null result means the header may
// be read.
PageImage* SlotImage(ImageSlot slot) {
    return (slot && *slot && (*slot)->header) ? *slot : nullptr;
}

} // namespace

int NewSlotImage(int32_t height, int32_t width, size_t dibBytes, const SBitmapInfoHeader* dib,
                 ImageSlot* slot) {
    if (!slot)
        return kImageNoMemory;
    *slot = nullptr;
    // The cell is published through slot only at the end, so a failure at any step leaves the
    // caller with the null set above.
    auto* cell = new (std::nothrow) PageImage*(nullptr);
    if (!cell)
        return kImageNoMemory;
    *cell = dib ? ImageFromDibHandle(reinterpret_cast<const uint8_t*>(dib), dibBytes)
                : NewBilevelImage(height, width);
    if (!*cell) {
        delete cell;
        return kImageNoMemory;
    }
    // A new cleared image has no set pixels, so this step turns it into one with all pixels set,
    // that is, blank paper.
    NormaliseBilevelSlot(cell, nullptr);
    *slot = cell;
    return kImageOk;
}

// An empty cell is freed as well, since FreeImage accepts null; a second call finds a null slot
// and does nothing.
void FreeSlot(ImageSlot* slot) {
    if (!slot || !*slot)
        return;
    FreeImage(**slot);
    delete *slot;
    *slot = nullptr;
}

int SlotHasImage(ImageSlot slot) {
    return SlotImage(slot) ? 1 : 0;
}

int IsSlotImageUniform(ImageSlot slot) {
    PageImage* image = SlotImage(slot);
    return image ? IsImageUniform(image) : 0;
}

// The header is lent, not copied: it belongs to the image's block and is valid only while the
// image keeps that block.
int GetSlotHeader(ImageSlot slot, SBitmapInfoHeader** header) {
    PageImage* image = SlotImage(slot);
    if (!image || !header)
        return kImageNoMemory;
    *header = image->header;
    return kImageOk;
}

int GetSlotBits(ImageSlot slot, uint8_t** bits) {
    PageImage* image = SlotImage(slot);
    if (!image || !bits)
        return kImageNoMemory;
    *bits = image->bits;
    return kImageOk;
}

// Each output may be null and is then skipped. A fresh image reports 7800 / 1 on both axes.
int GetSlotResolution(ImageSlot slot, uint32_t* xNumerator, uint32_t* xDenominator, uint32_t* yNumerator,
                      uint32_t* yDenominator, int* unit) {
    PageImage* image = SlotImage(slot);
    if (!image)
        return kImageNoMemory;
    if (xNumerator)
        *xNumerator = uint32_t(image->header->biXPelsPerMeter);
    if (xDenominator)
        *xDenominator = 1;
    if (yNumerator)
        *yNumerator = uint32_t(image->header->biYPelsPerMeter);
    if (yDenominator)
        *yDenominator = 1;
    if (unit)
        *unit = kSlotUnitPelsPerMeter;
    return kImageOk;
}

int SetSlotResolution(ImageSlot slot, uint32_t xNumerator, uint32_t xDenominator, uint32_t yNumerator,
                      uint32_t yDenominator, int unit) {
    PageImage* image = SlotImage(slot);
    if (!image)
        return kImageNoMemory;
    if (xDenominator == 0 || yDenominator == 0)
        return kImageOk;
    // The fraction is dropped: 301 / 2 gives 150.
    const uint32_t x = xNumerator / xDenominator;
    const uint32_t y = yNumerator / yDenominator;
    if (unit == kSlotUnitDpi) {
        SetXPelsPerMeter(image, DpiToPelsPerMeter(x));
        SetYPelsPerMeter(image, DpiToPelsPerMeter(y));
    } else if (unit == kSlotUnitPelsPerMeter) {
        // The header fields are signed, so larger quotients are capped rather than turning
        // negative.
        SetXPelsPerMeter(image, int32_t(std::min<uint32_t>(x, INT32_MAX)));
        SetYPelsPerMeter(image, int32_t(std::min<uint32_t>(y, INT32_MAX)));
    }
    return kImageOk;
}

int ConvertSlotToGrey(ImageSlot slot) {
    PageImage* image = SlotImage(slot);
    return image ? ConvertToGrey(image) : kImageNoMemory;
}

int InvertImageInSlot(ImageSlot slot) {
    PageImage* image = SlotImage(slot);
    return image ? InvertImage(image) : kImageNoMemory;
}

int ThresholdImageInSlot(ImageSlot slot, int threshold) {
    PageImage* image = SlotImage(slot);
    if (!image)
        return kImageNoMemory;
    // The depth has to be read before thresholding, which changes it. An image that was already
    // 1-bit keeps the polarity it had.
    const bool wasBilevel = GetImageBitCount(image) == 1;
    const int status = ThresholdImage(image, threshold);
    if (status == kImageOk && !wasBilevel)
        NormaliseBilevelSlot(slot, nullptr);
    return status;
}

void NormaliseBilevelSlot(ImageSlot slot, ImageSlot source) {
    PageImage* image = SlotImage(slot);
    if (!image)
        return;
    if (const PageImage* from = SlotImage(source)) {
        // Only the palette is copied here, the pixels stay as they are. Both counts are checked
        // because an image without a palette has pixel data at that address.
        if (GetPaletteEntryCount(image->header) >= 2 && GetPaletteEntryCount(from->header) >= 2)
            std::memcpy(GetImagePalette(image), GetImagePalette(from), 2 * sizeof(SPaletteEntry));
        return;
    }
    if (GetImageBitCount(image) != 1)
        return;
    // Exactly half set counts as normal form and is left alone.
    if (GetSetPixelFraction(image) < 0.5)
        InvertImage(image);
    SPaletteEntry* palette = GetImagePalette(image);
    palette[0] = SPaletteEntry{255, 255, 255, 0};
    palette[1] = SPaletteEntry{0, 0, 0, 0};
}

int RotateSlotImage(ImageSlot slot, double angle, int exact) {
    PageImage* image = SlotImage(slot);
    if (!image)
        return kImageNoMemory;
    // Written as a negated comparison so that NaN is refused too; the bound keeps the cast to
    // int64_t below in range.
    if (!(std::fabs(angle) < 1.0e9))
        return kImageNoMemory;
    // ShearRotateImage reports success as 1, which is mapped to the slot's 0 and -1.
    if (!exact)
        return ShearRotateImage(image, angle, 1) == 1 ? kImageOk : kImageNoMemory;
    // The rotation moves set pixels and leaves the rest clear: with the minority set, the uncovered corners
    // end up in the majority colour once the image is inverted back.
    InvertImage(image);
    // Cuts the fraction and reverses the direction: 90.7 gives 360 - 90 = 270, which Rotate brings
    // to -90, a clockwise quarter turn.
    const int status = RotateImage(image, 360.0 - double(int64_t(angle)));
    // Runs after a failure as well: the image is then unchanged by the rotation, and the second
    // inversion restores its pixels.
    InvertImage(image);
    return status == kImageOk ? kImageOk : kImageNoMemory;
}

int GetFilePageCount(const std::filesystem::path& path, int32_t* count) {
    // Starts at 0 so that a load that fails without setting a format is reported as -1.
    uint16_t format = 0;
    ImageShell* shell = LoadBilevelImages(path, 0, &format);
    if (!shell)
        return format == kFormatBmpCompressed ? kSlotCompressedBitmap : kImageNoMemory;
    if (count)
        *count = shell->count;
    FreeShell(shell);
    return kImageOk;
}
