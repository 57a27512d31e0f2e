/*
 * Checks the page image layer on tiny pictures whose expected results can be worked out by hand:
 * allocation, copying and cropping, inversion, grey conversion, thresholds, filled rectangles, DIB
 * import, resolution units, the shell container and the message hooks. Each test builds its own
 * images, mostly through Alloc, GreyImage or BilevelFromText, calls one operation and compares
 * pixels, header fields and status codes. ImagePtr frees whole images, while a PageImage on the
 * stack needs FreeImageData once an operation has filled it. The message hooks and the level are
 * state shared by the whole process, so a test that changes them has to put them back.
 */
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "image/ImageDib.h"
#include "image/ImageGrey.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// Height comes before width, as in AllocImage; swapping them still compiles. The check is an
// EXPECT because ASSERT macros return without a value and so cannot be used in a function that
// returns one.
ImagePtr Alloc(int32_t height, int32_t width, int32_t type) {
    ImagePtr image(NewImage());
    EXPECT_EQ(AllocImage(image.get(), height, width, type), kImageOk);
    return image;
}

// Runs each accepted type through the same header and layout checks, with widths picked so that
// rounding the row length matters.
TEST(PageImage, AllocationByTypeSetsHeaderPaletteAndClearedRows) {
    struct SCase {
        int32_t type;
        int bits;
        uint32_t entries;
        int32_t width;
        // Bytes per row, rounded up to a multiple of four. 33 one-bit pixels need 5 bytes and take
        // 8; 3 pixels of 24 bits need 9 and take 12; 9 pixels of 4 bits need 5 and take 8.
        int32_t stride;
    };
    const SCase cases[] = {
        {kImageBilevel, 1, 2, 1, 4}, {kImageBilevel, 1, 2, 33, 8},   {kImageGrey, 8, 256, 5, 8},
        {kImageRgb24, 24, 0, 3, 12}, {kImagePalette8, 8, 256, 4, 4}, {kImagePalette4, 4, 16, 9, 8},
        {kImageRgb32, 32, 0, 2, 8},  {kImageWord16, 16, 256, 3, 8},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        ImagePtr image = Alloc(3, c.width, c.type);
        const SBitmapInfoHeader& h = *image->header;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, 3);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(h.biClrUsed, c.entries);
        EXPECT_EQ(h.biClrImportant, c.entries);
        EXPECT_EQ(image->bytesPerRow, c.stride);
        EXPECT_EQ(h.biSizeImage, uint32_t(c.stride * 3));
        // Header, palette and pixels lie in one block: 40 bytes of header, then 4 bytes for each
        // palette entry, then the rows. With no palette the rows start right after the header.
        EXPECT_EQ(image->bits, reinterpret_cast<uint8_t*>(image->header) + 40 + 4 * c.entries);
        // Rows are stored bottom first, so of three rows the top one starts two strides in and row
        // 2 starts at bits. Code that walks bits directly sees the picture upside down.
        EXPECT_EQ(image->topRow, image->bits + 2 * c.stride);
        EXPECT_EQ(GetImageRow(image.get(), 2), image->bits);
        // Covers the padding as well as the pixels. ASSERT stops at the first wrong byte instead
        // of reporting each one.
        for (int32_t k = 0; k < 3 * c.stride; ++k)
            ASSERT_EQ(image->bits[k], 0);
        // An 8-bit image has its type derived from its palette, and a fresh kImagePalette8 image
        // still has a grey one, so it reports kImageGrey until an entry is changed.
        EXPECT_EQ(GetImageType(image.get()), c.type == kImagePalette8 ? kImageGrey : c.type);
    }
    ImagePtr bilevel = Alloc(1, 1, kImageBilevel);
    const SPaletteEntry* p = GetImagePalette(bilevel.get());
    EXPECT_EQ(p[0].red, 255);
    EXPECT_EQ(p[1].red, 0);
    // The 16 entries form an even grey ramp in steps of 17: entry 3 is 51 and entry 15 is 255.
    ImagePtr four = Alloc(1, 1, kImagePalette4);
    EXPECT_EQ(GetImagePalette(four.get())[15].green, 255);
    EXPECT_EQ(GetImagePalette(four.get())[3].blue, 51);
}

// Two kinds of refusal have to stay apart: unknown types and sizes below 1 give kImageBadType,
// sizes that are valid but too large give kImageNoMemory.
TEST(PageImage, RefusedTypesAndSizes) {
    PageImage image;
    EXPECT_EQ(AllocImage(&image, 10, 10, 5), kImageBadType);
    EXPECT_EQ(AllocImage(&image, 10, 10, 8), kImageBadType);
    EXPECT_EQ(AllocImage(&image, 0, 10, kImageBilevel), kImageBadType);
    EXPECT_EQ(AllocImage(&image, 10, -1, kImageBilevel), kImageBadType);
    // Larger than memory allows: refused before allocating, with the memory status.
    EXPECT_EQ(AllocImage(&image, 100000, 100000, kImageRgb24), kImageNoMemory);
    // The byte count of this size does not fit in 32 bits, so it has to be worked out in a wider
    // type or limited before multiplying.
    EXPECT_EQ(AllocImage(&image, INT32_MAX, INT32_MAX, kImageRgb32), kImageNoMemory);
    // The refused calls left no header behind, so there is nothing to free, and the type query has
    // to cope with an image that has none.
    EXPECT_EQ(image.header, nullptr);
    EXPECT_EQ(GetImageType(&image), kImageBadType);
    EXPECT_EQ(GetImageBitCount(nullptr), 0);
}

// The dpi accessors convert with the whole number 39, not 39.37. Setting 300 dpi stores 300 * 39 =
// 11700, which reads back as exactly 300.
TEST(PageImage, ResolutionUsesFactorThirtyNine) {
    ImagePtr image = Alloc(2, 2, kImageBilevel);
    EXPECT_EQ(GetXDpi(image.get()), 200);
    EXPECT_EQ(GetYDpi(image.get()), 200);
    SetXDpi(image.get(), 300);
    EXPECT_EQ(image->header->biXPelsPerMeter, 11700);
    EXPECT_EQ(GetXDpi(image.get()), 300);
    // The value is stored as given, and reading it divides by 39 and drops the fraction: 11811 /
    // 39 = 302.8, so 302.
    SetYPelsPerMeter(image.get(), 11811);
    EXPECT_EQ(GetYDpi(image.get()), 302);
    // Copies carry the resolution through the dpi accessors: 11811 becomes 302 * 39.
    PageImage copy;
    ASSERT_EQ(CopyImage(&copy, image.get()), kImageOk);
    EXPECT_EQ(copy.header->biYPelsPerMeter, 302 * 39);
    // Frees only the data the copy owns; the PageImage itself is on the stack.
    FreeImageData(&copy);
}

// No type is stored for 8-bit images. One entry whose colours are no longer equal is enough to
// turn grey into palette, so editing a palette can change which operations accept the image.
TEST(PageImage, TypeOfEightBitImageFollowsItsPalette) {
    ImagePtr image = Alloc(1, 1, kImagePalette8);
    EXPECT_EQ(GetImageType(image.get()), kImageGrey);
    GetImagePalette(image.get())[7].red = 8;
    EXPECT_EQ(GetImageType(image.get()), kImagePalette8);
    // Copies keep the palette, so the copy is a palette image too.
    PageImage copy;
    ASSERT_EQ(CopyImage(&copy, image.get()), kImageOk);
    EXPECT_EQ(GetImageType(&copy), kImagePalette8);
    FreeImageData(&copy);
}

// The placement values 3.5 and 0.25 are exact in binary, so plain equality is enough here.
TEST(PageImage, CopyKeepsPixelsPlacementAndTag) {
    ImagePtr image(BilevelFromText({"#..#.", ".##..", "....#"}));
    image->tag = 42;
    image->originX = 3.5;
    image->angle = 0.25;
    PageImage copy;
    ASSERT_EQ(CopyImage(&copy, image.get()), kImageOk);
    EXPECT_EQ(TextFromBilevel(&copy), TextFromBilevel(image.get()));
    EXPECT_EQ(copy.tag, 42);
    EXPECT_EQ(copy.originX, 3.5);
    EXPECT_EQ(copy.angle, 0.25);
    FreeImageData(&copy);
}

// Column 3 is not on a byte boundary, so the bits of each row have to be shifted while copying. In
// source row 1 the set pixels 3, 10 and 19 move to 0, 7 and 16, and the last falls outside the
// crop's 15 columns.
TEST(PageImage, CropCopiesUnalignedBitsAndComposesPlacement) {
    ImagePtr image(BilevelFromText({
        "..........##########",
        "...#......#........#",
        "..........#...##...#",
        "..........##########",
    }));
    image->originX = 100.0;
    image->originY = 50.0;
    image->tag = 7;
    SetXDpi(image.get(), 300);
    PageImage crop;
    ASSERT_EQ(CropImage(&crop, image.get(), 3, 1, 15, 2), kImageOk);
    EXPECT_EQ(TextFromBilevel(&crop), (std::vector<std::string>{"#......#.......", ".......#...##.."}));
    // The row padding of the crop stays clear.
    EXPECT_EQ(GetImageRow(&crop, 0)[1] & 0x01, 0);
    // The origin moves back by the crop's offset: 100 - 3 = 97 and 50 - 1 = 49.
    EXPECT_DOUBLE_EQ(crop.originX, 97.0);
    EXPECT_DOUBLE_EQ(crop.originY, 49.0);
    EXPECT_EQ(crop.tag, 7);
    EXPECT_EQ(GetXDpi(&crop), 300);
    FreeImageData(&crop);
}

// CropImage takes a rectangle only if it lies wholly inside the image, whereas ExtractSubImage
// cuts it down to the part that does.
TEST(PageImage, CropRefusesRectanglesOutsideAndExtractClipsThem) {
    ImagePtr image = Alloc(10, 20, kImageGrey);
    PageImage crop;
    EXPECT_EQ(CropImage(&crop, image.get(), 5, 0, 16, 10), kImageBadType); // x + w one beyond the width
    EXPECT_EQ(CropImage(&crop, image.get(), -1, 0, 5, 5), kImageBadType);
    EXPECT_EQ(CropImage(&crop, image.get(), 0, 0, 0, 5), kImageBadType);
    EXPECT_EQ(CropImage(&crop, image.get(), 0, 8, 5, 3), kImageBadType);
    // Added in 32 bits, x + w would wrap to -2 and pass a simple comparison with the width, so the
    // bounds test must not rely on that sum.
    EXPECT_EQ(CropImage(&crop, image.get(), INT32_MAX, 0, INT32_MAX, 1), kImageBadType);
    // The rectangle CropImage refused above: from column 5 of 20 there are 15 columns left.
    PageImage* clipped = ExtractSubImage(image.get(), 5, 0, 16, 10);
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->header->biWidth, 15);
    FreeImage(clipped);
    // Starts beyond the last column, so clipping leaves nothing and no image is made.
    EXPECT_EQ(ExtractSubImage(image.get(), 25, 0, 5, 5), nullptr);
    // The rectangle fits; it is the 4-bit type that is refused.
    ImagePtr palette = Alloc(4, 4, kImagePalette4);
    EXPECT_EQ(CropImage(&crop, palette.get(), 0, 0, 2, 2), kImageBadType);
}

TEST(PageImage, CropOfColourImageCopiesWholePixels) {
    ImagePtr image = Alloc(2, 4, kImageRgb24);
    for (int k = 0; k < 12; ++k)
        GetImageRow(image.get(), 1)[k] = uint8_t(k);
    PageImage crop;
    // Column 1 starts at byte 3 of the row, and two pixels of three bytes make the six bytes
    // compared below.
    ASSERT_EQ(CropImage(&crop, image.get(), 1, 1, 2, 1), kImageOk);
    EXPECT_EQ(std::memcmp(GetImageRow(&crop, 0), GetImageRow(image.get(), 1) + 3, 6), 0);
    FreeImageData(&crop);
}

// Bilevel rows are inverted as whole bytes, padding included, while grey rows are inverted over
// the image width only. Code that reads bilevel rows bytewise after an inversion has to mask the
// padding.
TEST(PageImage, InvertHandlesBilevelAndGreyOnly) {
    CCapturedImageMessages captured;
    ImagePtr bilevel(BilevelFromText({"#.#"}));
    EXPECT_EQ(Invert(bilevel.get()), kImageOk);
    EXPECT_EQ(TextFromBilevel(bilevel.get()), (std::vector<std::string>{".#."}));
    EXPECT_EQ(GetImageRow(bilevel.get(), 0)[3], 0xFF); // padding included

    // Three pixels in a row of four bytes, which leaves byte 3 as padding. Pixel 2 holds 200 and
    // becomes 255 - 200 = 55.
    ImagePtr grey = GreyImage(3, 1, [](int x, int) { return x * 100; });
    GetImageRow(grey.get(), 0)[3] = 9; // padding stays
    EXPECT_EQ(Invert(grey.get()), kImageOk);
    EXPECT_EQ(GetImageRow(grey.get(), 0)[2], 55);
    EXPECT_EQ(GetImageRow(grey.get(), 0)[3], 9);

    ImagePtr colour = Alloc(1, 2, kImageRgb24);
    GetImageRow(colour.get(), 0)[0] = 17;
    EXPECT_EQ(Invert(colour.get()), kImageBadType);
    EXPECT_EQ(GetImageRow(colour.get(), 0)[0], 17);
    EXPECT_TRUE(captured.Has("Invert", "Image type not handled"));
    // InvertImage returns kImageOk for the very image Invert has just refused, so its status does
    // not tell whether the type was handled.
    EXPECT_EQ(InvertImage(colour.get()), kImageOk);
}

// A set bit is ink and becomes 0, a clear bit becomes 255. Colour pixels become the plain mean of
// their three channels, rounded down, with no weighting.
TEST(PageImage, GreyConversionPerSourceDepth) {
    ImagePtr bilevel(BilevelFromText({"#."}));
    ImagePtr grey(GreyFromImage(bilevel.get()));
    ASSERT_TRUE(grey);
    EXPECT_EQ(GetImageType(grey.get()), kImageGrey);
    EXPECT_EQ(GetImageRow(grey.get(), 0)[0], 0);
    EXPECT_EQ(GetImageRow(grey.get(), 0)[1], 255);

    ImagePtr rgb = Alloc(1, 1, kImageRgb24);
    const uint8_t bgr[] = {10, 20, 32};
    std::memcpy(GetImageRow(rgb.get(), 0), bgr, 3);
    SetXDpi(rgb.get(), 400);
    ImagePtr fromRgb(GreyFromImage(rgb.get()));
    EXPECT_EQ(GetImageRow(fromRgb.get(), 0)[0], 20); // 62 / 3
    EXPECT_EQ(GetXDpi(fromRgb.get()), 400);

    ImagePtr rgba = Alloc(1, 1, kImageRgb32);
    // The fourth byte is left out of the mean: (3 + 3 + 4) / 3 = 3, while counting 250 would give
    // a far larger value.
    const uint8_t bgra[] = {3, 3, 4, 250};
    std::memcpy(GetImageRow(rgba.get(), 0), bgra, 4);
    EXPECT_EQ(GetImageRow(ImagePtr(GreyFromImage(rgba.get())).get(), 0)[0], 3);

    ImagePtr word = Alloc(1, 2, kImageWord16);
    // Bytes 2 and 3 make up the second 16-bit pixel. The grey value is taken from the lower byte,
    // 77, and the 99 above it has no effect.
    GetImageRow(word.get(), 0)[2] = 77;
    GetImageRow(word.get(), 0)[3] = 99;
    EXPECT_EQ(GetImageRow(ImagePtr(GreyFromImage(word.get())).get(), 0)[1], 77);

    // In place; palette images are refused and stay as they are.
    EXPECT_EQ(ConvertToGrey(rgb.get()), kImageOk);
    EXPECT_EQ(GetImageType(rgb.get()), kImageGrey);
    ImagePtr palette = Alloc(1, 1, kImagePalette4);
    EXPECT_EQ(ConvertToGrey(palette.get()), kImageNoMemory);
    EXPECT_EQ(ConvertToGrey(nullptr), kImageNoMemory);

    // RgbImageToGrey frees its source either way.
    EXPECT_NE(ImagePtr(RgbImageToGrey(Alloc(2, 2, kImageRgb24).release())), nullptr);
    // The source is handed over with release() because RgbImageToGrey frees it even when it
    // refuses the type; an owner kept here would free it a second time.
    EXPECT_EQ(RgbImageToGrey(Alloc(2, 2, kImageGrey).release()), nullptr);
}

// The comparison is strict and uses only the low byte of the threshold, so 256 acts as 0 and sets
// nothing. With 255 the 13 pixels of row 0 are set, but row 1, which holds 255 throughout, stays
// clear.
TEST(PageImage, BinariseSetsBitsBelowTheThresholdByte) {
    ImagePtr grey = GreyImage(13, 2, [](int x, int y) { return y == 0 ? x * 20 : 255; });
    struct SCase {
        int threshold;
        int64_t set;
    };
    // Row 0 holds 0, 20, ..., 240: below 128 are 0..120 (7 pixels).
    for (const SCase c : {SCase{0, 0}, SCase{256, 0}, SCase{128, 7}, SCase{1, 1}, SCase{255, 13}}) {
        SCOPED_TRACE(c.threshold);
        PageImage bilevel;
        ASSERT_EQ(BinariseImage(&bilevel, grey.get(), c.threshold), kImageOk);
        EXPECT_EQ(CountSet(&bilevel), c.set);
        EXPECT_EQ(GetImageRow(&bilevel, 0)[1] & 0x07, 0); // the partial byte's low bits stay clear
        FreeImageData(&bilevel);
    }
    PageImage bilevel;
    ASSERT_EQ(BinariseImage(&bilevel, grey.get(), 128), kImageOk);
    EXPECT_EQ(TextFromBilevel(&bilevel)[0], "#######......");
    FreeImageData(&bilevel);
}

// Only grey and colour images are replaced by a bilevel one. The pointer comparison shows that a
// bilevel image keeps its very buffer.
TEST(PageImage, ThresholdInPlaceByType) {
    ImagePtr bilevel(BilevelFromText({"#."}));
    uint8_t* before = bilevel->bits;
    EXPECT_EQ(ThresholdImage(bilevel.get(), 128), kImageOk);
    EXPECT_EQ(bilevel->bits, before); // left as it was

    // Pixels 0, 80, 160 and 240 against 100: the first two are below and become ink. The tag has
    // to survive although the pixel data is replaced.
    ImagePtr grey = GreyImage(4, 1, [](int x, int) { return x * 80; });
    grey->tag = 5;
    EXPECT_EQ(ThresholdImage(grey.get(), 100), kImageOk);
    EXPECT_EQ(GetImageType(grey.get()), kImageBilevel);
    EXPECT_EQ(TextFromBilevel(grey.get())[0], "##..");
    EXPECT_EQ(grey->tag, 5);

    // Pixel 0 stays black and pixel 1 becomes 200 in each channel, so after the grey step only the
    // first is below 100.
    ImagePtr rgb = Alloc(1, 2, kImageRgb24);
    std::memset(GetImageRow(rgb.get(), 0) + 3, 200, 3);
    EXPECT_EQ(ThresholdImage(rgb.get(), 100), kImageOk);
    EXPECT_EQ(TextFromBilevel(rgb.get())[0], "#.");

    ImagePtr palette = Alloc(1, 2, kImagePalette4);
    // A palette image cannot be turned into grey, so the call fails and the image keeps its type.
    EXPECT_EQ(ThresholdImage(palette.get(), 100), kImageNoMemory);
    EXPECT_EQ(GetImageType(palette.get()), kImagePalette4);
    EXPECT_EQ(ThresholdImage(nullptr, 100), kImageNoMemory);
}

// The result is the best level plus 20, capped at 254: level 0 gives 20, level 30 gives 50, and
// 245 + 20 = 265 is cut to 254.
TEST(PageImage, AutomaticThreshold) {
    // One grey value: every score is 0, so level 0 stays best.
    EXPECT_EQ(ComputeThreshold(GreyImage(10, 10, [](int, int) { return 77; }).get()), 20);
    // Two levels: every level from the darker one up to just below the lighter separates them equally; the
    // first wins.
    EXPECT_EQ(ComputeThreshold(GreyImage(10, 10, [](int x, int) { return x < 3 ? 30 : 200; }).get()), 50);
    // Never above 254.
    EXPECT_EQ(ComputeThreshold(GreyImage(10, 10, [](int x, int) { return x < 5 ? 245 : 255; }).get()), 254);
    // A noisy page: dark ink around 40, paper around 220.
    const int t = ComputeThreshold(GreyImage(64, 64, [](int x, int y) {
                                       // About one pixel in ten is ink, and the added term spreads
                                       // ink over 40 to 44 and paper over 220 to 224.
                                       return ((x * 7 + y * 3) % 10 == 0 ? 40 : 220) + (x + y) % 5;
                                   }).get());
    // The bounds ask only that the threshold parts ink from paper; they do not fix the exact
    // level.
    EXPECT_GT(t, 60);
    EXPECT_LT(t, 220);
}

// Once a row has a full byte, the pixels of its last partial byte are ignored. Counting all 12
// columns here would give 12 / 24 instead of 4 / 16.
TEST(PageImage, SetPixelFractionCountsWholeBytes) {
    // 12 pixels wide: only the first byte counts; 2 of its 8 bits are set in each of 2 rows.
    ImagePtr image(BilevelFromText({"##......####", "....##..####"}));
    EXPECT_DOUBLE_EQ(GetSetPixelFraction(image.get()), 4.0 / 16.0);
    // Narrower than a byte: the pixels themselves, never the padding.
    ImagePtr narrow(BilevelFromText({"#..", "..."}));
    // Inverting also sets the five padding bits of each row. The pixels become .## and ###, 5 of
    // 6; counting whole bytes would give 15 of 16.
    Invert(narrow.get());
    EXPECT_DOUBLE_EQ(GetSetPixelFraction(narrow.get()), 5.0 / 6.0);
    EXPECT_EQ(GetSetPixelFraction(Alloc(1, 1, kImageGrey).get()), 0.0);
}

TEST(PageImage, UniformTestReadsTheImageWidthOnly) {
    ImagePtr clear = Alloc(3, 13, kImageBilevel);
    EXPECT_EQ(IsImageUniform(clear.get()), 1);
    GetImageRow(clear.get(), 1)[1] |= 0x07; // padding beyond the 13th pixel
    EXPECT_EQ(IsImageUniform(clear.get()), 1);
    // The 13th and last pixel of the bottom row, bit 0x08 of byte 1, right next to the padding
    // bits set above.
    SetPixel(clear.get(), 12, 2);
    EXPECT_EQ(IsImageUniform(clear.get()), 0);

    // Uniform means all pixels alike, not all clear, so a fully set image passes too.
    ImagePtr full(BilevelFromText({"#########", "#########"}));
    EXPECT_EQ(IsImageUniform(full.get()), 1);
    ImagePtr firstDiffers(BilevelFromText({".########"}));
    EXPECT_EQ(IsImageUniform(firstDiffers.get()), 0);

    ImagePtr four = Alloc(2, 3, kImagePalette4);
    GetImageRow(four.get(), 0)[1] = 0x0F; // padding nibble of the third pixel's byte
    EXPECT_EQ(IsImageUniform(four.get()), 1);
    // The high nibble of byte 1 is the third pixel, which does belong to the image.
    GetImageRow(four.get(), 1)[1] = 0x10;
    EXPECT_EQ(IsImageUniform(four.get()), 0);

    ImagePtr rgb = Alloc(2, 2, kImageRgb24);
    EXPECT_EQ(IsImageUniform(rgb.get()), 1);
    // Byte 5 is the last channel of the second pixel, so the comparison has to reach the end of
    // the row's real data.
    GetImageRow(rgb.get(), 1)[5] = 1;
    EXPECT_EQ(IsImageUniform(rgb.get()), 0);
    EXPECT_EQ(IsImageUniform(nullptr), 0);
}

TEST(PageImage, FillRectClipsToTheImage) {
    ImagePtr image = Alloc(4, 20, kImageBilevel);
    // Arguments are x, y, width, height and the bit to write: columns 3 to 16 of rows 1 and 2.
    EXPECT_EQ(FillBilevelRect(image.get(), 3, 1, 14, 2, 1), kImageOk);
    EXPECT_EQ(TextFromBilevel(image.get()), (std::vector<std::string>{
                                                "....................",
                                                "...##############...",
                                                "...##############...",
                                                "....................",
                                            }));
    EXPECT_EQ(FillBilevelRect(image.get(), 5, 0, 2, 4, 0), kImageOk);
    EXPECT_EQ(TextFromBilevel(image.get())[1], "...##..##########...");
    // Reaching outside on every side, and lying wholly outside.
    EXPECT_EQ(FillBilevelRect(image.get(), -5, -5, 100, 100, 1), kImageOk);
    // All 20 x 4 pixels are set after clipping.
    EXPECT_EQ(CountSet(image.get()), 80);
    EXPECT_EQ(GetImageRow(image.get(), 0)[2] & 0x0F, 0); // padding untouched
    EXPECT_EQ(FillBilevelRect(image.get(), 30, 0, 5, 5, 0), kImageOk);
    // Here x + width overflows 32 bits. Clipping has to end with an empty area, or the fill with 0
    // would lower the count checked next. An empty area is still kImageOk; only a wrong image type
    // is an error.
    EXPECT_EQ(FillBilevelRect(image.get(), INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0), kImageOk);
    EXPECT_EQ(CountSet(image.get()), 80);
    EXPECT_EQ(FillBilevelRect(Alloc(2, 2, kImageGrey).get(), 0, 0, 1, 1, 1), kImageNoMemory);
}

// In the result a set bit stands for the darker colour. With white as entry 0 the bits are taken
// as they are; with black as entry 0 they are complemented.
TEST(PageImage, DibToImageInvertsByPalette) {
    SBitmapInfoHeader header{40, 8, 2, 1, 1, 0, 8, 5000, 6000, 2, 2};
    const uint8_t bits[8] = {0xF0, 0, 0, 0, 0x0F, 0, 0, 0}; // bottom row first
    const SPaletteEntry blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    const SPaletteEntry whiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    ImagePtr plain(DibToImage(&header, whiteBlack, 2, bits, sizeof(bits)));
    ASSERT_TRUE(plain);
    EXPECT_EQ(TextFromBilevel(plain.get()), (std::vector<std::string>{"....####", "####...."}));
    EXPECT_EQ(plain->header->biXPelsPerMeter, 5000); // taken unchanged
    ImagePtr inverted(DibToImage(&header, blackWhite, 2, bits, sizeof(bits)));
    EXPECT_EQ(TextFromBilevel(inverted.get()), (std::vector<std::string>{"####....", "....####"}));

    // Two rows of four bytes need 8.
    EXPECT_EQ(DibToImage(&header, whiteBlack, 2, bits, 7), nullptr); // too few bytes
    header.biBitCount = 2;
    EXPECT_EQ(DibToImage(&header, whiteBlack, 2, bits, sizeof(bits)), nullptr);
}

TEST(PageImage, DibHandleRoundsResolutionAndChecksTheBlock) {
    // A packed 1-bit DIB of 8 x 2 with palette (black, white).
    std::vector<uint8_t> block(40 + 8 + 8);
    // The colour count is 0, which for a 1-bit DIB means the full palette of two entries, so the
    // pixels start at 40 + 8 = 48.
    SBitmapInfoHeader header{40, 8, 2, 1, 1, 0, 8, 11811, 7874, 0, 0};
    std::memcpy(block.data(), &header, 40);
    const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(block.data() + 40, palette, 8);
    // First byte of the bottom row, which is row 1 of the image: 0x81 complemented is 0x7E.
    block[48] = 0x81;
    PageImage image;
    ASSERT_EQ(ImageFromDibHandle(block.data(), block.size(), &image), kImageOk);
    // Unlike DibToImage, this path converts the resolution to whole dpi first. Keeping 11811
    // unchanged would read back as 302.
    EXPECT_EQ(GetXDpi(&image), 300); // round(11811 / 39.37)
    EXPECT_EQ(GetYDpi(&image), 200);
    EXPECT_EQ(TextFromBilevel(&image)[1], ".######."); // complemented: entry 0 is the darker one
    FreeImageData(&image);

    EXPECT_EQ(ImageFromDibHandle(block.data(), block.size() - 1, &image), kImageNoMemory);
    EXPECT_EQ(ImageFromDibHandle(block.data(), 20, &image), kImageNoMemory);
    // A negative height marks a top-down DIB, which is refused.
    header.biHeight = -2;
    std::memcpy(block.data(), &header, 40);
    EXPECT_EQ(ImageFromDibHandle(block.data(), block.size(), &image), kImageNoMemory);
    header.biHeight = 2;
    header.biBitCount = 16;
    std::memcpy(block.data(), &header, 40);
    EXPECT_EQ(ImageFromDibHandle(block.data(), block.size(), nullptr), kImageNoMemory);
    EXPECT_EQ(ImageFromDibHandle(block.data(), block.size()), nullptr);
    header.biBitCount = 1;
    // Four bytes for each of these entries wraps to -4 in 32 bits, which would put the pixels
    // inside the block and let the size check pass.
    header.biClrUsed = 0xFFFFFFFF; // a palette far beyond the block
    std::memcpy(block.data(), &header, 40);
    EXPECT_EQ(ImageFromDibHandle(block.data(), block.size()), nullptr);
}

TEST(PageImage, DibHandleSkipsTheColoursUsedOfADeepDib) {
    // A packed 24-bit DIB of 2 x 1 that lists two colours after its header: the pixels follow them.
    std::vector<uint8_t> block(40 + 8 + 8);
    SBitmapInfoHeader header{40, 2, 1, 1, 24, 0, 8, 7800, 7800, 2, 0};
    std::memcpy(block.data(), &header, 40);
    // Filler that differs from the pixels, so reading them at offset 40 instead of 40 + 2 * 4 = 48
    // fails the comparison.
    std::memset(block.data() + 40, 0xEE, 8);
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    std::memcpy(block.data() + 48, pixels, 8);
    ImagePtr image(ImageFromDibHandle(block.data(), block.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GetImageType(image.get()), kImageRgb24);
    EXPECT_EQ(std::memcmp(GetImageRow(image.get(), 0), pixels, 6), 0);
}

// Arguments are the value, the unit it is in, the unit wanted and a factor. Unit 1 behaves as per
// metre and unit 2 as per inch: 11811 * 0.0254 is just under 300.
TEST(PageImage, ResolutionUnitConversions) {
    EXPECT_NEAR(ConvertResolutionUnits(11811, 1, 2, 0), 300.0, 0.001);
    EXPECT_NEAR(ConvertResolutionUnits(300, 2, 1, 0), 11811.02, 0.01);
    // Between unit 0 and unit 2 the last argument is the scale: 3300 / 300 = 11, and the next line
    // goes back by multiplying.
    EXPECT_DOUBLE_EQ(ConvertResolutionUnits(3300, 0, 2, 300), 11.0);
    EXPECT_DOUBLE_EQ(ConvertResolutionUnits(11, 2, 0, 300), 3300.0);
    EXPECT_DOUBLE_EQ(ConvertResolutionUnits(5, 0, 3, 1), 0.0);
    // Equal units return the value untouched, so the zero factor does not matter.
    EXPECT_DOUBLE_EQ(ConvertResolutionUnits(5, 1, 1, 0), 5.0);
    EXPECT_DOUBLE_EQ(ConvertResolutionUnits(5, 0, 1, 0), 0.0); // no division by a zero factor
    EXPECT_EQ(DpiToPelsPerMeter(300), 11811);
    // Too large for the integer result, so 0 is returned instead of an overflowing conversion.
    EXPECT_EQ(DpiToPelsPerMeter(1e30), 0);
}

TEST(ImageShell, OwnsRecordsAndGrowsInSteps) {
    ImageShell* shell = NewShell();
    ASSERT_NE(shell, nullptr);
    for (int i = 0; i < 130; ++i) {
        PageImage page;
        ASSERT_EQ(AllocImage(&page, 1, 1, kImageBilevel), kImageOk);
        page.tag = i;
        // The page is not freed in the loop, since FreeShell at the end releases the data of all
        // the records.
        ASSERT_EQ(PutInShell(shell, &page), kImageOk); // the data now belongs to the shell
    }
    EXPECT_EQ(shell->count, 130);
    // Room is added 128 entries at a time, so the 129th page raises the capacity to 256.
    EXPECT_EQ(shell->capacity, 256);
    EXPECT_EQ(GetShellImage(shell, 129)->tag, 129);
    // Index 130 is within the capacity but not within the count, and the count is the limit.
    EXPECT_EQ(GetShellImage(shell, 130), nullptr);
    EXPECT_EQ(GetShellImage(shell, -1), nullptr);
    EXPECT_EQ(PutInShell(shell, nullptr), kImageNoMemory);
    FreeShell(shell);
}

TEST(ImageShell, AppendThatCannotGrowReportsAndFails) {
    ImageShell shell;
    // Count equal to capacity forces the append to grow, and 128 more would pass INT32_MAX. No
    // records stand behind these numbers, so this shell must not go to FreeShell.
    shell.count = shell.capacity = INT32_MAX - 64; // no room for another 128 entries
    PageImage page;
    {
        // The inner scope ends the capture, which puts the default error hook back for the second
        // half of the test.
        CCapturedImageMessages captured;
        EXPECT_EQ(PutInShell(&shell, &page), kImageNoMemory);
        // Stops the test before errors[0] is read from an empty list.
        ASSERT_EQ(captured.errors.size(), 1u);
        EXPECT_EQ(captured.errors[0].routine, "AddImage");
        EXPECT_EQ(captured.errors[0].text, "Out of memory");
    }
    // The default hook reports and returns; the process goes on.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PutInShell(&shell, &page), kImageNoMemory);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "AddImage: Out of memory.\n");
}

// A message passes if its level is not above the threshold, so lower levels are the more urgent
// ones. The printed prefix depends on the level.
TEST(ImageHooks, MessagesPassTheLevelThreshold) {
    // Default threshold 1: a level-3 note is dropped, a level-1 error printed with its prefix.
    ::testing::internal::CaptureStderr();
    ReportImageMessage("Rotate", 3, kTextRotationAngle, 12.5);
    ReportImageMessage("Invert", 1, kTextTypeNotHandled);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "**** Invert: Image type not handled.\n");
    // The setter returns the previous level, which is kept so that later tests run with the
    // default again.
    const int old = SetImageMessageLevel(3);
    ::testing::internal::CaptureStderr();
    ReportImageMessage("Rotate", 3, kTextRotationAngle, 12.5);
    ReportImageMessage(nullptr, 7, kTextOutOfMemory);
    SetImageMessageLevel(old);
    // Level 7 is above the threshold 3 and dropped.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "  ** Rotate: Rotation d'image d'un angle = 12.500000.\n");
    // Without a hook nothing is passed on.
    const ImageMessageHookFn hook = SetImageMessageHook(nullptr);
    ::testing::internal::CaptureStderr();
    // Level 1 would pass the threshold, so the silence comes from the missing hook alone.
    ReportImageMessage("Invert", 1, kTextTypeNotHandled);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The hook is shared by the whole process; left at null, it would silence the messages of
    // later tests.
    SetImageMessageHook(hook);
}

} // namespace
