#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>

#include "recognition/symbols/SimileMarkFinder.h"
#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

// One stave on a 400 x 200 page: lines at rows 60, 80, 100, 120 and 140 (2 rows thick), spacing 20, so
// lines 2 to 4 lie at 80, 100 and 120 and a box may reach 6 rows beyond them.
constexpr int kPageWidth = 400;
constexpr int kPageHeight = 200;
constexpr int kStaveTop = 60;
constexpr int kLine2 = 80;
constexpr int kLine4 = 120;
constexpr int kBandMargin = 6;

struct TSign {
    bool upperDot = true;
    bool lowerDot = true;
};

// A filled round dot of radius r centred on (cx, cy).
void Dot(TLongSymbolPage& page, int cx, int cy, int r) {
    for (int dy = -r; dy <= r; ++dy) {
        const int half = int(std::sqrt(double(r * r - dy * dy)));
        page.Fill(cx - half, cy + dy, cx + half + 1, cy + dy + 1);
    }
}

// A measure-repeat sign centred on column cx and the middle line: a slash 8 columns wide that falls one
// column per row to the left from row 82 (columns cx + 14 .. cx + 21) to row 119 (cx - 23 .. cx - 16), an
// upper-left dot of radius 5 at (cx - 12, 90) and a lower-right one at (cx + 12, 110). Its extent is
// columns cx - 23 .. cx + 21 and rows 82 .. 119.
void DrawSign(TLongSymbolPage& page, int cx, TSign sign = {}) {
    for (int y = kLine2 + 2; y < kLine4; ++y) {
        const int left = cx + 96 - y;
        page.Fill(left, y, left + 8, y + 1);
    }
    if (sign.upperDot)
        Dot(page, cx - 12, 90, 5);
    if (sign.lowerDot)
        Dot(page, cx + 12, 110, 5);
}

TBox SignExtent(int cx) {
    return TBox{cx - 23, kLine2 + 2, 45, kLine4 - kLine2 - 2};
}

// The drawn page with a finder bound to it; draw is called before the page is built.
struct TSimilePage {
    template <class TDraw>
    explicit TSimilePage(TDraw draw, int staveLeft = 20, int staveRight = kPageWidth - 20) {
        page.AddStave(kStaveTop, 20, staveLeft, staveRight);
        draw(page);
        page.Build();
        finder.Bind(page.page.get(), &page.Rle(), &page.table, nullptr);
    }
    // Sets every section of the stave to the given lines, spacing 20 from kStaveTop.
    void SetLineCount(int count) {
        for (TStaveLines& section : page.table.staves[0].sections) {
            section.lineCount = count;
            for (int i = 0; i < TStaveLines::kMaxLines; ++i)
                section.y[size_t(i)] = i < count ? kStaveTop + 20 * i : 0;
        }
    }

    TLongSymbolPage page{kPageWidth, kPageHeight};
    CSimileMarkFinder finder;
};

TEST(SimileMarkFinder, ACleanSignIsFoundFirmWithTheSignsExtent) {
    TSimilePage simile([](TLongSymbolPage& page) { DrawSign(page, 200); });
    const TBox extent = SignExtent(200);
    // The box may be cut into the sign at the sides (the edges follow the ink out) and reach into the lines
    // above and below (top and bottom come to the rows between lines 2 and 4).
    const TBox boxes[] = {
        extent,
        TBox{185, 78, 30, 45},
        TBox{200, kLine2 - kBandMargin, 10, kLine4 - kLine2 + 2 * kBandMargin + 1},
    };
    for (const TBox& box : boxes) {
        SCOPED_TRACE(testing::Message() << box.x << "," << box.y << " " << box.width << "x" << box.height);
        ASSERT_TRUE(simile.finder.Test(0, box));
        EXPECT_FALSE(simile.finder.IsWeak());
        EXPECT_GE(simile.finder.GetScore(), 0.81);
        EXPECT_EQ(simile.finder.GetBox(), extent);
    }
}

// The side walks end at the page's edge; an edge only moves where the column counts change, so the sign's
// last columns against the edge, which change by a pixel or less, may stay outside the box.
TEST(SimileMarkFinder, SignsAtThePageEdgesStopTheirWalksThere) {
    for (const int cx : {23, kPageWidth - 22}) {
        SCOPED_TRACE(cx);
        TSimilePage simile([cx](TLongSymbolPage& page) { DrawSign(page, cx); }, 0, kPageWidth);
        ASSERT_TRUE(simile.finder.Test(0, TBox{cx - 5, 84, 10, 30}));
        const TBox box = simile.finder.GetBox(), extent = SignExtent(cx);
        EXPECT_TRUE(extent.Contains(box));
        EXPECT_LE(box.x - extent.x, 2);
        EXPECT_LE(extent.x + extent.width - (box.x + box.width), 2);
        EXPECT_EQ(box.y, extent.y);
        EXPECT_EQ(box.height, extent.height);
    }
}

TEST(SimileMarkFinder, OnlyFiveLineStavesCarrySigns) {
    TSimilePage simile([](TLongSymbolPage& page) { DrawSign(page, 200); });
    // Lines 2 to 4 stay where they are drawn, so the line count alone decides.
    for (const int count : {4, 6, 5}) {
        SCOPED_TRACE(count);
        simile.SetLineCount(count);
        EXPECT_EQ(simile.finder.Test(0, SignExtent(200)), count == 5);
    }
}

TEST(SimileMarkFinder, BoxesReachingTooFarBeyondLinesTwoAndFourAreRefusedBeforeTracing) {
    TSimilePage simile([](TLongSymbolPage& page) { DrawSign(page, 200); });
    struct TCase {
        int top;
        int lastRow;
        bool accepted;
    };
    const TCase cases[] = {
        {kLine2 - kBandMargin, kLine4 + kBandMargin, true},
        {kLine2 - kBandMargin - 1, kLine4, false},
        {kLine2, kLine4 + kBandMargin + 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << ".." << c.lastRow);
        EXPECT_EQ(simile.finder.Test(0, TBox{180, c.top, 40, c.lastRow - c.top + 1}), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(simile.finder.GetScore(), 0.0);
        }
    }
}

TEST(SimileMarkFinder, AMissingDotMakesTheFindWeakAndASlashAloneIsRefused) {
    struct TCase {
        TSign sign;
        bool found;
        bool weak;
    };
    const TCase cases[] = {
        {{true, true}, true, false},
        {{false, true}, true, true},
        {{true, false}, true, true},
        {{false, false}, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "upper dot " << c.sign.upperDot << ", lower dot " << c.sign.lowerDot);
        TSimilePage simile([&c](TLongSymbolPage& page) { DrawSign(page, 200, c.sign); });
        EXPECT_EQ(simile.finder.Test(0, SignExtent(200)), c.found);
        const double score = simile.finder.GetScore();
        if (!c.found) {
            EXPECT_GT(score, 0.0); // refused by its score, not before scoring
            EXPECT_LT(score, 0.62);
        } else {
            EXPECT_EQ(simile.finder.IsWeak(), c.weak);
            EXPECT_EQ(score < 0.81, c.weak);
            EXPECT_GE(score, 0.62);
        }
    }
}

TEST(SimileMarkFinder, BlocksAndEmptyStavesGiveNoMark) {
    struct TCase {
        const char* name;
        TBox ink; // empty: nothing drawn
        TBox box;
    };
    const TCase cases[] = {
        {"block between the lines", TBox{185, 84, 30, 32}, TBox{185, 84, 30, 32}},
        {"block across the lines", TBox{185, 76, 30, 50}, TBox{185, 76, 30, 50}},
        {"empty stave", TBox{}, TBox{180, 82, 45, 38}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSimilePage simile([&c](TLongSymbolPage& page) {
            page.Fill(c.ink.x, c.ink.y, c.ink.x + c.ink.width, c.ink.y + c.ink.height);
        });
        EXPECT_FALSE(simile.finder.Test(0, c.box));
        EXPECT_LT(simile.finder.GetScore(), 0.62);
    }
}

TEST(SimileMarkFinder, BadStavesAndBoxesAreRefusedSafely) {
    TSimilePage simile([](TLongSymbolPage& page) { DrawSign(page, 200); });
    const TBox extent = SignExtent(200);

    CSimileMarkFinder unbound;
    EXPECT_FALSE(unbound.Test(0, extent));

    for (const int stave : {-1, 1, TStaveTable::kCapacity, INT_MAX})
        EXPECT_FALSE(simile.finder.Test(stave, extent)) << stave;

    const TBox boxes[] = {
        TBox{-100, 82, 50, 38},             // left of the page
        TBox{kPageWidth + 10, 82, 50, 38},  // right of the page
        TBox{180, kPageHeight + 5, 40, 38}, // below the page
        TBox{220, 82, -40, 38},             // negative width
        TBox{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        TBox{INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    };
    for (const TBox& box : boxes)
        EXPECT_FALSE(simile.finder.Test(0, box))
            << box.x << "," << box.y << " " << box.width << "x" << box.height;

    // A box hanging over the page's left edge is clipped, not read beyond it.
    EXPECT_FALSE(simile.finder.Test(0, TBox{-1000, 82, 1100, 38}));

    // Lines whose band is empty, out of order or off the page.
    TStaveLines& section0 = simile.page.table.staves[0].sections[0];
    TStaveLines& section1 = simile.page.table.staves[0].sections[1];
    const TStaveLines saved0 = section0, saved1 = section1;
    struct TLinesCase {
        std::array<int, 5> ys;
        TBox box;
    };
    const TLinesCase cases[] = {
        {{60, 100, 100, 100, 140}, TBox{180, 82, 45, 38}},                         // lines 2 and 4 on one row
        {{60, 120, 100, 80, 140}, TBox{180, 82, 45, 38}},                          // upside down
        {{60, 80, 130, 120, 140}, TBox{180, 82, 45, 38}},                          // middle line below line 4
        {{160, 180, 200, 220, 240}, TBox{180, 182, 45, 38}},                       // reaching below the page
        {{INT_MIN, -1000000000, 100, 2000000000, INT_MAX}, TBox{180, 82, 45, 38}}, // far off both ends
    };
    for (const TLinesCase& c : cases) {
        for (TStaveLines* section : {&section0, &section1})
            for (size_t i = 0; i < 5; ++i)
                section->y[i] = c.ys[i];
        EXPECT_FALSE(simile.finder.Test(0, c.box)) << c.ys[1] << " " << c.ys[2] << " " << c.ys[3];
    }
    section0 = saved0;
    section1 = saved1;
    EXPECT_TRUE(simile.finder.Test(0, extent));
}

} // namespace
