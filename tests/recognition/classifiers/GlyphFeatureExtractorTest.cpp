#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/GlyphFeatureExtractor.h"
#include "recognition/classifiers/NormalizedPictureInterface.h"
#include "recognition/classifiers/NormalizedPictureInterfaceOld.h"
#include "recognition/classifiers/RoundTwoStep.h"
#include "recognition/engine/PixelRect.h"

namespace {

constexpr int kFeatures = CGlyphFeatureExtractor::kFeatureCount;

TPixelRect Box(int32_t width, int32_t height) {
    TPixelRect box;
    box.Set(0, 0, width, height);
    return box;
}

// A window whose grid is exactly the given 64 x 64 cells: an image 65 x 65 scaled to the grid samples
// pixel (g, g) for cell g. It also keeps the image alive.
struct TGridGlyph {
    explicit TGridGlyph(const std::function<bool(int, int)>& ink) : image(65, 65) {
        image.Fill(0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (ink(x, y))
                    image.SetPixel(x, y, 1);
        window.AttachAndScale(&image, Box(65, 65), 0, 0);
    }

    // The 183 features, each checked against expected(index) by the caller.
    CVector Features() {
        CGlyphFeatureExtractor extractor;
        extractor.SetPicture(&window);
        extractor.Compute();
        CVector features(kFeatures);
        int32_t width = 0;
        int32_t height = 0;
        extractor.FillVector(kFeatures, features, width, height);
        return features;
    }

    CImage image;
    CNormalizedPictureInterface window;
};

void ExpectFeatures(const CVector& features, const std::function<int(int)>& expected, const char* what) {
    ASSERT_EQ(features.GetCount(), kFeatures);
    for (int i = 0; i < kFeatures; ++i)
        EXPECT_EQ(features.GetAt(i), expected(i)) << what << ": feature " << i;
}

// Mean over zone (zc, zr) of the 16 x 16 zones of a length that depends on the pixel, rounded.
int ZoneMean(int zc, int zr, const std::function<int(int, int)>& length) {
    int sum = 0;
    for (int x = 16 * zc; x < 16 * (zc + 1); ++x)
        for (int y = 16 * zr; y < 16 * (zr + 1); ++y)
            sum += length(x, y);
    return RoundTwoStep(sum / 256.0);
}

TEST(GlyphFeatures, EmptyGrid) {
    TGridGlyph glyph([](int, int) { return false; });
    // The raw window is 64 x 64, so feature 0 is 10.
    ExpectFeatures(
        glyph.Features(), [](int i) { return i == 0 ? 10 : (i >= 119 && i <= 150 ? 64 : 0); }, "empty");
}

TEST(GlyphFeatures, FullGrid) {
    TGridGlyph glyph([](int, int) { return true; });
    // Every pixel's vertical run is 64, its horizontal 64, its diagonal and anti-diagonal runs are cut by
    // the grid's edge.
    auto diagonal = [](int x, int y) { return 64 - std::abs(x - y); };
    auto antiDiagonal = [](int x, int y) { return 64 - std::abs(x + y - 63); };
    auto expected = [&](int i) {
        if (i == 0)
            return 10;
        if (i <= 4)
            return 64;
        if (i <= 68) {
            const int zone = (i - 5) / 4;
            const int zc = zone / 4;
            const int zr = zone % 4;
            switch ((i - 5) % 4) {
            case 0:
            case 1:
                return 64;
            case 2:
                return ZoneMean(zc, zr, diagonal);
            default:
                return ZoneMean(zc, zr, antiDiagonal);
            }
        }
        if (i <= 100)
            return (i - 69) % 4 == 0 ? 100 : 0; // every pixel is coded vertical
        if (i <= 116)
            return 100;
        if (i <= 118)
            return 64;
        if (i <= 150)
            return 0;
        return 64;
    };
    ExpectFeatures(glyph.Features(), expected, "full");
}

TEST(GlyphFeatures, VerticalBarOfColumnTen) {
    TGridGlyph glyph([](int x, int) { return x == 10; });
    auto expected = [](int i) {
        if (i == 0)
            return 10;
        if (i <= 4)
            return i == 1 ? 64 : 1;
        if (i <= 68) {
            // Zone column 0 holds the bar: 16 pixels of vertical run 64 over 256 give 4, the other runs
            // (1 each) round away.
            return i <= 20 && (i - 5) % 4 == 0 ? 4 : 0;
        }
        if (i <= 84)
            return (i - 69) % 4 == 0 ? 100 : 0; // every row band holds part of the bar
        if (i <= 100)
            return i == 85 ? 100 : 0; // only the first column band does
        if (i <= 116)
            return (i - 101) % 4 == 0 ? 6 : 0; // 16 of 256 pixels in the left cells
        if (i == 117)
            return 64; // one ink run in every row
        if (i == 118)
            return 1; // and one column with ink
        if (i <= 134)
            return (i - 119) % 8 == 1 ? 0 : 64; // top and bottom: the bin of columns 8 to 15
        if (i <= 142)
            return 10; // left: 10 clear pixels before the bar
        if (i <= 150)
            return 53; // right: columns 11 to 63
        if (i <= 166)
            return i == 153 ? 16 : 0; // column projection bin 2 (columns 8 to 11)
        return 1;                     // each row projection bin: 4 pixels / 4
    };
    ExpectFeatures(glyph.Features(), expected, "bar");
}

TEST(GlyphFeatures, DirectionCodesPreferVerticalThenHorizontalThenDiagonal) {
    struct Case {
        const char* shape;
        std::function<bool(int, int)> ink;
        int x, y;
        int code;
    };
    for (const Case& c : {
             Case{"horizontal bar", [](int x, int y) { return y == 20 && x >= 5 && x < 40; }, 10, 20, 2},
             Case{"diagonal", [](int x, int y) { return x == y && x < 30; }, 10, 10, 3},
             Case{"anti-diagonal", [](int x, int y) { return x + y == 40 && x < 30; }, 20, 20, 4},
             Case{"2 x 2 square, all runs 2",
                  [](int x, int y) { return x >= 8 && x < 10 && y >= 8 && y < 10; }, 8, 8, 1},
             Case{"plus, arms of equal length",
                  [](int x, int y) {
                      return (x == 30 && y >= 25 && y <= 35) || (y == 30 && x >= 25 && x <= 35);
                  },
                  30, 30, 1},
             Case{"clear pixel", [](int, int) { return false; }, 10, 10, 0},
         }) {
        TGridGlyph glyph(c.ink);
        CGlyphFeatureExtractor extractor;
        extractor.SetPicture(&glyph.window);
        extractor.Compute();
        EXPECT_EQ(extractor.GetDirectionMap().GetCode(c.x, c.y), c.code) << c.shape;
    }
}

TEST(GlyphFeatures, AspectComesFromTheRawWindow) {
    struct Case {
        int width, height; // of the raw window: the box is one pixel larger
        int aspect;
    };
    for (const Case& c : {Case{20, 300, 99}, {40, 20, 5}, {30, 30, 10}, {7, 20, 28}}) {
        CImage image(c.width + 1, c.height + 1);
        ASSERT_EQ(image.Fill(255), 0);
        CNormalizedPictureInterface window;
        window.AttachAndScale(&image, Box(c.width + 1, c.height + 1), 0, 0);
        CGlyphFeatureExtractor extractor;
        extractor.SetPicture(&window);
        extractor.Compute();
        CVector features(kFeatures);
        int32_t width = 0;
        int32_t height = 0;
        extractor.FillVector(kFeatures, features, width, height);
        EXPECT_EQ(features.GetAt(0), c.aspect) << c.width << " x " << c.height;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_TRUE(window.IsGridMode()) << "grid mode is back on after the aspect";
        EXPECT_EQ(features.GetAt(117), 64) << "the other features come from the grid";
    }
}

TEST(GlyphFeatures, OldWindowKeepsTheGridAspect) {
    CImage image(41, 21);
    ASSERT_EQ(image.Fill(255), 0);
    CNormalizedPictureInterfaceOld window;
    window.Attach(&image);
    CGlyphFeatureExtractor extractor;
    extractor.SetPicture(&window);
    extractor.Compute();
    CVector features(kFeatures);
    int32_t width = 0;
    int32_t height = 0;
    extractor.FillVector(kFeatures, features, width, height);
    EXPECT_EQ(features.GetAt(0), 10);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_TRUE(window.IsGridMode());
}

TEST(GlyphFeatures, FillVectorWritesOnlyUpToTheCountAndTheVectorsSize) {
    TGridGlyph glyph([](int x, int y) { return x > 20 && y > 20; });
    CGlyphFeatureExtractor extractor;
    extractor.SetPicture(&glyph.window);
    extractor.Compute();
    CVector all(kFeatures);
    int32_t width = 0;
    int32_t height = 0;
    extractor.FillVector(kFeatures, all, width, height);

    CVector partial(kFeatures);
    for (int i = 0; i < kFeatures; ++i)
        partial.SetAt(i, -7.0);
    extractor.FillVector(100, partial, width, height);
    for (int i = 0; i < kFeatures; ++i)
        EXPECT_EQ(partial.GetAt(i), i <= 100 ? all.GetAt(i) : -7.0) << i;

    // A vector shorter than the count is filled to its end and no further.
    CVector shorter(50);
    extractor.FillVector(kFeatures, shorter, width, height);
    EXPECT_EQ(shorter.GetAt(49), all.GetAt(49));
}

TEST(GlyphFeatures, WithoutAPictureEveryFeatureIsDefined) {
    CGlyphFeatureExtractor extractor;
    extractor.Compute();
    CVector features(kFeatures);
    int32_t width = 0;
    int32_t height = 0;
    extractor.FillVector(kFeatures, features, width, height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(features.GetAt(0), 10);
    EXPECT_EQ(features.GetAt(182), 0);
}

} // namespace
