#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

struct PageImage;
struct SBitmapInfoHeader;

// Image slots: a heap cell holding one PageImage pointer (null when empty). Every slot operation takes the
// cell's address so it can replace the image inside; a CGear's working-image field is a slot too.
//
// Normal form. After loading, thresholding or scanning, a 1-bit image in a slot is inverted when fewer than
// half of its pixels are set, so the set pixels are the majority (the paper of a page, as recognition reads
// it), and its palette is entry 0 white, entry 1 black (see the polarity notes in PageImage.h).
//
// Unless stated, the operations return 0 on success and -1 for a missing or empty slot.
using ImageSlot = PageImage**;

// Creates a slot. With a packed DIB (header, palette and rows in one block of dibBytes bytes, as scanning
// delivers it) the slot takes the image made from it (ImageFromDibHandle); without one a new cleared 1-bit
// image of height x width. The image is then put into normal form. -1 (and a null slot) on failure.
int NewSlotImage(int32_t height, int32_t width, size_t dibBytes, const SBitmapInfoHeader* dib,
                 ImageSlot* slot);
// Frees the image and the cell and sets *slot to null.
void FreeSlot(ImageSlot* slot);
// 1 when the cell exists and holds an image, else 0.
int SlotHasImage(ImageSlot slot);
// IsImageUniform of the slot's image; 0 for a missing or empty slot.
int IsSlotImageUniform(ImageSlot slot);
int GetSlotHeader(ImageSlot slot, SBitmapInfoHeader** header);
int GetSlotBits(ImageSlot slot, uint8_t** bits);

// Resolution unit codes of the slot resolution calls.
enum ESlotResolutionUnit : int {
    kSlotUnitPelsPerMeter = 2,
    kSlotUnitDpi = 3,
};
// Pixels per metre as x / 1 and y / 1 with unit 2.
int GetSlotResolution(ImageSlot slot, uint32_t* xNumerator, uint32_t* xDenominator, uint32_t* yNumerator,
                      uint32_t* yDenominator, int* unit);
// Unit 3: pixels per metre from dots per inch (numerator / denominator); unit 2: pixels per metre. The
// quotients are unsigned integer divisions; other units, and a denominator of 0, change nothing.
int SetSlotResolution(ImageSlot slot, uint32_t xNumerator, uint32_t xDenominator, uint32_t yNumerator,
                      uint32_t yDenominator, int unit);

// ConvertToGrey, InvertImage and ThresholdImage of the slot's image; thresholding an image that was not
// 1-bit puts the result into normal form.
int ConvertSlotToGrey(ImageSlot slot);
int InvertImageInSlot(ImageSlot slot);
int ThresholdImageInSlot(ImageSlot slot, int threshold);

// With a source slot holding an image: copies its palette entries 0 and 1 into the slot's image. Without
// one: a 1-bit image with fewer than half of its pixels set is inverted, and its palette becomes entry 0
// white, entry 1 black. Nothing for a missing or empty slot.
void NormaliseBilevelSlot(ImageSlot slot, ImageSlot source);
// exact != 0: turns the image by whole degrees (RotateImage by 360 - the truncated angle) between two
// inversions, so the uncovered area takes the majority colour; -1 when the rotation failed. exact == 0: turns
// it in place by three shears (ShearRotateImage), size unchanged; 0, or -1 when the shears could not turn it
// (a depth they do not handle).
int RotateSlotImage(ImageSlot slot, double angle, int exact);

// Page count of an image file, loaded as by LoadBilevelImages: 0 with the count; -2040 for a compressed BMP;
// -1 when the file cannot be loaded.
int GetFilePageCount(const std::filesystem::path& path, int32_t* count);

// Status of GetFilePageCount for a compressed bitmap.
constexpr int kSlotCompressedBitmap = -2040;
