/*
 * Checks that an iterator over a one-bit image shows set bits as level 0 and clear bits as 255,
 * and turns written levels back into bits. Writes are checked on the image itself.
 */
#include <gtest/gtest.h>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/BilevelImageIterator.h"

namespace {

TEST(BilevelImageIterator, ReadsSetBitsAsBlackAndWritesBelow127AsSet) {
    CImage image(20, 3);
    image.Fill(0);
    image.SetPixel(7, 1, 1);
    CBilevelImageIterator it(image);
    it.MoveTo(7, 1);
    EXPECT_EQ(it.Read(), 0);
    EXPECT_EQ(it.ReadValue(), 0.0);
    it.NextX(); // into the next byte
    EXPECT_EQ(it.Read(), 255);
    EXPECT_EQ(it.ReadColour().green, 255.0);
    it.Write(126);
    EXPECT_EQ(image.GetPixel(8, 1), 1);
    it.PreviousX();
    // The pixel is set at this point, so 127 must clear it, while 126 has just set a clear one.
    it.Write(127);
    EXPECT_EQ(image.GetPixel(7, 1), 0);
    it.NextY();
    it.Write(0);
    EXPECT_EQ(image.GetPixel(7, 2), 1);
    it.PreviousY();
    it.PreviousY();
    it.Write(126);
    EXPECT_EQ(image.GetPixel(7, 0), 1);
    it.SetY(2);
    EXPECT_EQ(it.Read(), 0) << "(7, 2)";
    it.SetX(8);
    EXPECT_EQ(it.Read(), 255) << "(8, 2)";

    // Walking a row sets every pixel of it, across byte boundaries.
    it.MoveTo(0, 0);
    for (int x = 0; x < 20; ++x, it.NextX())
        it.Write(0);
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(image.GetPixel(x, 0), 1) << x;
    }
}

TEST(BilevelImageIterator, OutsideTheImageReadsWhiteAndWritesNothing) {
    CImage image(9, 2);
    image.Fill(255);
    CBilevelImageIterator it(image);
    it.MoveTo(-1, 0);
    EXPECT_EQ(it.Read(), 255);
    it.Write(0);
    it.NextX();
    EXPECT_EQ(it.Read(), 0) << "back inside at (0, 0)";
    it.MoveTo(9, 1);
    EXPECT_EQ(it.Read(), 255);
    it.Write(255);
    it.NextY();
    EXPECT_EQ(it.Read(), 255);
    it.Write(255);
    // The position keeps moving outside the image: from (9, 2) these steps pass (9, 1) and reach
    // (8, 1).
    it.PreviousY();
    it.PreviousX();
    EXPECT_EQ(it.Read(), 0) << "back inside at (8, 1)";
    // Every pixel started set, so an outside write of 255 that hit one would leave a 0 here.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(image.GetPixel(x, y), 1) << x << "," << y;
        }
    }
}

} // namespace
