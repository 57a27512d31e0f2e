#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/symbols/LocMgrKinds.h"
#include "recognition/symbols/PedalLineTracer.h"
#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

// The drawn pages: a 600 x 400 page with one stave, lines at rows 60 .. 140 (spacing 20) and five lines, so
// the thickness tolerance is floor(2.5 x 20 / 5) = 10 rows and a line of 4 x 20 = 80 thin columns scores in
// full. The pedal line lies on rows 200 .. 202.
constexpr int kWidth = 600;
constexpr int kHeight = 400;
constexpr int kStaveTop = 60;
constexpr int kBottomLine = kStaveTop + 80;
constexpr int kLineY = 200;
constexpr int kThick = 3;
constexpr int kLineBottom = kLineY + kThick;

struct TPedalLine {
    int left = 60;
    int right = 560;                 // exclusive
    std::vector<int> notches;        // the x of each notch's apex
    int leftHook = 15;               // rows a hook rises above the line, 0: none
    int rightHook = 15;              //
    static constexpr int kHalf = 10; // a notch's legs reach this many columns to either side of its apex
    static constexpr int kRise = 10; // its apex rises this many rows above the line's top row
};

// Draws the line kThick rows thick from row kLineY, broken under every notch, whose inverted V rises from the
// line with legs kThick rows thick; each hook is 2 columns wide and stands on the line's end.
void Draw(TLongSymbolPage& page, const TPedalLine& line) {
    int from = line.left;
    for (const int apex : line.notches) {
        const int foot = apex - TPedalLine::kHalf;
        page.Fill(from, kLineY, foot, kLineBottom);
        page.Line(foot, kLineY, apex, kLineY - TPedalLine::kRise, kThick);
        page.Line(apex, kLineY - TPedalLine::kRise, apex + TPedalLine::kHalf, kLineY, kThick);
        from = apex + TPedalLine::kHalf;
    }
    page.Fill(from, kLineY, line.right, kLineBottom);
    if (line.leftHook > 0)
        page.Fill(line.left, kLineY - line.leftHook, line.left + 2, kLineBottom);
    if (line.rightHook > 0)
        page.Fill(line.right - 2, kLineY - line.rightHook, line.right, kLineBottom);
}

struct TPedalPage : TLongSymbolPage {
    TPedalPage() : TLongSymbolPage(kWidth, kHeight) { AddStave(kStaveTop); }
    CPedalLineTracer Tracer() { return CPedalLineTracer(&Rle(), Params()); }
};

// The box the arc search hands over for a flat piece of line: one spacing high, ending on the line's bottom
// row.
constexpr TPixelRect kBox{100, kLineBottom - 20, 200, kLineBottom};

} // namespace

TEST(PedalLineTracer, NotchesJoinThePiecesOfTheLine) {
    struct TCase {
        const char* name;
        std::vector<int> notches;
        TPixelRect box;
    } cases[] = {
        {"one notch, box on the left piece", {300}, kBox},
        {"one notch, box on the right piece", {300}, TPixelRect{400, kLineBottom - 20, 500, kLineBottom}},
        {"two notches, box on the middle piece",
         {230, 400},
         TPixelRect{260, kLineBottom - 20, 380, kLineBottom}},
        {"two notches, box on the left piece",
         {230, 400},
         TPixelRect{70, kLineBottom - 20, 200, kLineBottom}},
        // Extending to the left meets 400 first; the list still runs from left to right.
        {"two notches, box on the right piece",
         {230, 400},
         TPixelRect{420, kLineBottom - 20, 540, kLineBottom}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPedalPage page;
        TPedalLine line;
        line.notches = c.notches;
        Draw(page, line);
        page.Build();
        CPedalLineTracer tracer = page.Tracer();
        ASSERT_TRUE(tracer.Test(c.box));
        // From the left hook's top to the line's bottom, across both hooks.
        EXPECT_EQ(tracer.GetRect(), (TPixelRect{60, kLineY - 15, 560, kLineBottom}));
        EXPECT_EQ(tracer.GetNotches(), std::vector<int32_t>(c.notches.begin(), c.notches.end()));
        EXPECT_EQ(tracer.GetLeftEnd(), CPedalLineTracer::kEndHook);
        EXPECT_EQ(tracer.GetRightEnd(), CPedalLineTracer::kEndHook);
    }
}

TEST(PedalLineTracer, AShortPieceBeyondANotchIsJoinedAsPlainLine) {
    // A bracket with a left hook and a notch at 300; the piece beyond the notch starts at 310, has no hook
    // and ends at pieceEnd.
    struct TCase {
        const char* name;
        int pieceEnd;
        int32_t right;
        std::vector<int32_t> notches;
        int32_t rightEnd;
    } cases[] = {
        // 32 thin columns: too short for a bracket piece (0.25 + 0.5 x 0.4 + 0.25 < 0.875), long enough for
        // a plain piece (0.4 > 0.2). Its ends are not traced, so the notch lies halfway between the piece's
        // first column (308, on the leg) and the previous end (309, where the leg meets the piece).
        {"plain piece", 340, 340, {308}, CPedalLineTracer::kEndPlain},
        // 10 thin columns are no piece: the line keeps ending in its notch.
        {"no piece", 318, 310, {}, CPedalLineTracer::kEndNotch},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPedalPage page;
        TPedalLine line;
        line.right = 310;
        line.rightHook = 0;
        line.notches = {300};
        Draw(page, line);
        page.Fill(310, kLineY, c.pieceEnd, kLineBottom);
        page.Build();
        CPedalLineTracer tracer = page.Tracer();
        ASSERT_TRUE(tracer.Test(kBox));
        EXPECT_EQ(tracer.GetRect(), (TPixelRect{60, kLineY - 15, c.right, kLineBottom}));
        EXPECT_EQ(tracer.GetNotches(), c.notches);
        EXPECT_EQ(tracer.GetLeftEnd(), CPedalLineTracer::kEndHook);
        EXPECT_EQ(tracer.GetRightEnd(), c.rightEnd);
    }
}

TEST(PedalLineTracer, EndsDecideWhetherALineIsABracket) {
    struct TCase {
        const char* name;
        int leftHook, rightHook;
        std::vector<int> notches;
        int hangs; // rows the left hook reaches below the line
        bool found;
        int32_t leftEnd, rightEnd;
    } cases[] = {
        {"hooks at both ends", 15, 15, {}, 0, true, CPedalLineTracer::kEndHook, CPedalLineTracer::kEndHook},
        {"a hook on the left only",
         15,
         0,
         {},
         0,
         true,
         CPedalLineTracer::kEndHook,
         CPedalLineTracer::kEndPlain},
        {"a plain line", 0, 0, {}, 0, false, 0, 0},
        // A notch makes a bracket of a line without hooks.
        {"plain ends with a notch",
         0,
         0,
         {300},
         0,
         true,
         CPedalLineTracer::kEndPlain,
         CPedalLineTracer::kEndPlain},
        // A stroke crossing the line's end (a stem, a barline) is no hook.
        {"a left hook crossing the line", 15, 15, {}, 1, false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPedalPage page;
        TPedalLine line;
        line.leftHook = c.leftHook;
        line.rightHook = c.rightHook;
        line.notches = c.notches;
        Draw(page, line);
        page.Fill(line.left, kLineBottom, line.left + 2, kLineBottom + c.hangs);
        page.Build();
        CPedalLineTracer tracer = page.Tracer();
        ASSERT_EQ(tracer.Test(kBox), c.found);
        if (!c.found) {
            EXPECT_TRUE(tracer.GetRect().IsEmpty());
            EXPECT_TRUE(tracer.GetNotches().empty());
            continue;
        }
        EXPECT_EQ(tracer.GetRect().left, 60);
        EXPECT_EQ(tracer.GetRect().right, 560);
        EXPECT_EQ(tracer.GetRect().bottom, kLineBottom);
        EXPECT_EQ(tracer.GetNotches(), std::vector<int32_t>(c.notches.begin(), c.notches.end()));
        EXPECT_EQ(tracer.GetLeftEnd(), c.leftEnd);
        EXPECT_EQ(tracer.GetRightEnd(), c.rightEnd);
    }
}

TEST(PedalLineTracer, TheLineIsFoundNearTheBoxBottom) {
    TPedalPage page;
    Draw(page, TPedalLine{});
    page.Build();
    struct TCase {
        TPixelRect box;
        bool found;
    } cases[] = {
        {{100, 190, 200, 210}, true},  // the bottom row lies 7 rows below the line
        {{100, 180, 200, 195}, true},  // 6 rows above it
        {{100, 160, 200, 175}, false}, // the line lies 26 rows below, further than the box is high
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.box.bottom);
        CPedalLineTracer tracer = page.Tracer();
        ASSERT_EQ(tracer.Test(c.box), c.found);
        if (c.found) {
            EXPECT_EQ(tracer.GetRect(), (TPixelRect{60, kLineY - 15, 560, kLineBottom}));
        }
    }
}

TEST(PedalLineTracer, OnlyBoxesBelowTheStavesBottomLineAreTraced) {
    TPedalPage page;
    Draw(page, TPedalLine{});
    page.Build();
    CPedalLineTracer tracer = page.Tracer();
    // The bottom line lies on row 140: a box whose top is that row or above is never traced.
    EXPECT_FALSE(tracer.Test(TPixelRect{100, kBottomLine, 200, kLineBottom}));
    EXPECT_FALSE(tracer.Test(TPixelRect{100, 0, 200, kLineBottom}));
    EXPECT_TRUE(tracer.Test(TPixelRect{100, kBottomLine + 1, 200, kLineBottom}));
}

// The whole bracket stands below the stave: with the stave record's lines moved down to rows 110 .. 190, a
// box from row 193 on is traced, and hooks rising to row 185 (over the bottom line) refuse the bracket,
// while hooks rising to row 192 keep it.
TEST(PedalLineTracer, HooksReachingOverTheBottomLineRefuseTheBracket) {
    for (const auto& [hook, found] : {std::pair{15, false}, std::pair{8, true}}) {
        SCOPED_TRACE(hook);
        TPedalPage page;
        TPedalLine line;
        line.leftHook = line.rightHook = hook;
        Draw(page, line);
        page.Build();
        for (TStaveLines& section : page.table.staves[0].sections)
            for (int i = 0; i < 5; ++i)
                section.y[size_t(i)] += 50;
        CPedalLineTracer tracer = page.Tracer();
        EXPECT_EQ(tracer.Test(TPixelRect{100, 193, 200, kLineBottom}), found);
    }
}

TEST(PedalLineTracer, LineTooShortOrStaveWithoutSizesIsRefused) {
    // A bracket 50 columns long has too few thin columns: 0.5 x 46 / 80 + 0.5 < 0.875.
    {
        TPedalPage page;
        TPedalLine line;
        line.right = 110;
        Draw(page, line);
        page.Build();
        EXPECT_FALSE(page.Tracer().Test(TPixelRect{60, kLineBottom - 20, 110, kLineBottom}));
    }
    // A stave record without lines or spacing measures nothing.
    struct TCase {
        const char* name;
        int lineCount, spacing;
    } cases[] = {{"no lines", 0, 20}, {"no spacing", 5, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPedalPage page;
        Draw(page, TPedalLine{});
        page.Build();
        page.table.staves[0].sections[0].lineCount = c.lineCount;
        page.table.staves[0].spacing = c.spacing;
        EXPECT_FALSE(page.Tracer().Test(kBox));
    }
}

// The thickness tolerance is half a spacing (10 rows), whatever size value the stave parameters hold: the
// page driver sets the line-thickness measure there (about a line's thickness times the spacing, 60 for
// lines 3 rows thick). A hook must span more than the tolerance: 8 rows above the 3-row line (11 rows) is a
// hook, 7 rows (10) is not, and a bracket with such ends is refused. Hooks one spacing high and a notch, as
// engravers draw them, are a bracket under either size value.
TEST(PedalLineTracer, TheToleranceIsHalfASpacingWhateverTheSizeValue) {
    struct TCase {
        const char* name;
        int hook;
        std::vector<int> notches;
        bool found;
    } cases[] = {
        {"hooks of 11 rows", 8, {}, true},
        {"hooks of 10 rows", 7, {}, false},
        {"hooks a spacing high and a notch", 20, {300}, true},
    };
    for (const TCase& c : cases) {
        for (const int sizeValue : {7, 60}) {
            SCOPED_TRACE(testing::Message() << c.name << ", size value " << sizeValue);
            TPedalPage page;
            TPedalLine line;
            line.leftHook = line.rightHook = c.hook;
            line.notches = c.notches;
            Draw(page, line);
            page.Build();
            page.Params().SetSizeValue(sizeValue);
            CPedalLineTracer tracer = page.Tracer();
            ASSERT_EQ(tracer.Test(kBox), c.found);
            if (c.found) {
                EXPECT_EQ(tracer.GetRect(), (TPixelRect{60, kLineY - c.hook, 560, kLineBottom}));
                EXPECT_EQ(tracer.GetNotches(), std::vector<int32_t>(c.notches.begin(), c.notches.end()));
                EXPECT_EQ(tracer.GetLeftEnd(), CPedalLineTracer::kEndHook);
                EXPECT_EQ(tracer.GetRightEnd(), CPedalLineTracer::kEndHook);
            }
        }
    }
}

// Specks of noise in a notch's legs: at one column of each leg only the middle row of its 3-row stroke is
// left, so the row where a walk along the leg looks next is white from either side. The walk takes the part
// of the stroke that touches the column before and still reaches the next piece of the line, from a box on
// either piece.
TEST(PedalLineTracer, ANotchWithSpecksInItsLegsStillJoinsThePieces) {
    for (const TPixelRect& box : {kBox, TPixelRect{400, kLineBottom - 20, 500, kLineBottom}}) {
        SCOPED_TRACE(box.left);
        TPedalPage page;
        TPedalLine line;
        line.notches = {300};
        Draw(page, line);
        // The rising leg covers rows 195 .. 197 at column 295, the falling leg the same rows at column 305.
        for (const int x : {295, 305})
            for (const int y : {195, 197})
                page.ink.ink[size_t(y) * size_t(kWidth) + size_t(x)] = 0;
        page.Build();
        CPedalLineTracer tracer = page.Tracer();
        ASSERT_TRUE(tracer.Test(box));
        EXPECT_EQ(tracer.GetRect(), (TPixelRect{60, kLineY - 15, 560, kLineBottom}));
        EXPECT_EQ(tracer.GetNotches(), (std::vector<int32_t>{300}));
    }
}

TEST(PedalLineTracer, BoxesAtThePageEdgesOrOverNothingAnswerFalse) {
    TPedalPage page;
    // A line running out of the page on the left with a hook at its right end, on the page's last rows.
    page.Fill(0, kHeight - 3, 200, kHeight);
    page.Fill(198, kHeight - 20, 200, kHeight);
    // A bracket whose right end is a notch rising out of the page: its walk reaches the page's edge.
    page.Fill(400, kLineY, 580, kLineBottom);
    page.Fill(400, kLineY - 15, 402, kLineBottom);
    page.Line(580, kLineY, 600, kLineY - 20, kThick);
    page.Build();
    const TPixelRect boxes[] = {
        {0, kHeight - 20, 100, kHeight},        // the line meets the left edge: no gap beyond it
        {-50, kHeight - 20, 100, kHeight + 50}, // the same box reaching out of the page
        {420, kLineBottom - 20, 560, kLineBottom},
        {100, 250, 200, 280}, // nothing in the box or below it
        {590, 250, 700, 280},
        {-100, -100, 0, 0},
        {kWidth, kHeight, kWidth + 10, kHeight + 10},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {200, 300, 100, 310}, // right before left
    };
    for (const TPixelRect& box : boxes) {
        SCOPED_TRACE(testing::Message()
                     << box.left << " " << box.top << " " << box.right << " " << box.bottom);
        CPedalLineTracer tracer = page.Tracer();
        EXPECT_FALSE(tracer.Test(box));
        EXPECT_TRUE(tracer.GetNotches().empty());
    }
}

TEST(PedalLineTracer, LocalizerFilesTheBracketUnderAStaveWithItsNotch) {
    TPedalPage page;
    TPedalLine line;
    line.notches = {300};
    Draw(page, line);
    page.Build();
    CLocLongLocalizer localizer(page.hub.GetRleImage(), &page.hub);
    localizer.Localize(page.table);

    const CLocMgrLongPedal& pedals = page.hub.GetLongPedalManager();
    ASSERT_EQ(pedals.GetCount(), 1);
    const auto& item = dynamic_cast<const CLocMgrLongPedal::TLongPedalItem&>(pedals.GetItem(0));
    EXPECT_EQ(item.stave, 0);
    EXPECT_EQ((TPixelRect{item.left, item.top, item.right, item.bottom}),
              (TPixelRect{60, kLineY - 15, 560, kLineBottom}));
    EXPECT_EQ(item.notches, (std::vector<int32_t>{300}));
    // The bracket is no slur or tie.
    EXPECT_TRUE(localizer.GetArcs().empty());
}
