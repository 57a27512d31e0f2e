#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/NormalizedPictureInterface.h"
#include "recognition/classifiers/NormalizedPictureInterfaceOld.h"
#include "recognition/classifiers/PictureInterface.h"
#include "recognition/classifiers/RoundTwoStep.h"
#include "recognition/engine/PixelRect.h"

namespace {

TPixelRect Box(int32_t width, int32_t height) {
    TPixelRect box;
    box.Set(0, 0, width, height);
    return box;
}

// A cleared image with the pixels set where ink says so.
void Draw(CImage& image, const std::function<bool(int, int)>& ink) {
    ASSERT_EQ(image.Fill(0), 0);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (ink(x, y))
                image.SetPixel(x, y, 1);
}

void ExpectGrid(const CPictureInterface& window, const std::function<int(int, int)>& expected,
                const char* what) {
    ASSERT_EQ(window.GetWidth(), 64);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            ASSERT_EQ(window.GetPixel(x, y), expected(x, y)) << what << ": cell " << x << "," << y;
}

TEST(RoundTwoStep, RoundsUpFromFiftySixHundredthsAndTruncatesNegatives) {
    struct Case {
        double x;
        int expected;
    };
    for (const Case& c : {Case{0.55, 0},
                          {0.56, 1},
                          {1.5, 1},
                          {2.99, 3},
                          {-0.7, 0},
                          {-1.7, -1},
                          {0.0, 0},
                          {0.06, 0},
                          {0.6, 1},
                          {100.0, 100},
                          {0.5625, 1},
                          {-0.5625, 0}})
        EXPECT_EQ(RoundTwoStep(c.x), c.expected) << c.x;
    EXPECT_EQ(RoundTwoStep(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(RoundTwoStep(1e300), INT32_MAX);
    EXPECT_EQ(RoundTwoStep(-1e300), INT32_MIN);
}

TEST(PictureWindow, ReadsOneColumnAndRowMoreThanItsSize) {
    CImage image(20, 20);
    ASSERT_EQ(image.Fill(255), 0);
    CPictureInterface window;
    window.Attach(&image, Box(11, 6), 3, 2); // right - left = 10, bottom - top = 5
    EXPECT_EQ(window.GetLeft(), 3);
    EXPECT_EQ(window.GetRight(), 13);
    EXPECT_EQ(window.GetWidth(), 10);
    EXPECT_EQ(window.GetHeight(), 5);
    EXPECT_EQ(window.GetPixel(10, 5), 1);
    for (auto [x, y] : {std::pair{11, 0}, {-1, 0}, {0, 6}, {0, -1}, {INT32_MAX, 0}, {0, INT32_MIN}})
        EXPECT_EQ(window.GetPixel(x, y), -1) << x << "," << y;
    EXPECT_EQ(window.GetHorizontalRun({0, 0}).length, 11);

    // A window reaching past the image reads its outside pixels as clear.
    window.Attach(&image, Box(4, 4), 18, 18);
    EXPECT_EQ(window.GetPixel(1, 1), 1);
    EXPECT_EQ(window.GetPixel(2, 1), 0);

    // A box of width 0 or less still answers a width of 1, and reads nothing.
    window.Attach(&image, Box(0, 3), 0, 0);
    EXPECT_EQ(window.GetWidth(), 1);
    EXPECT_EQ(window.GetPixel(0, 0), -1);
}

TEST(PictureWindow, RunsOnACrossStopAtTheWindowEdge) {
    CImage image(9, 9);
    Draw(image, [](int x, int y) { return (y == 4 && x >= 1 && x <= 7) || (x == 4 && y >= 2); });
    CPictureInterface window;
    window.Attach(&image, Box(9, 9), 0, 0);

    struct Case {
        ERunDirection direction;
        TWindowPoint p;
        int value;
        TWindowPoint start, end;
        int length;
    };
    for (const Case& c : {
             Case{ERunDirection::Horizontal, {4, 4}, 1, {1, 4}, {8, 4}, 7},
             Case{ERunDirection::Vertical, {4, 4}, 1, {4, 2}, {4, 9}, 7}, // runs into the bottom edge
             Case{ERunDirection::Diagonal, {4, 4}, 1, {4, 4}, {5, 5}, 1},
             Case{ERunDirection::AntiDiagonal, {4, 4}, 1, {4, 4}, {5, 3}, 1},
             Case{ERunDirection::Horizontal, {5, 0}, 0, {0, 0}, {9, 0}, 9},
             Case{ERunDirection::Diagonal, {2, 2}, 0, {0, 0}, {4, 4}, 4},
             Case{ERunDirection::AntiDiagonal, {0, 8}, 0, {0, 8}, {4, 4}, 4},
             Case{ERunDirection::Vertical, {9, 0}, -1, {9, 0}, {9, 0}, 0},
         }) {
        const TPixelRun run = window.GetRun(c.direction, c.p);
        EXPECT_EQ(run.value, c.value) << int(c.direction) << " at " << c.p.x << "," << c.p.y;
        EXPECT_EQ(run.start, c.start) << int(c.direction) << " at " << c.p.x << "," << c.p.y;
        EXPECT_EQ(run.end, c.end) << int(c.direction) << " at " << c.p.x << "," << c.p.y;
        EXPECT_EQ(run.length, c.length) << int(c.direction) << " at " << c.p.x << "," << c.p.y;
    }
    EXPECT_EQ(window.GetVerticalRun({4, 4}).start, (TWindowPoint{4, 2}));
}

TEST(PictureWindow, WithoutAnImageReadsNothingScalesToFullAndNormalisesToEmpty) {
    CNormalizedPictureInterface window;
    window.AttachAndScale(nullptr, Box(30, 40), 0, 0);
    ExpectGrid(
        window, [](int, int) { return 1; }, "scaled");
    window.SetGridMode(false);
    EXPECT_EQ(window.GetPixel(0, 0), -1);
    window.SetGridMode(true);

    window.AttachAndNormalize(nullptr, Box(30, 40), 0, 0);
    ExpectGrid(
        window, [](int, int) { return 0; }, "normalised");
    EXPECT_TRUE(window.IsGridMode());

    CNormalizedPictureInterfaceOld old;
    old.Attach(nullptr);
    ExpectGrid(
        old, [](int, int) { return 1; }, "old");
}

TEST(PictureWindow, GridModeReadsTheSixtyFourCells) {
    CImage image(10, 10);
    ASSERT_EQ(image.Fill(255), 0);
    CNormalizedPictureInterface window;
    window.AttachAndScale(&image, Box(10, 10), 0, 0);
    EXPECT_EQ(window.GetHeight(), 64);
    EXPECT_EQ(window.GetPixel(63, 63), 1);
    for (auto [x, y] : {std::pair{64, 0}, {-1, 5}, {0, 64}, {5, -1}})
        EXPECT_EQ(window.GetPixel(x, y), -1) << x << "," << y;
    window.SetGridMode(false);
    EXPECT_EQ(window.GetWidth(), 9);
    EXPECT_EQ(window.GetPixel(10, 0), -1);
}

TEST(PictureWindow, ScalingStretchesTheWindowOverTheGrid) {
    // A window 32 x 16 (image 33 x 17) with its middle column set: cells sample columns
    // RoundTwoStep(gx / 2), so grid columns 32 and 33 land on column 16.
    CImage image(33, 17);
    Draw(image, [](int x, int) { return x == 16; });
    auto middleColumns = [](int x, int) { return x == 32 || x == 33 ? 1 : 0; };
    CNormalizedPictureInterface window;
    window.AttachAndScale(&image, Box(33, 17), 0, 0);
    ExpectGrid(window, middleColumns, "scaled");
    CNormalizedPictureInterfaceOld old;
    old.Attach(&image);
    ExpectGrid(old, middleColumns, "old");
    EXPECT_EQ(old.GetRight(), 32);

    // A single clear pixel: the window is 1 x 1 and the cells from RoundTwoStep(36 / 64) = 1 on fall
    // outside it, which counts as set.
    CImage dot(1, 1);
    ASSERT_EQ(dot.Fill(0), 0);
    auto outside = [](int x, int y) { return x >= 36 || y >= 36 ? 1 : 0; };
    window.AttachAndScale(&dot, Box(1, 1), 0, 0);
    ExpectGrid(window, outside, "dot");
    old.Attach(&dot);
    ExpectGrid(old, outside, "old dot");
}

TEST(PictureWindow, OldWindowReadsByImageCoordinates) {
    CImage image(6, 4);
    ASSERT_EQ(image.Fill(255), 0);
    CNormalizedPictureInterfaceOld old;
    old.Attach(&image);
    old.SetGridMode(false);
    EXPECT_EQ(old.GetWidth(), 5);
    EXPECT_EQ(old.GetHeight(), 3);
    EXPECT_EQ(old.GetPixel(5, 3), 1);
    for (auto [x, y] : {std::pair{6, 0}, {-1, 0}, {0, 4}, {INT32_MIN, INT32_MAX}})
        EXPECT_EQ(old.GetPixel(x, y), -1) << x << "," << y;
}

TEST(PictureWindow, TrimmingDropsRowsWithAtMostTheLimitOfSetPixels) {
    // Rows 2 and 8 hold limit pixels (light), row 5 one more (heavy): only row 5 stays.
    struct Case {
        int boxWidth;
        int limit;
    };
    for (const Case& c : {Case{25, 2}, {30, 3}, {5, 0}, {60, 3}}) {
        CImage image(c.boxWidth, 10);
        Draw(image,
             [&](int x, int y) { return ((y == 2 || y == 8) && x < c.limit) || (y == 5 && x <= c.limit); });
        CNormalizedPictureInterface window;
        window.AttachAndNormalize(&image, Box(c.boxWidth, 10), 0, 0);
        EXPECT_EQ(window.GetTop(), 5) << c.boxWidth;
        EXPECT_EQ(window.GetBottom(), 5) << c.boxWidth;
    }
}

TEST(PictureWindow, TrimmingCountsPixelsOutsideTheImageAsSet) {
    // A box 5 wide (limit 0) that starts one column left of the image: every row has a set pixel.
    CImage image(10, 10);
    ASSERT_EQ(image.Fill(0), 0);
    CNormalizedPictureInterface window;
    window.AttachAndNormalize(&image, Box(5, 10), -1, 0);
    EXPECT_EQ(window.GetTop(), 0);
    EXPECT_EQ(window.GetBottom(), 9);

    // Inside the image no row is heavy: the window ends empty, top below bottom, and so does the grid.
    window.AttachAndNormalize(&image, Box(5, 10), 2, 0);
    EXPECT_GT(window.GetTop(), window.GetBottom());
    ExpectGrid(
        window, [](int, int) { return 0; }, "trimmed away");
}

TEST(PictureWindow, SingleInkPixelIsSampledAroundTheGridCentre) {
    // A box 6 wide has limit 0, so the one ink row stays: the window is row 3, columns 0 .. 5.
    CImage image(6, 6);
    Draw(image, [](int x, int y) { return x == 2 && y == 3; });
    CNormalizedPictureInterface window;
    window.AttachAndNormalize(&image, Box(6, 6), 0, 0);
    EXPECT_EQ(window.GetTop(), 3);
    EXPECT_EQ(window.GetBottom(), 3);
    EXPECT_EQ(window.GetCentroid(), (TWindowPoint{2, 0}));
    EXPECT_EQ(window.GetFarthestInk(), window.GetCentroid());
    EXPECT_EQ(window.GetStep(), 0.03125);
    // Offsets (g - 32) / 32 round to 0 for g = 1 .. 49; g = 0 gives -1 and g >= 50 gives 1.
    ExpectGrid(
        window, [](int x, int y) { return x >= 1 && x <= 49 && y >= 1 && y <= 49 ? 1 : 0; }, "pixel");
}

TEST(PictureWindow, NormalisingCentresAndScalesByTheFarthestInk) {
    // A solid 21 x 21 square in an image one pixel larger. The clear last row is trimmed, so the window is
    // columns 0 .. 21 by rows 0 .. 20, and its moments leave the last column and row out: centroid
    // (10, RoundTwoStep(9.5) = 9), farthest ink (0, 19) at distance 14.14, step 30 / 64. The sampling reads
    // the whole window, its last row included.
    CImage image(22, 22);
    Draw(image, [](int x, int y) { return x <= 20 && y <= 20; });
    CNormalizedPictureInterface window;
    window.AttachAndNormalize(&image, Box(22, 22), 0, 0);
    EXPECT_EQ(window.GetBottom(), 20);
    EXPECT_EQ(window.GetCentroid(), (TWindowPoint{10, 9}));
    EXPECT_EQ(window.GetFarthestInk(), (TWindowPoint{0, 19}));
    EXPECT_DOUBLE_EQ(window.GetStep(), 30.0 / 64);
    auto sampled = [](int g, int centre) {
        const int p = RoundTwoStep((g - 32) * (30.0 / 64)) + centre;
        return p >= 0 && p <= 20;
    };
    ExpectGrid(
        window, [&](int x, int y) { return sampled(x, 10) && sampled(y, 9) ? 1 : 0; }, "square");
    EXPECT_EQ(window.GetPixel(32, 32), 1);
    EXPECT_EQ(window.GetPixel(0, 32), 0);
}

} // namespace
