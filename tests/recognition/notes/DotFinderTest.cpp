// The dot finder on small drawn pages: round dots found by their bands and outline, dashes and other shapes
// refused, and the region search that needs no network for a clean, very black blob.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/notes/DotFinder.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/notes/DrawnRlePage.h"

namespace {

void Disk(TInkPage& page, double cx, double cy, double r0, double r1 = -1) {
    for (int y = int(cy - r0) - 1; y <= int(cy + r0) + 1; ++y)
        for (int x = int(cx - r0) - 1; x <= int(cx + r0) + 1; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d <= r0 && d > r1 && x >= 0 && y >= 0 && x < page.width && y < page.height)
                page.ink[size_t(y) * size_t(page.width) + size_t(x)] = 1;
        }
}

// A drawn page with the dot finder over it.
struct TDotPage : TDrawnRlePage {
    using TDrawnRlePage::TDrawnRlePage;
    // FindDot over box for sizes f..u with margin g and room for edgeWords edge words; the dot in result.
    int Find(const TShortRect& box, int f, int u, int g, TShortRect& result, size_t edgeWords = 1024) {
        std::vector<int16_t> projection(512), edges(edgeWords);
        return DotFinder(rle).FindDot(box, projection, edges, f, u, g, result);
    }
};

} // namespace

TEST(DotFinder, FindDotTakesRoundDotsAndRefusesOtherShapes) {
    TDotPage p(300, 120);
    Disk(p.page, 30, 30, 4.5); // a plain dot
    // A dot on a stave line (rows 60..62): its three rows on the line are far too wide.
    Ink(p.page, 60, 60, 300, 63);
    Disk(p.page, 90, 61, 5);
    Disk(p.page, 125, 61, 2.5);    // a small one: three of its five rows are on the line
    Disk(p.page, 125, 95, 2.5);    // the same off the line
    Ink(p.page, 140, 26, 155, 31); // a short dash, three times as wide as high
    // A dot with a one-pixel spur on one row: the spur is no part of its width.
    Disk(p.page, 210, 30, 4.5);
    Ink(p.page, 203, 28, 206, 29);
    p.Build();

    struct TCase {
        TShortRect box;
        int g;
        int f; // smallest size
        bool found;
        int left, right; // the dot's columns when found
    } cases[] = {
        {Rect(20, 20, 45, 45), 0, 4, true, 26, 34},
        {Rect(80, 50, 105, 75), 0, 4, true, 85, 95},
        {Rect(117, 50, 134, 75), 0, 3, false, 0, 0},
        {Rect(117, 85, 134, 105), 0, 3, true, 123, 127},
        {Rect(130, 18, 170, 40), 0, 4, false, 0, 0},
        {Rect(195, 20, 225, 45), 0, 4, true, 206, 214},
        // The dot must end left of the box's right edge less the margin.
        {Rect(20, 20, 36, 45), 2, 4, false, 0, 0},
        // Boxes outside the page or empty give nothing.
        {Rect(400, 20, 430, 45), 0, 4, false, 0, 0},
        {Rect(-40, -40, -10, -10), 0, 4, false, 0, 0},
        {Rect(20, 20, 20, 45), 0, 4, false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "box at " << c.box.left << "," << c.box.top << " g " << c.g);
        TShortRect dot;
        const int answer = p.Find(c.box, c.f, 12, c.g, dot);
        EXPECT_EQ(answer != 0, c.found);
        if (c.found && answer != 0) {
            EXPECT_NEAR(dot.left, c.left, 1);
            EXPECT_NEAR(dot.right, c.right, 1);
            EXPECT_EQ(answer & 0xFFFF, dot.right);
        }
    }

    // The plain dot is nine rows high: an edge buffer with room for fewer rows refuses it rather than write
    // past its end, an odd word left over counts for nothing.
    for (const auto& [words, found] :
         {std::pair{size_t(0), false}, {size_t(16), false}, {size_t(17), false}, {size_t(18), true}}) {
        SCOPED_TRACE(testing::Message() << words << " edge words");
        TShortRect dot;
        EXPECT_EQ(p.Find(Rect(20, 20, 45, 45), 4, 12, 0, dot, words) != 0, found);
    }
}

TEST(DotFinder, RegionSearchAcceptsCleanBlackBlobsWithoutTheNet) {
    TDotPage p(300, 200);
    const TStave stave = LevelStave(0, 299, 100, 20, 15);
    Ink(p.page, 0, 100, 300, 101);
    Disk(p.page, 40, 40, 4.5);       // clean and very black
    Disk(p.page, 120, 40, 5.5, 3.0); // a ring: too little black to pass without the net
    Ink(p.page, 200, 30, 240, 36);   // a long bar: wider than any dot
    p.Build();
    CLocStaveParams params;
    params.Init(&stave, &p.bitmap, 10, 10, 0);
    DotFinder finder(p.rle);
    TBox dot;
    finder.FindDotInRegion(dot, TBox{25, 25, 30, 30}, nullptr, 0, params);
    ASSERT_FALSE(dot.IsEmpty());
    EXPECT_EQ(dot.x, 36);
    EXPECT_EQ(dot.width, 9);
    // The same blob over an exclusion box is refused.
    const TBox head{30, 30, 8, 8};
    finder.FindDotInRegion(dot, TBox{25, 25, 30, 30}, &head, 1, params);
    EXPECT_TRUE(dot.IsEmpty());
    // Without a loaded net nothing confirms the ring; the bar is too long; off the page nothing is found.
    for (const TBox& region : {TBox{105, 25, 30, 30}, TBox{190, 20, 60, 25}, TBox{400, 20, 30, 30}}) {
        finder.FindDotInRegion(dot, region, nullptr, 0, params);
        EXPECT_TRUE(dot.IsEmpty());
    }
    // The net is asked only with a page hub; without one no dot is confirmed.
    EXPECT_FALSE(finder.IsDot(TBox{36, 36, 9, 9}, 80));
    EXPECT_EQ(BoxFromCentre(40, 40, 9, 7), (TBox{36, 37, 9, 7}));
}
