/*
 * Draws simple shapes on blank images and checks how ink becomes glyphs and glyphs become text
 * lines. FindComponents cuts connected ink out of a run image, CGlyph::Unite joins two pieces, and
 * CTextLineFinder combines these steps with dot, area and line rules. Run does the whole job after
 * SetImage; the tests of single stages call FindGlyphs, then FilterByAreas, then ExtractLine, each
 * working on the glyph list left by the one before. Ink has two conventions: set pixels in a run
 * image, clear pixels in a glyph's own image.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/ConnectedComponents.h"
#include "recognition/classifiers/Glyph.h"
#include "recognition/classifiers/TextLineFinder.h"

namespace {

std::unique_ptr<CImage> Canvas(int width, int height) {
    auto image = std::make_unique<CImage>(width, height);
    image->Fill(0);
    return image;
}

// Sets the pixels of a box (ink in a run image).
void Draw(CImage& image, int x, int y, int width, int height) {
    // A pixel covered by two boxes is set once, so expected counts must not add shared corners
    // twice.
    for (int j = y; j < y + height; ++j)
        for (int i = x; i < x + width; ++i)
            image.SetPixel(i, j, 1);
}

// In a run image this is the amount of ink; in a glyph's image it is the background, which callers
// subtract from the area.
int CountSetPixels(const CImage& image) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            count += image.GetPixel(x, y);
    return count;
}

// Reproducible noise: each pixel set with the given chance in 1/256.
void DrawNoise(CImage& image, int chance) {
    // A linear congruential generator with a fixed start, wrapping modulo 2^32. The top 8 bits are
    // compared because the low bits of such a generator repeat quickly; a chance of 16 sets about
    // one pixel in 16.
    uint32_t state = 12345;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            state = state * 1664525u + 1013904223u;
            if (int(state >> 24) < chance)
                image.SetPixel(x, y, 1);
        }
}

struct TExpectedGlyph {
    int left, top, width, height, pixelCount;
};

void ExpectGlyphs(const std::vector<CGlyph>& glyphs, const std::vector<TExpectedGlyph>& expected,
                  const std::string& name) {
    // A failed ASSERT leaves only this helper, which guards the indexing below; the calling test
    // goes on.
    ASSERT_EQ(glyphs.size(), expected.size()) << name;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const CGlyph& glyph = glyphs[i];
        const TExpectedGlyph& e = expected[i];
        EXPECT_EQ(glyph.left, e.left) << name << " glyph " << i;
        EXPECT_EQ(glyph.top, e.top) << name << " glyph " << i;
        EXPECT_EQ(glyph.width, e.width) << name << " glyph " << i;
        EXPECT_EQ(glyph.height, e.height) << name << " glyph " << i;
        EXPECT_EQ(glyph.pixelCount, e.pixelCount) << name << " glyph " << i;
        // The glyph's image holds its pixels as clear bits on set bits.
        ASSERT_TRUE(glyph.image) << name;
        EXPECT_EQ(glyph.width * glyph.height - CountSetPixels(*glyph.image), e.pixelCount) << name;
    }
}

TEST(ConnectedComponents, FindsWholeComponentsInScanOrderAndConsumesTheImage) {
    struct Case {
        std::string name;
        int width, height;
        std::function<void(CImage&)> draw;
        std::vector<TExpectedGlyph> glyphs;
    };
    // The corner shape shares pixel (19, 9), so it has 5 + 5 - 1 = 9 pixels. The staircase is one
    // glyph because diagonal neighbours connect. Order follows the first pixel met row by row: the
    // box at row 1 comes before the two at row 6, which go left to right. A component 350 wide and
    // 250 high is still kept, with 2 * 350 + 2 * 248 pixels, whereas the bars 400 wide and 251
    // high yield nothing.
    const std::vector<Case> cases = {
        {"touching the last column and row",
         20,
         10,
         [](CImage& image) {
             Draw(image, 15, 9, 5, 1);
             Draw(image, 19, 5, 1, 5);
         },
         {{15, 5, 5, 5, 9}}},
        {"diagonal staircase",
         12,
         12,
         [](CImage& image) {
             for (int i = 0; i < 10; ++i)
                 image.SetPixel(i + 1, i, 1);
         },
         {{1, 0, 10, 10, 10}}},
        {"first pixel order",
         30,
         20,
         [](CImage& image) {
             Draw(image, 2, 6, 4, 4);
             Draw(image, 20, 1, 3, 8);
             Draw(image, 10, 6, 2, 2);
         },
         {{20, 1, 3, 8, 24}, {2, 6, 4, 4, 16}, {10, 6, 2, 2, 4}}},
        {"bar 400 wide", 420, 10, [](CImage& image) { Draw(image, 5, 2, 400, 3); }, {}},
        {"bar 251 high", 10, 260, [](CImage& image) { Draw(image, 3, 2, 2, 251); }, {}},
        {"frame of the largest glyph",
         360,
         260,
         [](CImage& image) {
             Draw(image, 0, 0, 350, 1);
             Draw(image, 0, 249, 350, 1);
             Draw(image, 0, 0, 1, 250);
             Draw(image, 349, 0, 1, 250);
         },
         {{0, 0, 350, 250, 2 * 350 + 2 * 248}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CImage> image = Canvas(c.width, c.height);
        c.draw(*image);
        ExpectGlyphs(FindComponents(*image), c.glyphs, c.name);
        // This holds for the oversized bars as well: they give no glyph, yet their ink is gone.
        EXPECT_EQ(CountSetPixels(*image), 0) << c.name << ": every visited pixel is cleared";
    }

    CImage empty;
    EXPECT_TRUE(FindComponents(empty).empty());
}

TEST(ConnectedComponents, SpecksAreGlyphsBelowNinePixelsOfArea) {
    struct Case {
        int width, height;
        bool speck;
    };
    // The measure is the box, width times height, not the ink: 2 x 4 = 8 is a speck, 3 x 3 = 9 is
    // not, however flat the shape. The pixel count is not even set here.
    for (const Case& c : {Case{2, 4, true}, Case{4, 2, true}, Case{1, 8, true}, Case{0, 0, true},
                          Case{3, 3, false}, Case{1, 9, false}, Case{9, 1, false}}) {
        CGlyph glyph;
        glyph.width = c.width;
        glyph.height = c.height;
        EXPECT_EQ(IsSpeck(glyph), c.speck) << c.width << " x " << c.height;
    }

    CTextLineFinder finder;
    std::unique_ptr<CImage> image = Canvas(40, 20);
    Draw(*image, 2, 5, 2, 4);
    Draw(*image, 10, 5, 2, 4);
    Draw(*image, 20, 5, 3, 3);
    finder.SetImage(std::move(image));
    finder.Run();
    ASSERT_EQ(finder.GetLines().size(), 1u);
    ExpectGlyphs(finder.GetLines()[0]->GetGlyphs(), {{20, 5, 3, 3, 9}}, "specks");
}

// A run over a page-sized rectangle of noise finishes: the specks go, the large clumps are dropped, and
// what is left is bounded by the glyph size limits.
TEST(ConnectedComponents, NoiseRectangleStaysBounded) {
    for (int chance : {16, 128}) {
        std::unique_ptr<CImage> image = Canvas(2000, 2000);
        DrawNoise(*image, chance);
        if (chance == 16) {
            // The search clears the image it is given, so the specks are counted on a second image
            // and the finder still gets the noise.
            CImage copy(image->GetPageImage());
            int specks = 0;
            for (const CGlyph& glyph : FindComponents(copy))
                specks += IsSpeck(glyph);
            EXPECT_GT(specks, 20000) << "the sparse noise is tens of thousands of specks";
        }
        CTextLineFinder finder;
        finder.SetImage(std::move(image));
        finder.Run();
        EXPECT_EQ(CountSetPixels(*finder.GetImage()), 0);
        for (const auto& line : finder.GetLines())
            for (const CGlyph& glyph : line->GetGlyphs()) {
                EXPECT_FALSE(IsSpeck(glyph));
                // The limits are doubled because a glyph united from several pieces can be larger
                // than a single component may be.
                ASSERT_LE(glyph.height, 2 * kMaxGlyphHeight);
                ASSERT_LE(glyph.width, 2 * kMaxGlyphWidth);
            }
    }
}

TEST(Glyph, UniteKeepsTheInkOfBothGlyphs) {
    CGlyph q;
    auto qImage = std::make_shared<CImage>(6, 6);
    qImage->Fill(255);
    qImage->SetPixel(0, 0, 0);
    // In r's image this is pixel (1, 1), which is background there. Copying r's box over q's would
    // lose it.
    qImage->SetPixel(4, 4, 0); // inside r's box
    q.SetImage(std::move(qImage));
    EXPECT_EQ(q.width, 6);
    EXPECT_EQ(q.pixelCount, -1) << "SetImage leaves the count to the caller";
    q.pixelCount = 2;
    q.dotLike = 1;

    CGlyph r;
    auto rImage = std::make_shared<CImage>(4, 4);
    rImage->Fill(255);
    rImage->SetPixel(3, 3, 0);
    r.SetImage(std::move(rImage));
    r.left = 3;
    r.top = 3;
    r.pixelCount = 1;

    const CGlyph before = q;
    EXPECT_EQ(before.image, q.image) << "copies share the image";
    q.Unite(r);
    // Both glyphs shared one image before; a count of 1 shows that q let go of it and that the
    // earlier copy was not changed.
    EXPECT_EQ(before.image.use_count(), 1) << "the united glyph holds a new image";
    // r spans 3 to 6 in both directions, so the union with q's 0 to 5 is 7 by 7. The count is the
    // sum of the two given counts, 2 + 1, and r's ink lands at 3 + 3 = 6.
    ExpectGlyphs({q}, {{0, 0, 7, 7, 3}}, "united");
    EXPECT_EQ(q.image->GetPixel(0, 0), 0);
    EXPECT_EQ(q.image->GetPixel(4, 4), 0) << "r's background must not erase q's ink";
    EXPECT_EQ(q.image->GetPixel(6, 6), 0);
    EXPECT_EQ(q.dotLike, -1) << "a new shape is tested again";
}

TEST(TextLineFinder, JoinsDotsAccentsAndBrokenPartsWithTheirGlyphs) {
    struct Case {
        std::string name;
        std::function<void(CImage&)> draw;
        std::vector<TExpectedGlyph> glyphs; // in reading order
    };
    // The dot ends 3 rows above its stem and is joined: 4 by 20 with 9 + 42 pixels. With 13 empty
    // rows between them the two stay apart. Two dots join over 6 rows as a colon, or side by side
    // over 3 columns as an umlaut, but two stems side by side do not. The ring has ink in only 24
    // of its 49 pixels, so it is no dot and stays separate from the stem below it.
    const std::vector<Case> cases = {
        {"i: dot a few rows above its stem",
         [](CImage& image) {
             Draw(image, 11, 10, 3, 3);
             Draw(image, 10, 16, 3, 14);
         },
         {{10, 10, 4, 20, 9 + 42}}},
        {"dot too far above the stem",
         [](CImage& image) {
             Draw(image, 11, 0, 3, 3);
             Draw(image, 10, 16, 3, 14);
         },
         {{11, 0, 3, 3, 9}, {10, 16, 3, 14, 42}}},
        {"colon",
         [](CImage& image) {
             Draw(image, 10, 10, 4, 4);
             Draw(image, 10, 20, 4, 4);
         },
         {{10, 10, 4, 14, 32}}},
        {"umlaut dots side by side",
         [](CImage& image) {
             Draw(image, 10, 10, 3, 3);
             Draw(image, 16, 10, 3, 3);
         },
         {{10, 10, 9, 3, 18}}},
        {"two stems side by side",
         [](CImage& image) {
             Draw(image, 10, 10, 3, 14);
             Draw(image, 20, 10, 3, 14);
         },
         {{10, 10, 3, 14, 42}, {20, 10, 3, 14, 42}}},
        {"hollow ring over a stem is no dot",
         [](CImage& image) {
             Draw(image, 10, 5, 7, 1);
             Draw(image, 10, 11, 7, 1);
             Draw(image, 10, 6, 1, 5);
             Draw(image, 16, 6, 1, 5);
             Draw(image, 12, 14, 3, 20);
         },
         {{10, 5, 7, 7, 24}, {12, 14, 3, 20, 60}}},
        {"broken-off piece inside its glyph's columns",
         [](CImage& image) {
             Draw(image, 10, 10, 10, 2);
             Draw(image, 10, 12, 2, 18);
             Draw(image, 18, 12, 2, 18);
             Draw(image, 14, 20, 4, 4);
         },
         {{10, 10, 10, 20, 20 + 36 + 36 + 16}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CImage> image = Canvas(60, 60);
        c.draw(*image);
        CTextLineFinder finder;
        finder.SetImage(std::move(image));
        finder.Run();
        std::vector<CGlyph> read;
        for (const auto& line : finder.GetLines())
            read.insert(read.end(), line->GetGlyphs().begin(), line->GetGlyphs().end());
        ExpectGlyphs(read, c.glyphs, c.name);
        // Every glyph has moved into a line; none may be left in the finder's own list.
        EXPECT_TRUE(finder.GetGlyphs().empty()) << c.name;
    }
}

TEST(TextLineFinder, DotTestWantsASquareSolidGlyphAboveTheBottom) {
    struct Case {
        std::string name;
        int x, y, width, height;
        bool hollow;
        bool dotLike;
    };
    // Larger glyphs face a stricter test of squareness: 12 x 9 fails at a ratio of 1.33, while the
    // small 7 x 5 passes at 1.4 and 8 x 5 fails at 1.6. In the 40-row image, a box from row 34
    // ends at 39 and leaves one row, which is too few; from row 33 it leaves two and passes.
    for (const Case& c :
         {Case{"solid 5 x 5", 5, 5, 5, 5, false, true}, Case{"solid 12 x 12", 5, 5, 12, 12, false, true},
          Case{"large 12 x 9 is too flat", 5, 5, 12, 9, false, false},
          Case{"small 7 x 5 may be flatter", 5, 5, 7, 5, false, true},
          Case{"small 8 x 5 is too flat", 5, 5, 8, 5, false, false},
          Case{"hollow 9 x 9", 5, 5, 9, 9, true, false},
          Case{"ends one row above the bottom", 5, 34, 5, 5, false, false},
          Case{"ends two rows above the bottom", 5, 33, 5, 5, false, true}}) {
        std::unique_ptr<CImage> image = Canvas(40, 40);
        Draw(*image, c.x, c.y, c.width, c.height);
        // Leaves a border 2 pixels thick, so the 9 x 9 box gets a hole of 5 x 5.
        if (c.hollow)
            for (int y = c.y + 2; y < c.y + c.height - 2; ++y)
                for (int x = c.x + 2; x < c.x + c.width - 2; ++x)
                    image->SetPixel(x, y, 0);
        CTextLineFinder finder;
        finder.SetImage(std::move(image));
        finder.FindGlyphs();
        ASSERT_EQ(finder.GetGlyphs().size(), 1u) << c.name;
        // Taken as a copy that can be changed, since IsDotLike stores its answer in the glyph: 1
        // or 0 in place of the untested -1.
        CGlyph glyph = finder.GetGlyphs().front();
        EXPECT_EQ(finder.IsDotLike(glyph), c.dotLike) << c.name;
        EXPECT_EQ(glyph.dotLike, c.dotLike ? 1 : 0) << c.name << ": the answer is kept";
    }
}

TEST(TextLineFinder, AreasKeepGlyphsWhoseRowsLieInsideTheCurrentArea) {
    struct Case {
        std::string name;
        std::vector<TPixelRect> areas;
        std::vector<int> tops;
    };
    // The glyphs cover rows 10 to 20, 40 to 60 and 70 to 80, and areas are used up in order. In
    // the second case the middle glyph starts before row 50, so it is judged by the first area and
    // dropped, although the second area would hold it; the last glyph starts beyond row 50 and
    // moves on to the second area. Once the only area, ending at 30, is passed, all later glyphs
    // go.
    const std::vector<Case> cases = {
        {"no areas", {}, {10, 40, 70}},
        {"the first area still reaches the middle glyph's top but not its bottom",
         {{0, 0, 100, 50}, {0, 0, 100, 100}},
         {10, 70}},
        {"no area left", {{0, 0, 100, 30}}, {10}},
        {"above the area", {{0, 15, 100, 100}}, {40, 70}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CImage> image = Canvas(100, 100);
        Draw(*image, 50, 70, 5, 11);
        Draw(*image, 30, 40, 5, 21);
        Draw(*image, 10, 10, 5, 11);
        CTextLineFinder finder;
        finder.SetImage(std::move(image));
        finder.SetAreas(c.areas);
        finder.FindGlyphs();
        finder.FilterByAreas();
        std::vector<int> tops;
        for (const CGlyph& glyph : finder.GetGlyphs())
            tops.push_back(glyph.top);
        EXPECT_EQ(tops, c.tops) << c.name;
    }
}

TEST(TextLineFinder, SortByTopKeepsTheFoundOrderOfEqualTops) {
    std::unique_ptr<CImage> image = Canvas(700, 40);
    for (int i = 0; i < 40; ++i)
        Draw(*image, 5 + 16 * i, 10 + (i % 3 == 0 ? 0 : 2), 6, 8 + i % 5);
    CTextLineFinder finder;
    finder.SetImage(std::move(image));
    finder.FindGlyphs();
    finder.FilterByAreas();
    const CGlyph* previous = nullptr;
    for (const CGlyph& glyph : finder.GetGlyphs()) {
        if (previous) {
            ASSERT_LE(previous->top, glyph.top);
            // The scan meets glyphs of equal top from left to right, so a rising left edge shows
            // that their found order survived.
            if (previous->top == glyph.top) {
                ASSERT_LT(previous->left, glyph.left);
            }
        }
        previous = &glyph;
    }
}

TEST(TextLineFinder, TakesLinesTopFirstEachLeftToRight) {
    std::unique_ptr<CImage> image = Canvas(200, 100);
    // First line, tops staggered so that the glyphs are found out of reading order.
    Draw(*image, 70, 12, 8, 12);
    Draw(*image, 30, 10, 8, 14);
    Draw(*image, 10, 12, 8, 12);
    Draw(*image, 50, 11, 8, 12);
    // Second line.
    Draw(*image, 55, 51, 8, 12);
    Draw(*image, 15, 52, 8, 12);
    Draw(*image, 35, 50, 8, 12);
    // The scan finds the first line by tops, as lefts 30, 50, 10, 70, and the second as 35, 55,
    // 15, so the order expected below has to come from the line search.
    CTextLineFinder finder;
    finder.SetImage(std::move(image));
    finder.Run();
    std::vector<std::vector<int>> lefts;
    for (const auto& line : finder.GetLines()) {
        EXPECT_EQ(line->GetFinder(), &finder);
        lefts.emplace_back();
        for (const CGlyph& glyph : line->GetGlyphs())
            lefts.back().push_back(glyph.left);
    }
    EXPECT_EQ(lefts, (std::vector<std::vector<int>>{{10, 30, 50, 70}, {15, 35, 55}}));
}

TEST(TextLineFinder, ExtractLineStopsWhenNoCentreReachesTheLimit) {
    std::unique_ptr<CImage> image = Canvas(40, 60);
    Draw(*image, 10, 10, 8, 30);
    CTextLineFinder finder;
    finder.SetImage(std::move(image));
    finder.FindGlyphs();
    finder.FilterByAreas();
    // A mean height this far below the glyph's own puts the limit above its centre.
    EXPECT_EQ(finder.ExtractLine(-60), nullptr);
    EXPECT_EQ(finder.GetGlyphs().size(), 1u) << "the glyph stays, unread";
    // With a mean height equal to the glyph's own it is taken. A null result therefore does not
    // mean an empty list, and a caller's loop must end on null, not on the list running out.
    EXPECT_NE(finder.ExtractLine(30), nullptr);
    EXPECT_EQ(finder.ExtractLine(30), nullptr) << "no glyph left";
}

TEST(TextLineFinder, RunWithoutImageOrInkGivesNoLines) {
    CTextLineFinder none;
    // Run must cope with no image having been set, and below with a blank image whose area covers
    // it entirely.
    none.Run();
    EXPECT_TRUE(none.GetLines().empty());
    CTextLineFinder blank;
    blank.SetImage(Canvas(50, 20));
    blank.SetAreas({{0, 0, 50, 20}});
    blank.Run();
    EXPECT_TRUE(blank.GetLines().empty());
}

} // namespace
