#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"

namespace {

// A grey picture of width x height, every pixel `value`.
sagacor::Image Plain(int width, int height, unsigned char value) {
    return sagacor::Image(unsigned(width), unsigned(height), 1, 1, value);
}

// The columns of the canvas row y that are dark (below 128), as a string of '#' and '.'.
std::string DarkColumns(const sagacor::Image& image, int y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x)
        row += image(unsigned(x), unsigned(y)) < 128 ? '#' : '.';
    return row;
}

} // namespace

TEST(ClassifierImages, CutsTakeZeroOutsideTheSource) {
    sagacor::Image source(10, 5, 1, 1, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            source(unsigned(x), unsigned(y)) = static_cast<unsigned char>(100 + 10 * y + x);
    // Reaching past the right edge: columns 7 to 9 are the source's, 10 and 11 are 0.
    sagacor::CImgHolder cut = sagacor::CropImage(source, {7, 1, 5, 2});
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->width(), 5);
    ASSERT_EQ(cut->height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ((*cut)(unsigned(x), unsigned(y)), x < 3 ? 100 + 10 * (y + 1) + 7 + x : 0)
                << x << "," << y;
    // Above and left of the source.
    cut = sagacor::CropImage(source, {-2, -1, 3, 2});
    ASSERT_TRUE(cut);
    EXPECT_EQ((*cut)(0, 0), 0);
    EXPECT_EQ((*cut)(2, 0), 0);
    EXPECT_EQ((*cut)(1, 1), 0);
    EXPECT_EQ((*cut)(2, 1), 100);
    // Wholly outside, far out: all 0.
    cut = sagacor::CropImage(source, {2147483600, 3, 40, 2});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->max(), 0);
    // No area, or a side over the limit: no cut.
    EXPECT_FALSE(sagacor::CropImage(source, {1, 1, 0, 3}));
    EXPECT_FALSE(sagacor::CropImage(source, {1, 1, 3, -1}));
    EXPECT_FALSE(sagacor::CropImage(source, {1, 1, 65536, 1}));
    // Every channel is cut.
    sagacor::Image colour(4, 4, 1, 3, 9);
    cut = sagacor::CropImage(colour, {2, 2, 3, 3});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->spectrum(), 3);
    EXPECT_EQ((*cut)(0, 0, 0, 2), 9);
    EXPECT_EQ((*cut)(2, 0, 0, 2), 0);
}

TEST(ClassifierImages, FittingCentresTheScaledCutOnAWhiteCanvas) {
    // 58 x 29 becomes 29 x 15 (14.5 + 0.5 truncated) at row 7.
    sagacor::CImgHolder canvas = sagacor::FitToCanvas(Plain(58, 29, 0), 29, 29);
    ASSERT_TRUE(canvas);
    ASSERT_EQ(canvas->width(), 29);
    ASSERT_EQ(canvas->height(), 29);
    for (int y = 0; y < 29; ++y)
        EXPECT_EQ(DarkColumns(*canvas, y), std::string(29, y >= 7 && y < 22 ? '#' : '.')) << y;

    // A 1 x 40 stroke keeps width 1, takes height 29 and sits at column 14.
    canvas = sagacor::FitToCanvas(Plain(1, 40, 0), 29, 29);
    for (int y = 0; y < 29; ++y)
        EXPECT_EQ(DarkColumns(*canvas, y), std::string(14, '.') + "#" + std::string(14, '.')) << y;
}

TEST(ClassifierImages, KeepAspectSizes) {
    struct Case {
        int w;
        int h;
        int width;
        int height;
    };
    const Case cases[] = {
        {58, 29, 29, 15}, {1, 40, 1, 29},   {100, 37, 29, 11},
        {29, 29, 29, 29}, {10, 10, 29, 29}, {2000, 3, 29, 1}, // a height of 0 becomes 1
        {3, 2000, 1, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        sagacor::CImgHolder scaled = sagacor::ScaleImage(Plain(c.w, c.h, 50), 29, 29, true);
        EXPECT_EQ(scaled->width(), c.width);
        EXPECT_EQ(scaled->height(), c.height);
    }
    sagacor::CImgHolder free = sagacor::ScaleImage(Plain(58, 29, 50), 20, 25, false);
    EXPECT_EQ(free->width(), 20);
    EXPECT_EQ(free->height(), 25);
}

TEST(ClassifierImages, EnlargingInterpolatesLinearly) {
    // A 10 x 10 ramp, 20 per column, grows to 29 x 29: column 1 lies 9/28 of the way from 0 to 20, and the
    // last column, reached by adding that step 28 times, falls just short of 180.
    sagacor::Image ramp(10, 10, 1, 1, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ramp(unsigned(x), unsigned(y)) = static_cast<unsigned char>(20 * x);
    sagacor::CImgHolder scaled = sagacor::FitToCanvas(ramp, 29, 29);
    for (const int y : {0, 13, 28}) {
        EXPECT_EQ((*scaled)(0, unsigned(y)), 0);
        EXPECT_EQ((*scaled)(1, unsigned(y)), 6);
        EXPECT_EQ((*scaled)(28, unsigned(y)), 179);
        for (int x = 1; x < 29; ++x)
            EXPECT_GE((*scaled)(unsigned(x), unsigned(y)), (*scaled)(unsigned(x - 1), unsigned(y)));
    }
}

TEST(ClassifierImages, ShrinkingAveragesSourceBlocks) {
    // 100 x 37 into 29 x 29 gives 29 x 11, sx = 100 / 29 and sy = 37 / 11.
    sagacor::Image source(100, 37, 1, 1, 0);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 100; ++x)
            source(unsigned(x), unsigned(y)) = static_cast<unsigned char>((7 * x + 13 * y) % 251);
    auto average = [&source](int x0, int x1, int y0, int y1) {
        int sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += source(unsigned(x), unsigned(y));
        return sum / ((x1 - x0) * (y1 - y0));
    };
    sagacor::CImgHolder scaled = sagacor::ScaleImage(source, 29, 29, true);
    ASSERT_EQ(scaled->width(), 29);
    ASSERT_EQ(scaled->height(), 11);
    // Output (0, 0): columns 0 to 2 (3.45 + 0.5 truncated), rows 0 to 2.
    EXPECT_EQ((*scaled)(0, 0), average(0, 3, 0, 3));
    // Output (14, 5): X = 14 sx = 48.28, columns 48 to 51; Y = 5 sy = 16.82, rows 17 to 19.
    EXPECT_EQ((*scaled)(14, 5), average(48, 52, 17, 20));
    // Output (28, 10): X = 96.55 gives columns 97 up to 100, a bound at the source's width, lowered to 99;
    // Y = 33.64 gives rows 34 up to 37, the source's height, lowered to 36.
    EXPECT_EQ((*scaled)(28, 10), average(97, 99, 34, 36));
}

TEST(ClassifierImages, OnlyGreyImagesScale) {
    try {
        sagacor::ScaleImage(sagacor::Image(10, 10, 1, 3, 0), 29, 29, true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "only scaling grayscale images supported");
    }
    EXPECT_TRUE(sagacor::ScaleImage(sagacor::Image(), 29, 29, true)->is_empty());
    sagacor::CImgHolder canvas = sagacor::FitToCanvas(sagacor::Image(), 29, 29);
    EXPECT_EQ(canvas->min(), 255);
}
