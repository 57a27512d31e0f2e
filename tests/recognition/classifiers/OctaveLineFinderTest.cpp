#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ProgressDlg.h"
#include "recognition/classifiers/OctaveLineFinder.h"
#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

// The finder with the text recogniser replaced by a script; it records every window it was asked to read.
class CScriptedFinder : public COctaveLineFinder {
public:
    using COctaveLineFinder::BandAbove;
    using COctaveLineFinder::BandBelow;

    explicit CScriptedFinder(TLongSymbolPage& page) : COctaveLineFinder(page.hub.GetRleImage(), &page.hub) {}

    std::vector<TReadChar> ReadText(const TPixelRect& window) const override {
        windows.push_back(window);
        return script ? script(window) : std::vector<TReadChar>{};
    }
    // Reads text at every window, one character box for all.
    void Answer(std::vector<std::string> texts, TPixelRect box) {
        script = [texts, box](const TPixelRect&) {
            std::vector<TReadChar> out;
            for (const std::string& text : texts)
                out.push_back(TReadChar{text, box});
            return out;
        };
    }

    std::function<std::vector<TReadChar>(const TPixelRect&)> script;
    mutable std::vector<TPixelRect> windows;
};

// count dashes w x h with their tops at row y, the first at x, gap columns apart; answers the last dash's
// right edge.
int DrawDashes(TLongSymbolPage& page, int x, int y, int count, int w = 6, int h = 2, int gap = 6) {
    for (int k = 0; k < count; ++k)
        page.Fill(x + k * (w + gap), y, x + k * (w + gap) + w, y + h);
    return x + count * (w + gap) - gap;
}

std::string Describe(const TPixelRect& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

} // namespace

TEST(OctaveBitMask, SetSpanSetsExactlyTheColumnsAskedFor) {
    // Partial bytes at both ends with whole bytes between, inside one byte, byte-aligned, clamped, empty.
    const struct {
        int x0, x1;
    } cases[] = {{3, 21}, {2, 5}, {8, 16}, {0, 30}, {7, 9}, {-3, 40}, {5, 5}, {12, 4}};
    for (const auto& c : cases) {
        CBitMask mask(30, 3);
        EXPECT_EQ(mask.GetStride(), 32);
        mask.SetSpan(c.x0, c.x1, 1);
        for (int y = -1; y <= 3; ++y)
            for (int x = -1; x <= 31; ++x)
                EXPECT_EQ(mask.Get(x, y), y == 1 && x >= std::max(c.x0, 0) && x < std::min(c.x1, 30))
                    << "span " << c.x0 << ".." << c.x1 << " at " << x << "," << y;
        mask.Clear(std::max(c.x0, 0), 1);
        EXPECT_FALSE(mask.Get(std::max(c.x0, 0), 1));
    }
    CBitMask(8, 2).SetSpan(0, 8, 5); // a row outside the mask is left alone
}

TEST(OctaveLineFinder, BandsReachTheNeighbourInASystemAndTwoStaveHeightsOtherwise) {
    // Staves 80 rows high: the first near the top of the page, the second in its system, the third starting
    // a new system near the bottom of the page.
    TLongSymbolPage page(400, 800);
    page.AddStave(60);
    page.AddStave(260);
    page.AddStave(600, 20, 20, -1, true);
    page.Build();
    CScriptedFinder finder(page);
    const struct {
        int stave;
        TPixelRect above, below;
    } cases[] = {
        {0, {20, 0, 380, 60}, {20, 140, 380, 260}},    // 2h above is clamped at row 0
        {1, {20, 140, 380, 260}, {20, 340, 380, 500}}, // the next stave starts a system: 2h below
        {2, {20, 440, 380, 600}, {20, 680, 380, 800}}, // 2h above; 2h below is clamped at the page
    };
    for (const auto& c : cases) {
        EXPECT_EQ(finder.BandAbove(c.stave), c.above)
            << c.stave << " " << Describe(finder.BandAbove(c.stave));
        EXPECT_EQ(finder.BandBelow(c.stave, 3), c.below)
            << c.stave << " " << Describe(finder.BandBelow(c.stave, 3));
    }
    // Searched as the only stave, stave 1 has open bands on both sides.
    EXPECT_EQ(finder.BandBelow(1, 2), (TPixelRect{20, 340, 380, 500}));
}

TEST(OctaveLineFinder, OverlappingStavesLeaveNoBandBetweenThem) {
    // The second stave's top line lies above the first's bottom line; a chain between them is in no band.
    TLongSymbolPage page(400, 400);
    page.AddStave(60);
    page.AddStave(130);
    DrawDashes(page, 100, 134, 5);
    page.Build();
    CScriptedFinder finder(page);
    EXPECT_LE(finder.BandBelow(0, 2).Height(), 0);
    EXPECT_LE(finder.BandAbove(1).Height(), 0);
    finder.Answer({"8"}, {60, 130, 80, 140});
    finder.FindOctaveLines(page.table, nullptr);
    EXPECT_TRUE(finder.windows.empty());
    EXPECT_TRUE(finder.GetOctaveLines().empty());
}

TEST(OctaveLineFinder, KeepsOnlyLowMarksInsideTheBand) {
    // Band rows 100 .. 149 of a stave with spacing 20: a mark is kept when under 11 rows tall, clear of the
    // band's top row and ending above its last two rows.
    TLongSymbolPage page(400, 400);
    page.AddStave(300);
    page.Fill(30, 100, 36, 103);   // touches the band's top row
    page.Fill(180, 99, 186, 104);  // cut by the band's top edge
    page.Fill(60, 110, 66, 120);   // 10 rows: kept
    page.Fill(90, 110, 96, 121);   // 11 rows
    page.Fill(120, 140, 126, 148); // ends at mask row 47: kept
    page.Fill(150, 141, 156, 149); // ends at mask row 48, one of the last two
    page.Fill(40, 130, 46, 133);   // found after the 10-row mark, but further left
    page.Build();
    CScriptedFinder finder(page);
    finder.SelectStave(0);
    finder.FindComponents(20, 100, 380, 150);
    const std::vector<TPixelRect> expected = {{40, 130, 46, 133}, {60, 110, 66, 120}, {120, 140, 126, 148}};
    EXPECT_EQ(finder.GetComponents(), expected);
}

TEST(OctaveLineFinder, ChainsOnlyLikeMarksAtShortGaps) {
    // Spacing 20: a gap must stay under 2 s = 40 and under three dash widths.
    const struct {
        int w, h, gap, count;
        size_t chainLength; // 0: no chain
    } cases[] = {
        {2, 2, 3, 4, 0},   // area 4: never chained
        {2, 3, 3, 4, 4},   // area 6: chained
        {6, 2, 6, 1, 0},   // a single dash
        {6, 2, 17, 3, 3},  // gap just under 3 w
        {6, 2, 18, 3, 0},  // gap of 3 w
        {14, 2, 39, 3, 3}, // gap just under 2 s
        {14, 2, 40, 3, 0}, // gap of 2 s
    };
    for (const auto& c : cases) {
        TLongSymbolPage page(400, 400);
        page.AddStave(300);
        DrawDashes(page, 30, 150, c.count, c.w, c.h, c.gap);
        page.Build();
        CScriptedFinder finder(page);
        finder.SelectStave(0);
        finder.FindComponents(20, 100, 380, 200);
        finder.GroupChains();
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " gap " + std::to_string(c.gap));
        if (c.chainLength == 0) {
            EXPECT_TRUE(finder.GetChains().empty());
        } else {
            ASSERT_EQ(finder.GetChains().size(), 1u);
            EXPECT_EQ(finder.GetChains()[0].size(), c.chainLength);
        }
    }
}

TEST(OctaveLineFinder, AChainBecomesALineWhenItsTextBeginsWithAnEight) {
    const TPixelRect mark{70, 140, 90, 160};
    const struct {
        std::vector<std::string> texts;
        bool found;
    } cases[] = {
        {{"8"}, true},     {{"g"}, true},   {{"8va"}, true},     {{"*", "g"}, true},
        {{"", "8"}, true}, {{"18"}, false}, {{"b", "*"}, false}, {{}, false},
    };
    for (const auto& c : cases) {
        TLongSymbolPage page(400, 500);
        page.AddStave(200);
        const int lastRight = DrawDashes(page, 100, 150, 5);
        page.Build();
        CScriptedFinder finder(page);
        finder.Answer(c.texts, mark);
        finder.FindOctaveLines(page.table, nullptr);
        SCOPED_TRACE(c.texts.empty() ? std::string("nothing read") : c.texts.back());
        // The window around the first dash: 6 u left (clipped at the page's edge), 3 u right, 3 u above and
        // below (u = the spacing, 20).
        ASSERT_EQ(finder.windows.size(), 1u);
        EXPECT_EQ(finder.windows[0], (TPixelRect{0, 150 - 60, 100 + 60, 152 + 60}));
        if (!c.found) {
            EXPECT_TRUE(finder.GetOctaveLines().empty());
            continue;
        }
        ASSERT_EQ(finder.GetOctaveLines().size(), 1u);
        const TOctaveLine& line = finder.GetOctaveLines()[0];
        EXPECT_EQ(line.rect, (TPixelRect{70, 140, lastRight - 20, 160}));
        EXPECT_EQ(line.stave, 0);
        EXPECT_EQ(line.side, 0);
        EXPECT_EQ(line.chain.size(), 5u);
    }
}

TEST(OctaveLineFinder, TheHookDecidesTheSideAndTheSideMustFitTheStave) {
    // Stave rows 200 .. 280; the mark's box is the line's height. A hook down belongs above the stave, one up
    // below it; a line without a hook is kept wherever it lies.
    enum Hook { None, Up, Down };
    const struct {
        int row;
        Hook hook;
        int side; // 2: dropped
    } cases[] = {
        {150, Down, 1}, {150, Up, 2}, {150, None, 0}, {330, Up, -1}, {330, Down, 2}, {330, None, 0},
    };
    for (const auto& c : cases) {
        TLongSymbolPage page(400, 500);
        page.AddStave(200);
        const int lastRight = DrawDashes(page, 100, c.row, 5);
        // A separate stroke 20 rows tall, a few columns right of the last dash.
        if (c.hook == Down)
            page.Fill(lastRight + 4, c.row + 2, lastRight + 6, c.row + 22);
        if (c.hook == Up)
            page.Fill(lastRight + 4, c.row - 20, lastRight + 6, c.row);
        page.Build();
        CScriptedFinder finder(page);
        finder.Answer({"8"}, {70, c.row - 10, 90, c.row + 10});
        finder.FindOctaveLines(page.table, nullptr);
        SCOPED_TRACE("row " + std::to_string(c.row) + " hook " + std::to_string(int(c.hook)));
        if (c.side == 2) {
            EXPECT_TRUE(finder.GetOctaveLines().empty());
            continue;
        }
        ASSERT_EQ(finder.GetOctaveLines().size(), 1u);
        EXPECT_EQ(finder.GetOctaveLines()[0].side, c.side);
    }
}

TEST(OctaveLineFinder, ALineBetweenTwoStavesStaysWithTheNearerMiddle) {
    // Staves of one system with middles at rows 140 and 340: the chain is found below the first and above
    // the second; the mark's middle row decides, and on equal distances the line found first goes.
    const struct {
        int middle;
        int stave;
    } cases[] = {{239, 0}, {241, 1}, {240, 1}};
    for (const auto& c : cases) {
        TLongSymbolPage page(400, 500);
        page.AddStave(100);
        page.AddStave(300);
        DrawDashes(page, 100, 238, 5);
        page.Build();
        CScriptedFinder finder(page);
        finder.Answer({"8"}, {70, c.middle - 5, 90, c.middle + 5});
        finder.FindOctaveLines(page.table, nullptr);
        SCOPED_TRACE("middle " + std::to_string(c.middle));
        EXPECT_EQ(finder.windows.size(), 2u);
        ASSERT_EQ(finder.GetOctaveLines().size(), 1u);
        EXPECT_EQ(finder.GetOctaveLines()[0].stave, c.stave);
    }
}

TEST(OctaveLineFinder, AnswersIntersectionsUntilReset) {
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    DrawDashes(page, 100, 150, 5);
    page.Build();
    CScriptedFinder finder(page);
    finder.Answer({"8"}, {70, 140, 90, 160});
    finder.FindOctaveLines(page.table, nullptr);
    ASSERT_EQ(finder.GetOctaveLines().size(), 1u); // rectangle {70, 140, 134, 160}
    EXPECT_TRUE(finder.IntersectsAny({130, 155, 140, 170}));
    EXPECT_FALSE(finder.IntersectsAny({134, 140, 150, 160})); // touches the right edge only
    EXPECT_FALSE(finder.IntersectsAny({70, 160, 90, 170}));   // touches the bottom edge only
    // A second search adds to the lines; Reset forgets them.
    finder.FindOctaveLines(page.table, nullptr);
    EXPECT_EQ(finder.GetOctaveLines().size(), 2u);
    finder.Reset();
    EXPECT_FALSE(finder.IntersectsAny({130, 155, 140, 170}));
}

TEST(OctaveLineFinder, ACancelStopsAfterTheStaveInHand) {
    // Chains above two staves of separate systems; cancelled from the start, only the first stave's bands
    // are searched, and what they found is still filtered and kept.
    TLongSymbolPage page(400, 700);
    page.AddStave(200);
    page.AddStave(500, 20, 20, -1, true);
    DrawDashes(page, 100, 150, 5);
    DrawDashes(page, 100, 450, 5);
    page.Build();
    CScriptedFinder finder(page);
    finder.Answer({"8"}, {70, 140, 90, 160});
    CProgressDlg progress;
    progress.Cancel();
    finder.FindOctaveLines(page.table, &progress);
    ASSERT_EQ(finder.windows.size(), 1u);
    EXPECT_EQ(finder.windows[0].top, 150 - 60);
    ASSERT_EQ(finder.GetOctaveLines().size(), 1u);
    EXPECT_EQ(finder.GetOctaveLines()[0].stave, 0);
}

TEST(OctaveLineFinder, ABandFullOfSmallMarksFinishes) {
    // About 7800 marks 3 x 2 in rows above a stave, none chaining with another: every chain stays a single
    // dash and nothing is read.
    TLongSymbolPage page(2000, 600);
    page.AddStave(400);
    for (int k = 0; k < 24; ++k)
        for (int x = 30, n = 0; x + 3 < 1980; x += 6, ++n)
            page.Fill(x, 250 + 6 * k + (n % 2) * 3, x + 3, 252 + 6 * k + (n % 2) * 3);
    page.Build();
    CScriptedFinder finder(page);
    finder.Answer({"8"}, {0, 0, 10, 10});
    finder.FindOctaveLines(page.table, nullptr);
    EXPECT_TRUE(finder.windows.empty());
    EXPECT_TRUE(finder.GetOctaveLines().empty());
}

TEST(OctaveLineFinder, StavesReachingOffThePageAreSearchedSafely) {
    // Stave ends beyond the page, a spacing of 0 and a negative one: the search stays on the page.
    const struct {
        int left, right, spacing;
    } cases[] = {{-500, 5000, 20}, {20, 380, 0}, {20, 380, -20}, {390, 10, 20}};
    for (const auto& c : cases) {
        TLongSymbolPage page(400, 300);
        page.AddStave(150);
        DrawDashes(page, 0, 100, 30, 6, 2, 7);
        DrawDashes(page, 0, 250, 30, 6, 2, 7);
        page.Fill(395, 90, 400, 110);
        page.Build();
        TStave& stave = page.table.staves[0];
        stave.leftEnd = c.left;
        stave.rightEnd = c.right;
        stave.spacing = c.spacing;
        CScriptedFinder finder(page);
        finder.Answer({"8"}, {0, 90, 10, 110});
        finder.FindOctaveLines(page.table, nullptr);
        for (const TOctaveLine& line : finder.GetOctaveLines())
            EXPECT_EQ(line.stave, 0);
    }
}

TEST(OctaveLineFinder, ReadsWithTheTextRecognizerOnThePage) {
    // The recogniser itself (no classifier library) reads the window of a drawn chain: the run completes and
    // whatever it keeps belongs to the stave.
    TLongSymbolPage page(400, 500);
    page.AddStave(200);
    DrawDashes(page, 100, 150, 5);
    page.Fill(80, 140, 92, 160);
    page.Build();
    COctaveLineFinder finder(page.hub.GetRleImage(), &page.hub);
    finder.FindOctaveLines(page.table, nullptr);
    for (const TOctaveLine& line : finder.GetOctaveLines())
        EXPECT_EQ(line.stave, 0);
}

// A band of a hundred short chains (text, noise) reads no more than 64 of them: each read costs a text
// recogniser, and no band holds that many octave lines.
TEST(OctaveLineFinder, ABandReadsAtMost64Chains) {
    TLongSymbolPage page(5200, 500);
    page.AddStave(200);
    for (int k = 0; k < 100; ++k)
        DrawDashes(page, 100 + 50 * k, 150, 2);
    page.Build();
    CScriptedFinder finder(page);
    finder.FindOctaveLines(page.table, nullptr);
    EXPECT_EQ(finder.windows.size(), 64u);
}
