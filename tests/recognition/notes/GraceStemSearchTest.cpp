// The grace-note stem search on small drawn pages: a small note left of a chord is found with its head, and
// stems too long or too short, too little ink and a chord at the page's edge give nothing.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/notes/GraceStemSearch.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/notes/DrawnRlePage.h"

namespace {

constexpr int kSpacing = 20;
constexpr int kHeadWidth = 18;
constexpr int kTopLine = 60; // lines at 60, 80, .. 140, two pixels thick
constexpr int kStemX = 180;  // the grace stem's columns 180 and 181

// A stave with a chord whose head stands at x 200 .. 217 on the middle line, and a grace note left of it:
// a stem from stemTop down to its head, whose rows end at headBottom (exclusive), and as many rows of wide
// ink right under the head as `below` says.
struct TGracePage : TDrawnRlePage {
    TGracePage(int stemTop, int headBottom, int below = 0) : TDrawnRlePage(300, 220) {
        for (int line = 0; line < 5; ++line)
            Ink(page, 0, kTopLine + kSpacing * line, page.width, kTopLine + kSpacing * line + 2);
        Ink(page, 200, 92, 218, 108);
        if (stemTop < headBottom) {
            Ink(page, kStemX, stemTop, kStemX + 2, headBottom);
            Ink(page, kStemX - 11, headBottom - 10, kStemX + 2, headBottom);
            Ink(page, kStemX - 10, headBottom, kStemX - 2, headBottom + below);
        }
        Build();
    }
    // The search left of the chord; chordTop moves the chord box's top (its bottom stays on the head).
    bool Search(TShortRect& found, int chordTop = 92) {
        TShortRect chord;
        chord.Set(200, chordTop, 218, 108);
        found = GraceSearchRect(chord, kTopLine, kTopLine + 4 * kSpacing, {kHeadWidth, kSpacing});
        return FindGraceStem(rle, found, {kHeadWidth, kSpacing});
    }
};

} // namespace

TEST(GraceStemSearch, TheSearchAreaLiesLeftOfTheChordOverTheStave) {
    TShortRect chord = Rect(200, 92, 218, 160);
    // From 2 head widths left of the chord to 5 pixels left of it, the stave's lines or the chord's rows,
    // whichever reach further; rectangles hold their last column and row.
    EXPECT_EQ(GraceSearchRect(chord, kTopLine, 140, {kHeadWidth, kSpacing}), Rect(164, 60, 195, 159));
    // At the page's left edge the area starts at 0; closer than 5 pixels to it, the area is empty.
    chord.left = 20;
    EXPECT_EQ(GraceSearchRect(chord, kTopLine, 140, {kHeadWidth, kSpacing}).left, 0);
    chord.left = 4;
    const TShortRect empty = GraceSearchRect(chord, kTopLine, 140, {kHeadWidth, kSpacing});
    EXPECT_LT(empty.right, empty.left);
    TGracePage page(65, 115);
    TShortRect rect = empty;
    EXPECT_FALSE(FindGraceStem(page.rle, rect, {kHeadWidth, kSpacing}));
}

TEST(GraceStemSearch, AGraceStemBetweenOneAndAHalfAndThreeSpacingsIsFoundWithItsHead) {
    struct Case {
        int stemTop, headBottom; // the run in the stem's column is headBottom - stemTop long
        bool found;
        int below = 0;
    };
    // 1.5 spacings are 30 rows, 3.1 spacings 62. A head on a short stem is no grace note either, and the bare
    // stave has too little ink. Grown along the ink under its head, the note may reach 3.5 spacings, 70 rows.
    for (const Case c : {Case{65, 115, true}, Case{53, 115, true}, Case{52, 115, false}, Case{85, 115, true},
                         Case{86, 115, false}, Case{105, 115, false}, Case{0, 0, false},
                         Case{65, 115, true, 20}, Case{65, 115, false, 21}}) {
        SCOPED_TRACE(testing::Message() << "stem " << c.stemTop << " .. " << c.headBottom);
        TGracePage page(c.stemTop, c.headBottom, c.below);
        TShortRect found;
        ASSERT_EQ(page.Search(found), c.found);
        if (c.found) { // half a head width either side of the stem's first column, the head included
            EXPECT_EQ(found, Rect(kStemX - 9, c.stemTop, kStemX + 9, c.headBottom + c.below - 1));
        }
    }
}

TEST(GraceStemSearch, AStemReachingAboveTheAreaIsTakenWhole) {
    // The grace note stands above the stave: its stem starts 25 rows above the area's top line.
    TGracePage page(35, 85);
    TShortRect found;
    ASSERT_TRUE(page.Search(found));
    EXPECT_EQ(found, Rect(kStemX - 9, 35, kStemX + 9, 84));
}

TEST(GraceStemSearch, AHeadsInkIsMeasuredFromItsCentreAndComparedWithTheStavesMedian) {
    TDrawnRlePage page(300, 220);
    for (int line = 0; line < 5; ++line)
        Ink(page.page, 0, kTopLine + kSpacing * line, page.page.width, kTopLine + kSpacing * line + 2);
    Ink(page.page, 100, 92, 118, 108);  // an ordinary head on the middle line (rows 100 and 101)
    Ink(page.page, 118, 40, 120, 100);  // its stem, touching the head's upper rows
    Ink(page.page, 150, 104, 163, 116); // a small head in the space below
    page.Build();
    // The middle line's rows are long and the stem widens the upper rows: the head's own rows give 18.
    const THeadInk ordinary = MeasureHeadInk(page.rle, 108, 100, 5);
    EXPECT_EQ(ordinary.width, 18);
    EXPECT_EQ(ordinary.height, 16);
    const THeadInk small = MeasureHeadInk(page.rle, 156, 110, 5);
    EXPECT_EQ(small.width, 13);
    EXPECT_EQ(small.height, 12);
    // White or off the page: nothing measured.
    for (const auto& [x, y] :
         {std::pair{130, 110}, std::pair{-1, 100}, std::pair{300, 100}, std::pair{10, 220}}) {
        const THeadInk none = MeasureHeadInk(page.rle, x, y, 5);
        EXPECT_EQ(none.width + none.height, 0) << x << ", " << y;
    }

    // Small: narrower than 80% of the median and no taller than it; below half of either is no head.
    struct Case {
        THeadInk head, median;
        bool small;
    };
    for (const Case& c :
         {Case{small, ordinary, true}, Case{ordinary, ordinary, false}, Case{{14, 12}, {18, 16}, true},
          Case{{15, 12}, {18, 16}, false}, Case{{13, 16}, {18, 16}, true}, Case{{13, 17}, {18, 16}, false},
          Case{{8, 12}, {18, 16}, false}, Case{{13, 7}, {18, 16}, false}, Case{{13, 12}, {}, false},
          Case{{}, {18, 16}, false}}) {
        EXPECT_EQ(IsSmallHead(c.head, c.median), c.small)
            << c.head.width << "x" << c.head.height << " / " << c.median.width << "x" << c.median.height;
    }
}

TEST(GraceStemSearch, AHeadInColumnsIsInkAsTallAsTheMedianHead) {
    TDrawnRlePage page(300, 220);
    for (int line = 0; line < 5; ++line)
        Ink(page.page, 0, kTopLine + kSpacing * line, page.page.width, kTopLine + kSpacing * line + 2);
    // A hollow whole note on the middle line: its sides are as tall as the head, its middle columns are
    // thin rims and the line.
    Ink(page.page, 100, 92, 106, 108);
    Ink(page.page, 120, 92, 126, 108);
    Ink(page.page, 106, 92, 120, 95);
    Ink(page.page, 106, 105, 120, 108);
    Ink(page.page, 160, 30, 162, 100);  // a stem alone, taller than a head
    Ink(page.page, 200, 104, 206, 111); // a dot, thinner than a head
    page.Build();
    const THeadInk median{18, 16};
    struct Case {
        const char* what;
        int left, right, centreY;
        bool head;
    };
    const Case cases[] = {
        {"the whole note's side", 95, 102, 110, true},
        {"its side from two spacings away", 95, 102, 140, true},
        {"its side beyond the rows", 95, 102, 150, false},
        {"its rims and the line between its sides", 108, 118, 100, false},
        {"a stem", 150, 170, 80, false},
        {"a dot", 195, 210, 108, false},
        {"the stave lines alone", 230, 299, 100, false},
        {"columns off the page", 300, 400, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeadInkInColumns(page.rle, c.left, c.right, c.centreY, 2 * kSpacing, median), c.head)
            << c.what;
    EXPECT_FALSE(HeadInkInColumns(page.rle, 95, 102, 100, 2 * kSpacing, {})) << "no median";
}
