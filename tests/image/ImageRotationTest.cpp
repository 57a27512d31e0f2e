#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "image/ImagePixels.h"
#include "image/ImageReduction.h"
#include "image/ImageRotation.h"
#include "image/PageImage.h"
#include "image/ShearDeskew.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// A 1-bit image with an irregular pattern, so every misplaced pixel shows.
ImagePtr Pattern(int32_t width, int32_t height) {
    ImagePtr image(NewBilevelImage(height, width));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if ((x * 7 + y * 13 + x * y) % 5 < 2)
                SetPixel(image.get(), x, y);
    return image;
}

uint8_t GreyAt(const PageImage* image, int32_t x, int32_t y) {
    return GetImageRow(image, y)[x];
}

TEST(ImageRotation, QuarterTurnsMoveEveryPixel) {
    ImagePtr src = Pattern(21, 10);
    src->originX = 5.0;
    PageImage anticlockwise;
    PageImage clockwise;
    ASSERT_EQ(Rotate(&anticlockwise, src.get(), 90.0, 1), kImageOk);
    ASSERT_EQ(Rotate(&clockwise, src.get(), 270.0, 1), kImageOk); // 270 is a quarter turn clockwise
    ASSERT_EQ(anticlockwise.header->biWidth, 10);
    ASSERT_EQ(anticlockwise.header->biHeight, 21);
    for (int32_t r = 0; r < 21; ++r) {
        for (int32_t c = 0; c < 10; ++c) {
            ASSERT_EQ(PixelSet(&anticlockwise, c, r), PixelSet(src.get(), 21 - 1 - r, c));
            ASSERT_EQ(PixelSet(&clockwise, c, r), PixelSet(src.get(), r, 10 - 1 - c));
        }
    }
    // Placement: moved by (0, w) and turned a quarter anticlockwise; (h, 0) and a quarter back clockwise.
    EXPECT_NEAR(anticlockwise.angle, 1.570796326794895, 1e-12);
    EXPECT_NEAR(anticlockwise.originX, 0.0, 1e-9);
    EXPECT_NEAR(anticlockwise.originY, 21.0 - 5.0, 1e-9);
    EXPECT_NEAR(clockwise.angle, -1.570796326794895, 1e-12);
    EXPECT_NEAR(clockwise.originX, 10.0, 1e-9);
    EXPECT_NEAR(clockwise.originY, 5.0, 1e-9);
    FreeImageData(&anticlockwise);
    FreeImageData(&clockwise);

    ImagePtr grey = GreyImage(3, 2, [](int x, int y) { return 10 * y + x; });
    PageImage turned;
    ASSERT_EQ(RotateQuarter(&turned, grey.get(), false), kImageOk);
    EXPECT_EQ(GreyAt(&turned, 0, 0), 2);
    EXPECT_EQ(GreyAt(&turned, 1, 2), 10);
    FreeImageData(&turned);
}

TEST(ImageRotation, RotateImageSwapsResolutionsOnlyForPlusOrMinusNinety) {
    struct SCase {
        double angle;
        bool swapped;
        int32_t width;
    };
    for (const SCase c : {SCase{90, true, 4}, SCase{-90, true, 4}, SCase{270, false, 4}, SCase{180, false, 6},
                          SCase{-180, false, 6}}) {
        SCOPED_TRACE(c.angle);
        ImagePtr image = Pattern(6, 4);
        SetXDpi(image.get(), 300);
        SetYDpi(image.get(), 150);
        ASSERT_EQ(RotateImage(image.get(), c.angle), kImageOk);
        EXPECT_EQ(image->header->biWidth, c.width);
        EXPECT_EQ(GetXDpi(image.get()), c.swapped ? 150 : 300);
        EXPECT_EQ(GetYDpi(image.get()), c.swapped ? 300 : 150);
    }
}

TEST(ImageRotation, HalfTurnsKeepPartialBytes) {
    for (int32_t width : {13, 16, 1}) {
        SCOPED_TRACE(width);
        ImagePtr src = Pattern(width, 5);
        PageImage half;
        ASSERT_EQ(Rotate(&half, src.get(), -180.0, 1), kImageOk);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < width; ++x)
                ASSERT_EQ(PixelSet(&half, x, y), PixelSet(src.get(), width - 1 - x, 5 - 1 - y));
        if (width % 8) {
            EXPECT_EQ(GetImageRow(&half, 0)[(width - 1) / 8] & (0xFF >> (width % 8)), 0);
        }
        EXPECT_NEAR(half.angle, 3.14159265358979, 1e-12);
        EXPECT_NEAR(half.originX, width, 1e-9);
        FreeImageData(&half);
    }
    ImagePtr grey = GreyImage(3, 2, [](int x, int y) { return 10 * y + x; });
    PageImage half;
    ASSERT_EQ(RotateHalf(&half, grey.get()), kImageOk);
    EXPECT_EQ(GreyAt(&half, 0, 0), 12);
    EXPECT_EQ(GreyAt(&half, 2, 1), 0);
    FreeImageData(&half);
}

TEST(ImageRotation, UnsupportedTypesAreRefused) {
    CCapturedImageMessages captured;
    ImagePtr colour(NewImage());
    ASSERT_EQ(AllocImage(colour.get(), 2, 2, kImageRgb24), kImageOk);
    PageImage out;
    EXPECT_EQ(RotateQuarter(&out, colour.get(), true), kImageBadType);
    EXPECT_EQ(RotateHalf(&out, colour.get()), kImageBadType);
    EXPECT_EQ(RotateFree(&out, colour.get(), 10.0, 1), kImageBadType);
    EXPECT_TRUE(captured.Has("Rotate", "Image type not supported"));
    EXPECT_EQ(RotateImage(colour.get(), 90.0), kImageNoMemory);
    EXPECT_EQ(colour->header->biBitCount, 24);
    ASSERT_TRUE(captured.Has("Rotate", "Rotation d'image d'un angle = 90.000000"));
    for (const auto& message : captured.messages)
        EXPECT_EQ(message.level, message.text.starts_with("Rotation") ? 3 : 1);
}

TEST(ImageRotation, FreeRotationOfBilevelImage) {
    // Too small a turn to change the size: a plain copy.
    ImagePtr big = Pattern(1000, 1000);
    PageImage copy;
    ASSERT_EQ(Rotate(&copy, big.get(), 0.01, 1), kImageOk);
    EXPECT_EQ(copy.header->biWidth, 1000);
    EXPECT_EQ(std::memcmp(copy.bits, big->bits, size_t(big->bytesPerRow) * 1000), 0);
    FreeImageData(&copy);

    // A horizontal line turned 30 degrees anticlockwise rises to the right.
    ImagePtr line(NewBilevelImage(40, 100));
    for (int32_t x = 10; x < 90; ++x)
        SetPixel(line.get(), x, 20);
    PageImage turned;
    ASSERT_EQ(Rotate(&turned, line.get(), 30.0, 1), kImageOk);
    const double a = 30.0 / 57.29577951308238;
    EXPECT_EQ(turned.header->biWidth, int32_t(40 * std::sin(a) + 100 * std::cos(a) + 0.5));
    EXPECT_EQ(turned.header->biHeight, int32_t(100 * std::sin(a) + 40 * std::cos(a) + 0.5));
    // Every set pixel is moved; a few land on the same target pixel.
    EXPECT_LE(CountSet(&turned), 80);
    EXPECT_GE(CountSet(&turned), 70);
    int32_t leftRow = -1;
    int32_t rightRow = -1;
    for (int32_t y = 0; y < turned.header->biHeight; ++y) {
        for (int32_t x = 0; x < turned.header->biWidth; ++x) {
            if (!PixelSet(&turned, x, y))
                continue;
            if (leftRow < 0 || x < 30)
                leftRow = x < 30 ? y : leftRow;
            if (x > turned.header->biWidth - 30)
                rightRow = y;
        }
    }
    EXPECT_LT(rightRow, leftRow);
    EXPECT_NEAR(turned.angle, 30.0 * 3.14159265358979 / 180.0, 1e-12);
    FreeImageData(&turned);
}

TEST(ImageRotation, FreeRotationBySamplingFillsTheCorners) {
    ImagePtr grey = GreyImage(20, 20, [](int, int) { return 100; });
    for (int fill : {1, 0}) {
        PageImage turned;
        ASSERT_EQ(RotateFree(&turned, grey.get(), 45.0, fill), kImageOk);
        EXPECT_EQ(turned.header->biWidth, 28);
        EXPECT_EQ(GreyAt(&turned, 0, 0), fill ? 255 : 0);
        EXPECT_EQ(GreyAt(&turned, 14, 14), 100);
        FreeImageData(&turned);
    }
    // 1-bit by sampling (reached through Rotate without fill): outside is set without fill.
    ImagePtr clear(NewBilevelImage(20, 20));
    PageImage turned;
    ASSERT_EQ(Rotate(&turned, clear.get(), 45.0, 0), kImageOk);
    EXPECT_TRUE(PixelSet(&turned, 0, 0));
    EXPECT_FALSE(PixelSet(&turned, 14, 14));
    FreeImageData(&turned);
}

// The grey value of a box by the reduction's rule.
uint8_t BoxGrey(const PageImage* src, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    int64_t set = 0;
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            set += PixelSet(src, int32_t(x), int32_t(y));
    return uint8_t(255 - set * 255 / ((x1 - x0) * (y1 - y0)));
}

TEST(ImageReduction, BoxesOfSetBitsBecomeGrey) {
    // 2 x 2 halving: one set pixel of four gives 191; a box of four by the general rule gives 192.
    ImagePtr square(BilevelFromText({"#.", ".."}));
    PageImage halved;
    ASSERT_EQ(HalveToGrey(&halved, square.get()), kImageOk);
    EXPECT_EQ(GreyAt(&halved, 0, 0), 191);
    FreeImageData(&halved);
    ImagePtr strip(BilevelFromText({"#.......", "........"}));
    PageImage reduced;
    ASSERT_EQ(ReduceToGrey(&reduced, strip.get(), 2, 1), kImageOk); // boxes of 4 x 2
    EXPECT_EQ(GreyAt(&reduced, 0, 0), 255 - 255 / 8);
    FreeImageData(&reduced);
    ImagePtr row(BilevelFromText({"#......."}));
    ASSERT_EQ(ReduceToGrey(&reduced, row.get(), 2, 1), kImageOk); // boxes of 4 x 1
    EXPECT_EQ(GreyAt(&reduced, 0, 0), 192);
    FreeImageData(&reduced);

    // Whole pages against the rule, with widths that leave partial bytes and uneven boxes.
    ImagePtr page = Pattern(37, 23);
    ASSERT_EQ(HalveToGrey(&halved, page.get()), kImageOk);
    ASSERT_EQ(halved.header->biWidth, 18);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 18; ++x)
            ASSERT_EQ(
                GreyAt(&halved, x, y),
                uint8_t(((4 - (255 - BoxGrey(page.get(), 2 * x, 2 * x + 2, 2 * y, 2 * y + 2)) / 63) * 255) >>
                        2));
    FreeImageData(&halved);
    ASSERT_EQ(ReduceToGrey(&reduced, page.get(), 10, 7), kImageOk);
    int64_t top = 0;
    for (int32_t j = 0; j < 7; ++j) {
        const int64_t bottom = (j + 1) * 23 / 7;
        for (int32_t i = 0; i < 10; ++i)
            ASSERT_EQ(GreyAt(&reduced, i, j),
                      BoxGrey(page.get(), i * 37 / 10, i == 9 ? 37 : (i + 1) * 37 / 10, top, bottom));
        top = bottom;
    }
    FreeImageData(&reduced);

    PageImage refused;
    EXPECT_EQ(ReduceToGrey(&refused, GreyImage(4, 4, [](int, int) { return 0; }).get(), 2, 2), kImageBadType);
    EXPECT_EQ(ReduceToGrey(&refused, page.get(), 0, 2), kImageBadType);
}

TEST(ImageReduction, DisplayReductionSetsNearlyFullBoxes) {
    // Boxes of 4 x 4: all sixteen set gives grey 0 (set); fifteen give 16 (set, below 20); fourteen give 32.
    ImagePtr page(NewBilevelImage(4, 12));
    FillBilevelRect(page.get(), 0, 0, 12, 4, 1);
    GetImageRow(page.get(), 0)[0] &= 0x7F;           // box 0: one clear pixel
    GetImageRow(page.get(), 1)[1] &= uint8_t(~0x50); // box 2: two clear pixels
    PageImage* reduced = ReduceBilevelImage(page.get(), 3, 1, 20);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(TextFromBilevel(reduced)[0], "##.");
    FreeImage(reduced);
}

TEST(ShearDeskew, DisabledOrZeroAngleChangesNothing) {
    ImagePtr page = Pattern(45, 30);
    GetImageRow(page.get(), 3)[7] = 0x55; // padding bits too
    PageImage before;
    ASSERT_EQ(CopyImage(&before, page.get()), kImageOk);
    EXPECT_EQ(ShearRotateImage(page.get(), 5.0, 0), 0);
    EXPECT_EQ(ShearRotateImage(page.get(), 0.0, 1), 1);
    EXPECT_EQ(std::memcmp(before.bits, page->bits, size_t(page->bytesPerRow) * 30), 0);
    FreeImageData(&before);
}

TEST(ShearDeskew, AnImageTheShearsCannotTurnIsReportedAsNotDone) {
    EXPECT_EQ(ShearRotateImage(nullptr, 5.0, 1), 0);
    PageImage empty;
    EXPECT_EQ(ShearRotateImage(&empty, 5.0, 1), 0);
    // A depth the shears do not handle, and a row too long to address: nothing is touched.
    SBitmapInfoHeader header{};
    header.biSize = 40;
    header.biPlanes = 1;
    uint8_t bits[64] = {};
    for (auto [width, bitCount] : {std::pair{16, 2}, std::pair{16, 0}, std::pair{INT32_MAX, 32}}) {
        header.biWidth = width;
        header.biHeight = 4;
        header.biBitCount = uint16_t(bitCount);
        EXPECT_EQ(ShearRotateImage(&header, bits, 5.0, 1), 0) << bitCount;
    }
    EXPECT_TRUE(std::all_of(std::begin(bits), std::end(bits), [](uint8_t b) { return b == 0; }));
    // A page that is turned says so.
    ImagePtr page = Pattern(45, 30);
    EXPECT_EQ(ShearRotateImage(page.get(), 5.0, 1), 1);
}

TEST(Rotation, AnAngleThatIsNoNumberIsRefused) {
    ImagePtr page = Pattern(45, 30);
    for (double angle : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        PageImage result;
        EXPECT_EQ(Rotate(&result, page.get(), angle, 1), kImageBadType) << angle;
        EXPECT_EQ(Rotate(&result, page.get(), angle, 0), kImageBadType) << angle;
    }
    EXPECT_EQ(RotateImage(page.get(), std::nan("")), kImageNoMemory);
    EXPECT_EQ(page->header->biWidth, 45);
}

TEST(ShearDeskew, AnglesNearAHalfTurnOrNotANumberKeepTheShiftsInRange) {
    // Near 180 degrees the row shift grows without bound; it is clamped to a whole row, which empties it.
    for (double angle : {179.999, 180.0, -180.0, std::nan("")}) {
        ImagePtr page = Pattern(45, 30);
        EXPECT_EQ(ShearRotateImage(page.get(), angle, 1), 1) << angle;
    }
    ImagePtr page = Pattern(45, 30);
    PageImage before;
    ASSERT_EQ(CopyImage(&before, page.get()), kImageOk);
    ShearRotateImage(page.get(), std::nan(""), 1);
    EXPECT_EQ(std::memcmp(before.bits, page->bits, size_t(page->bytesPerRow) * 30), 0);
    FreeImageData(&before);
}

// Row of the first set pixel in column x, counted from the top; -1 when there is none.
int32_t FirstSetRow(const PageImage* image, int32_t x) {
    for (int32_t y = 0; y < image->header->biHeight; ++y)
        if (PixelSet(image, x, y))
            return y;
    return -1;
}

TEST(ShearDeskew, ShearsTurnLikeTheExactRotationOfTheNegatedAngle) {
    // A horizontal line of ink across the middle of a page. The shears work on the slots' normal form (set
    // bits are paper, so the uncovered bands are paper too); the exact rotation moves set (ink) pixels. Both,
    // the shears by 4 degrees and the exact turn by -4 (clockwise), lower the line's right end alike.
    ImagePtr ink(NewBilevelImage(200, 400));
    for (int32_t x = 50; x < 350; ++x)
        SetPixel(ink.get(), x, 100);
    PageImage exact;
    ASSERT_EQ(Rotate(&exact, ink.get(), -4.0, 1), kImageOk);
    ImagePtr paper(NewImage());
    ASSERT_EQ(CopyImage(paper.get(), ink.get()), kImageOk);
    Invert(paper.get());
    ASSERT_EQ(ShearRotateImage(paper.get(), 4.0, 1), 1);
    EXPECT_EQ(paper->header->biWidth, 400); // same size
    Invert(paper.get());
    const int32_t left = FirstSetRow(paper.get(), 100);
    const int32_t right = FirstSetRow(paper.get(), 300);
    EXPECT_NEAR(right - left, 200 * std::tan(4.0 / 57.29577951308238), 2.0);
    EXPECT_EQ(CountSet(paper.get()), 300); // shears move pixels without losing or doubling any
    const int32_t dx = (exact.header->biWidth - 400) / 2;
    const int32_t exactLeft = FirstSetRow(&exact, 100 + dx);
    const int32_t exactRight = FirstSetRow(&exact, 300 + dx);
    EXPECT_NEAR(right - left, exactRight - exactLeft, 2.0);
    FreeImageData(&exact);
}

// Each pixel lands where ShearRotatePoint says, and ShearUnrotatePoint finds where it came from.
TEST(ShearDeskew, EveryPixelLandsWhereThePointMapSays) {
    const struct {
        int32_t x, y;
    } points[] = {{0, 0}, {3, 150}, {199, 10}, {150, 77}, {299, 199}, {120, 120}};
    for (double angle : {1.3, -0.9, 2.0}) {
        for (const auto& point : points) {
            SCOPED_TRACE(std::to_string(angle) + " " + std::to_string(point.x) + "," +
                         std::to_string(point.y));
            ImagePtr page(NewBilevelImage(200, 300));
            SetPixel(page.get(), point.x, point.y);
            Invert(page.get()); // the shears' normal form: set bits are paper
            ASSERT_EQ(ShearRotateImage(page.get(), angle, 1), 1);
            Invert(page.get());
            int32_t x = point.x, y = point.y;
            ShearRotatePoint(300, 200, angle, x, y);
            if (x < 0 || y < 0 || x >= 300 || y >= 200) {
                EXPECT_EQ(CountSet(page.get()), 0); // pushed off the page
                continue;
            }
            EXPECT_EQ(CountSet(page.get()), 1);
            EXPECT_TRUE(PixelSet(page.get(), x, y));
            ShearUnrotatePoint(300, 200, angle, x, y);
            EXPECT_EQ(x, point.x);
            EXPECT_EQ(y, point.y);
        }
    }
}

TEST(ShearDeskew, UncoveredPixelsBySampleDepth) {
    // 1-bit: set bits enter; 8-bit: zero bytes.
    ImagePtr page(NewBilevelImage(60, 60));
    ShearRotateImage(page.get(), 10.0, 1);
    EXPECT_TRUE(PixelSet(page.get(), 0, 0));
    EXPECT_TRUE(PixelSet(page.get(), 59, 59));
    EXPECT_FALSE(PixelSet(page.get(), 30, 30));
    ImagePtr grey = GreyImage(60, 60, [](int, int) { return 200; });
    ShearRotateImage(grey.get(), 10.0, 1);
    EXPECT_EQ(GreyAt(grey.get(), 0, 0), 0);
    EXPECT_EQ(GreyAt(grey.get(), 30, 30), 200);
}

TEST(ShearDeskew, RowAndColumnSteps) {
    // A 1-bit row of 12 pixels in 4 bytes; moving right takes in set pixels at the start, moving left takes
    // them from the (set) padding.
    ImagePtr row(BilevelFromText({"#..#......#."}));
    ShiftRow(GetImageRow(row.get(), 0), 12, 1, 4, 3);
    EXPECT_EQ(TextFromBilevel(row.get())[0], "####..#.....");
    ShiftRow(GetImageRow(row.get(), 0), 12, 1, 4, -5);
    EXPECT_EQ(TextFromBilevel(row.get())[0], ".#.....#####");
    ShiftRow(GetImageRow(row.get(), 0), 12, 1, 4, -30);
    EXPECT_EQ(TextFromBilevel(row.get())[0], "############");

    ImagePtr grey = GreyImage(3, 1, [](int x, int) { return 10 + x; });
    ShiftRow(GetImageRow(grey.get(), 0), 3, 8, 4, 1);
    EXPECT_EQ(std::vector<uint8_t>(grey->bits, grey->bits + 3), (std::vector<uint8_t>{0, 10, 11}));

    // Columns move along the stored rows: positive shifts move pixels up the page.
    ImagePtr column(BilevelFromText({"...", ".#.", "...", "..."}));
    ShiftColumn(column->bits, 4, 1, column->bytesPerRow, 1, 1);
    EXPECT_EQ(TextFromBilevel(column.get()), (std::vector<std::string>{".#.", "...", "...", ".#."}));
    ShiftColumn(column->bits, 4, 1, column->bytesPerRow, 2, -2);
    EXPECT_EQ(TextFromBilevel(column.get()), (std::vector<std::string>{".##", "..#", "...", ".#."}));
    ShiftColumn(column->bits, 4, 1, column->bytesPerRow, 40, 1); // beyond the row: nothing
}

} // namespace

// One destination record reused for every kernel in a row: each frees the image it held, kernels may write
// over their own source, and moving a record hands its block on. AddressSanitizer reports any leak or double
// free of these blocks when the suite ends.
TEST(ImageOwnership, ADestinationReusedAcrossKernelsFreesWhatItHeld) {
    static_assert(!std::is_copy_constructible_v<PageImage> && !std::is_copy_assignable_v<PageImage>);
    static_assert(std::is_nothrow_move_constructible_v<PageImage> &&
                  std::is_nothrow_move_assignable_v<PageImage>);
    ImagePtr page = Pattern(45, 30);
    PageImage dest;
    ASSERT_EQ(Rotate(&dest, page.get(), 90.0, 1), kImageOk);
    EXPECT_EQ(dest.header->biWidth, 30);
    ASSERT_EQ(Rotate(&dest, page.get(), 7.0, 1), kImageOk);
    ASSERT_EQ(RotateHalf(&dest, page.get()), kImageOk);
    ASSERT_EQ(RotateQuarter(&dest, page.get(), true), kImageOk);
    ASSERT_EQ(RotateBilevelFree(&dest, page.get(), 3.0), kImageOk);
    ASSERT_EQ(RotateBilevelFree(&dest, page.get(), 0.0), kImageOk); // a plain copy
    EXPECT_EQ(ShearRotateImage(&dest, 2.0, 1), 1);                  // deskew in place
    ASSERT_EQ(ReduceToGrey(&dest, page.get(), 20, 13), kImageOk);
    EXPECT_EQ(dest.header->biWidth, 20);
    ASSERT_EQ(HalveToGrey(&dest, page.get()), kImageOk);
    EXPECT_EQ(dest.header->biWidth, 22);
    ASSERT_EQ(CropImage(&dest, page.get(), 3, 4, 10, 9), kImageOk);
    ASSERT_EQ(CopyImage(&dest, page.get()), kImageOk);

    // Kernels over their own image.
    ASSERT_EQ(Rotate(&dest, &dest, 90.0, 1), kImageOk);
    EXPECT_EQ(dest.header->biWidth, 30);
    ASSERT_EQ(RotateHalf(&dest, &dest), kImageOk);
    ASSERT_EQ(CopyImage(&dest, &dest), kImageOk);
    EXPECT_EQ(dest.header->biWidth, 30);
    ASSERT_EQ(RotateImage(&dest, 90.0), kImageOk);
    // Four quarter turns in all: the page as it was.
    ASSERT_EQ(dest.header->biWidth, 45);
    EXPECT_EQ(std::memcmp(dest.bits, page->bits, size_t(page->bytesPerRow) * 30), 0);

    // Allocating over a live image replaces it; a refused allocation leaves it as it was.
    ASSERT_EQ(AllocImage(&dest, 5, 6, kImageGrey), kImageOk);
    EXPECT_EQ(AllocImage(&dest, 0, 6, kImageGrey), kImageBadType);
    EXPECT_EQ(dest.header->biWidth, 6);

    // A move hands the block on and leaves the source empty; freeing both is safe.
    PageImage moved = std::move(dest);
    EXPECT_EQ(dest.header, nullptr);
    EXPECT_EQ(moved.header->biWidth, 6);
    dest = std::move(moved);
    FreeImageData(&moved);
    FreeImageData(&dest);
    FreeImageData(&dest);
    EXPECT_EQ(dest.header, nullptr);
}
