#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "image/ImagePixels.h"
#include "image/Thumbnail.h"

namespace {

TEST(ThumbnailTest, FactorFitsPageIntoArea) {
    struct SCase {
        int32_t imageWidth, imageHeight, areaWidth, areaHeight, factor, width, height;
    };
    const SCase cases[] = {
        {2480, 3508, 200, 250, 14, 177, 250}, // the quotient 14 already fits
        {2480, 3508, 200, 240, 15, 165, 233}, // 14 leaves 250 rows in 240: grown to 15
        {100, 80, 400, 400, 1, 100, 80},      // a small page is not enlarged
        {100, 80, 0, 400, 1, 0, 0},           // an empty area gives no thumbnail
    };
    for (const SCase& c : cases) {
        const SThumbnailSize size =
            ComputeThumbnailSize(c.imageWidth, c.imageHeight, c.areaWidth, c.areaHeight);
        EXPECT_EQ(size.factor, c.factor) << c.imageWidth << "x" << c.imageHeight << " in " << c.areaWidth;
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(ThumbnailTest, GreyThumbnailIsUprightWithDensestBlockBlack) {
    // 4 x 4 page, factor 2, ink as set bits: top left block full, top right a quarter, bottom empty.
    ImagePtr page = BilevelFromText({
        "##..",
        "##.#",
        "....",
        "....",
    });
    const std::vector<uint8_t> grey = MakeGreyThumbnail(page.get(), SThumbnailSize{2, 2, 2}, 1);
    ASSERT_EQ(grey.size(), 4u);
    EXPECT_EQ(grey[0], 0); // densest block black
    // A quarter block: value 63 of largest 255, light share 1 - 63/255, grey 255 - trunc(255 (1 - light^2)).
    const double light = 1.0 - 63.0 / 255.0;
    EXPECT_EQ(grey[1], 255 - int(255.0 * (1.0 - light * light)));
    EXPECT_LT(grey[1], 255); // light blocks stay visible
    EXPECT_EQ(grey[2], 255);
    EXPECT_EQ(grey[3], 255);

    // Counting 0 bits as ink on the inverted page gives the same thumbnail.
    InvertImage(page.get());
    EXPECT_EQ(MakeGreyThumbnail(page.get(), SThumbnailSize{2, 2, 2}, 0), grey);
}

TEST(ThumbnailTest, PageWithoutInkIsWhiteAndGreyPageHasNoBilevelThumbnail) {
    ImagePtr blank(NewBilevelImage(16, 16));
    const std::vector<uint8_t> grey = MakeGreyThumbnail(blank.get(), SThumbnailSize{4, 4, 4}, 1);
    EXPECT_EQ(grey, std::vector<uint8_t>(16, 255));
    ImagePtr greyPage = GreyImage(16, 16, [](int, int) { return 0; });
    EXPECT_TRUE(MakeGreyThumbnail(greyPage.get(), SThumbnailSize{4, 4, 4}, 1).empty());
    EXPECT_TRUE(MakeGreyThumbnail(nullptr, SThumbnailSize{4, 4, 4}, 1).empty());
}

// A page with wide margins and a block of crossing lines between x 400..1199 and y 600..1399.
ImagePtr PageWithContent(int32_t width, int32_t height) {
    ImagePtr page(NewBilevelImage(height, width));
    for (int32_t y = 600; y < 1400; y += 4)
        FillBilevelRect(page.get(), 400, y, 800, 2, 1);
    for (int32_t x = 400; x < 1200; x += 4)
        FillBilevelRect(page.get(), x, 600, 1, 800, 1);
    return page;
}

TEST(ThumbnailTest, ContentRectFindsInkedAreaWithinMargin) {
    ImagePtr page = PageWithContent(1600, 2000);
    const int32_t factor = 8;
    SContentRect rect;
    ASSERT_TRUE(FindContentRectInImage(page.get(), factor, &rect));
    const int32_t margin = 1600 / 32;
    // The found area holds the content and reaches at most a margin and a column group beyond it.
    EXPECT_LE(rect.left, 400 / factor);
    EXPECT_GE(rect.left, (400 - margin - 8) / factor);
    EXPECT_LE(rect.top, 600 / factor);
    EXPECT_GE(rect.top, (600 - margin - 8) / factor);
    EXPECT_GE(rect.right, (1199 - 8) / factor);
    EXPECT_LE(rect.right, (1199 + margin + 8) / factor);
    EXPECT_GE(rect.bottom, (1399 - 8) / factor);
    EXPECT_LE(rect.bottom, (1399 + margin + 8) / factor);

    // Which bit value is ink does not matter.
    InvertImage(page.get());
    SContentRect inverted;
    ASSERT_TRUE(FindContentRectInImage(page.get(), factor, &inverted));
    EXPECT_EQ(inverted.left, rect.left);
    EXPECT_EQ(inverted.bottom, rect.bottom);
}

TEST(ThumbnailTest, ContentRectOfGreyOrMissingImageIsEmpty) {
    SContentRect rect{1, 2, 3, 4};
    EXPECT_FALSE(FindContentRectInImage(nullptr, 1, &rect));
    EXPECT_TRUE(rect.IsEmpty());
    ImagePtr grey = GreyImage(64, 64, [](int x, int) { return x < 32 ? 0 : 255; });
    EXPECT_FALSE(FindContentRectInImage(grey.get(), 1, &rect));
}

} // namespace
