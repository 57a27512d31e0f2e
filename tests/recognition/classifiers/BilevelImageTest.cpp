/*
 * Checks how CImage stores, fills, copies and clips pixels, and how CVector changes its length and
 * values. Pixels are written by one route and read by another: SetPixel is compared with the raw
 * bytes that Buffer returns, Fill and Paste with GetPixel over the whole picture. Where single
 * pixels are judged, the image is first filled with a known value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "image/PageImage.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/FeatureVector.h"

namespace {

const uint8_t* Buffer(const CImage& image) {
    return GetImageBits(image.GetPageImage());
}

TEST(BilevelImage, PixelsAreMostSignificantBitFirstInBottomUpRows) {
    CImage one(1, 1);
    ASSERT_EQ(one.Fill(0), 0);
    // The step is negative because going one row down the picture goes one row back in the buffer.
    EXPECT_EQ(-one.GetRowStep(), 4) << "a row is padded to 4 bytes";
    one.SetPixel(0, 0, 1);
    EXPECT_EQ(Buffer(one)[0], 0x80);

    CImage nine(9, 3);
    ASSERT_EQ(nine.Fill(0), 0);
    const int32_t stride = -nine.GetRowStep();
    nine.SetPixel(8, 0, 1); // top row is the last stored row
    // Column 8 is the top bit of the row's second byte, and picture row 0 of 3 is stored third:
    // with a stride of 4 that is byte 4 * 2 + 1 = 9.
    EXPECT_EQ(Buffer(nine)[stride * 2 + 1], 0x80);
    nine.SetPixel(0, 2, 1); // bottom row is the first stored row
    EXPECT_EQ(Buffer(nine)[0], 0x80);
    EXPECT_EQ(nine.GetRow(1) + nine.GetRowStep(), nine.GetRow(2));
    EXPECT_EQ(nine.GetPixel(8, 0), 1);
    nine.SetPixel(8, 0, 0);
    EXPECT_EQ(nine.GetPixel(8, 0), 0);
}

TEST(BilevelImage, FillSetsOrClearsEveryPixelAndRefusesOtherTypes) {
    CImage image(13, 5);
    ASSERT_EQ(image.Fill(255), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(image.GetPixel(x, y), 1) << x << "," << y;
    ASSERT_EQ(image.Fill(0), 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(image.GetPixel(x, y), 0) << x << "," << y;

    PageImage* grey = NewImage();
    ASSERT_EQ(AllocImage(grey, 4, 4, kImageGrey), kImageOk);
    GetImageBits(grey)[0] = 7;
    CImage notBilevel;
    notBilevel.Attach(grey);
    EXPECT_EQ(notBilevel.Fill(255), -1);
    EXPECT_EQ(GetImageBits(grey)[0], 7);

    CImage empty;
    EXPECT_EQ(empty.Fill(0), -1);
}

TEST(BilevelImage, AttachingNullLeavesAnEmptyImage) {
    CImage image(4, 4);
    // Detach hands the pixels back to the caller, so the test frees them itself at the end.
    PageImage* held = image.Detach();
    image.Attach(nullptr);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_EQ(image.GetPageImage(), nullptr);
    FreeImage(held);
}

TEST(BilevelImage, CopyConstructorOwnsItsOwnPixels) {
    CImage source(20, 10);
    source.Fill(0);
    source.SetPixel(19, 9, 1);
    CImage copy(source.GetPageImage());
    EXPECT_EQ(copy.GetWidth(), 20);
    EXPECT_EQ(copy.GetHeight(), 10);
    EXPECT_EQ(copy.GetPixel(19, 9), 1);
    source.SetPixel(19, 9, 0);
    EXPECT_EQ(copy.GetPixel(19, 9), 1);
}

TEST(BilevelImage, OutsideCoordinatesReadZeroAndWriteNothing) {
    CImage image(8, 8);
    image.Fill(255);
    // Column or row 8 is the first one outside an 8 x 8 image. GetRow gets y only when y itself is
    // outside; for {-1, 0} and {8, 0} the row exists and only the column is wrong.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {8, 0}, {0, 8}, {INT32_MIN, INT32_MAX}}) {
        EXPECT_EQ(image.GetPixel(x, y), 0);
        image.SetPixel(x, y, 0);
        EXPECT_EQ(image.GetRow(y < 0 || y >= 8 ? y : 0) == nullptr, y < 0 || y >= 8);
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.GetPixel(x, y), 1);
}

TEST(BilevelImage, PasteClipsAtEveryEdge) {
    struct Case {
        int x, y;
        int firstColumn, lastColumn, firstRow, lastRow;
    };
    // A 10 x 10 source at column 95 would cover 95 to 104 and is cut to 95 to 99; at -5, -3 only
    // columns 0 to 4 and rows 0 to 6 remain. The last two cases expect nothing pasted, written as
    // a first index above the last, and their positions would overflow in careless 32-bit
    // arithmetic, as INT32_MAX + 10 does.
    for (const Case& c : {Case{95, 0, 95, 99, 0, 9}, Case{-5, -3, 0, 4, 0, 6}, Case{98, 97, 98, 99, 97, 99},
                          Case{INT32_MIN, 0, 1, 0, 1, 0}, Case{0, INT32_MAX, 1, 0, 1, 0}}) {
        CImage target(100, 100);
        target.Fill(0);
        CImage source(10, 10);
        source.Fill(255);
        target.Paste(c.x, c.y, source);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool inside =
                    x >= c.firstColumn && x <= c.lastColumn && y >= c.firstRow && y <= c.lastRow;
                ASSERT_EQ(target.GetPixel(x, y), inside ? 1 : 0)
                    << "paste at " << c.x << "," << c.y << ": " << x << "," << y;
            }
    }
}

TEST(FeatureVector, SetReplacesTheValues) {
    CVector empty(0);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetData(), nullptr);

    CVector vector(3);
    EXPECT_EQ(vector.GetAt(2), 0.0);
    const double values[] = {1.5, 2.5};
    vector.Set(2, values);
    EXPECT_EQ(vector.GetCount(), 2);
    EXPECT_EQ(vector.GetAt(1), 2.5);
    // Without a source the new values are zeros, and a count of 0 leaves no data even when a
    // source is given.
    vector.Set(4, nullptr);
    EXPECT_EQ(vector.GetCount(), 4);
    EXPECT_EQ(vector.GetAt(3), 0.0);
    vector.Set(0, values);
    EXPECT_EQ(vector.GetData(), nullptr);
}

} // namespace
