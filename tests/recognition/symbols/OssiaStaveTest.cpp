// The ossia-stave search of the hub: five evenly spaced full lines in a measure's band become a stave entry
// in front of the stave; uneven gaps, too few lines, a narrow band, a full table and bad input give none;
// lines of a table or grid across the page go through without harm.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveTable.h"
#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

constexpr int kSpacing = 20;    // the stave's line spacing
constexpr int kStaveTop = 500;  // top line of the stave the ossia is printed over
constexpr int kFirstLine = 300; // row of the ossia's first line
constexpr int kBandLeft = 200;  // the band is 60 spacings wide
constexpr int kBandRight = 1400;

TShortRect Band(int left = kBandLeft, int right = kBandRight, int top = 250, int bottom = kStaveTop) {
    TShortRect band;
    band.Set(left, top, right, bottom);
    return band;
}

// A page of two staves (tops 100 and kStaveTop) and, above the second, lines 2 rows thick from x0 to x1,
// the first at kFirstLine and each next one the given gap lower.
struct COssiaPage {
    COssiaPage(const std::vector<int>& gaps, int x0, int x1, int width = 1600) : page(width, 800) {
        page.AddStave(100, kSpacing, 20, width - 20);
        page.AddStave(kStaveTop, kSpacing, 20, width - 20, true);
        int y = kFirstLine;
        page.Fill(x0, y, x1, y + 2);
        for (int gap : gaps) {
            y += gap;
            page.Fill(x0, y, x1, y + 2);
        }
        page.Build();
        rows.assign(size_t(page.ink.height), 0);
    }
    bool Find(const TShortRect& band, int stave = 1) {
        return page.hub.FindOssiaStave(band, stave, lastX, page.table, rows);
    }

    TLongSymbolPage page;
    std::vector<int16_t> rows;
    int lastX = 0;
};

} // namespace

TEST(OssiaStave, FiveEvenLinesEnterInFrontOfTheStave) {
    // Each line black over 80 % of the band, running out of it on the left.
    COssiaPage ossia({10, 10, 10, 10}, 40, 1160);
    ossia.page.table.staves[1].splitWord = 1;
    const TStave stave = ossia.page.table.staves[1];
    const TStave above = ossia.page.table.staves[0];

    ASSERT_TRUE(ossia.Find(Band()));
    const TStaveTable& table = ossia.page.table;
    ASSERT_EQ(table.staveCount, 3);
    EXPECT_EQ(table.staves[0].leftEnd, above.leftEnd);
    EXPECT_EQ(table.staves[0].splitWord, above.splitWord);

    // The stave, one place down, keeps its data and is marked as carrying an ossia.
    const TStave& moved = table.staves[2];
    EXPECT_EQ(moved.splitWord, 1 | 8);
    EXPECT_EQ(moved.ossiaWord, 0);
    EXPECT_EQ(moved.leftEnd, stave.leftEnd);
    EXPECT_EQ(moved.rightEnd, stave.rightEnd);
    EXPECT_EQ(moved.spacing, stave.spacing);
    EXPECT_EQ(moved.systemWord, stave.systemWord);
    EXPECT_EQ(moved.sectionCount, stave.sectionCount);
    EXPECT_EQ(moved.sections[1].y, stave.sections[1].y);

    // The new entry: the stave's flags plus 4 (bound below), its box grown left to where the lines begin and
    // kept at the band's right, the last gap as spacing and two sections of five lines.
    const TStave& entry = table.staves[1];
    EXPECT_EQ(entry.ossiaWord, 1);
    EXPECT_EQ(entry.splitWord, 1 | 4);
    EXPECT_EQ(entry.leftEnd, 40);
    EXPECT_EQ(entry.rightEnd, kBandRight);
    EXPECT_EQ(ossia.lastX, kBandRight);
    EXPECT_EQ(entry.spacing, 10);
    EXPECT_EQ(entry.lineBandLevel, stave.lineBandLevel);
    EXPECT_EQ(entry.systemWord, stave.systemWord);
    ASSERT_EQ(entry.sectionCount, 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const TStaveLines& section = entry.sections[size_t(k)];
        EXPECT_EQ(section.x, k == 0 ? 40 : kBandRight);
        ASSERT_EQ(section.lineCount, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(section.y[size_t(i)], kFirstLine + 10 * i);
    }
}

TEST(OssiaStave, LinesMustBeFiveAndEvenlySpaced) {
    struct Case {
        std::vector<int> gaps;
        bool found;
        int spacing;
    };
    const Case cases[] = {
        {{10, 10, 10, 10}, true, 10}, {{10, 10, 13, 10}, false, 0}, // 3 > 0.2 x 10
        {{10, 10, 12, 10}, true, 10},                               // 2 = 0.2 x 10: still even
        {{10, 12, 14, 16}, true, 16}, // each gap is held to the one before it, not to the first
        {{10, 10, 10}, false, 0},     // four lines: the gap test needs a fifth
        {{10, 10}, false, 0},         {{10, 10, 10, 10, 10}, true, 10}, // a sixth line is not looked at
        {{4, 10, 10, 10}, false, 0}, // a row within a quarter spacing belongs to the line above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.gaps));
        COssiaPage ossia(c.gaps, kBandLeft, kBandRight);
        EXPECT_EQ(ossia.Find(Band()), c.found);
        EXPECT_EQ(ossia.page.table.staveCount, c.found ? 3 : 2);
        EXPECT_EQ(ossia.page.table.staves[1].ossiaWord, c.found ? 1 : 0);
        if (c.found)
            EXPECT_EQ(ossia.page.table.staves[1].spacing, c.spacing);
        else
            EXPECT_EQ(ossia.lastX, 0);
    }
}

TEST(OssiaStave, BandNarrowerThanFiveSpacingsOverSevenTenthsIsNotSearched) {
    // 0.7 x 143 = 100.1 reaches 5 spacings; 0.7 x 142 = 99.4 does not. The lines fill the band exactly.
    struct Case {
        int width;
        bool found;
    };
    for (const Case c : {Case{142, false}, Case{143, true}, Case{60, false}}) {
        SCOPED_TRACE(c.width);
        COssiaPage ossia({10, 10, 10, 10}, kBandLeft, kBandLeft + c.width);
        EXPECT_EQ(ossia.Find(Band(kBandLeft, kBandLeft + c.width)), c.found);
        EXPECT_EQ(ossia.page.table.staveCount, c.found ? 3 : 2);
    }
}

TEST(OssiaStave, FullTableTakesNoEntry) {
    COssiaPage ossia({10, 10, 10, 10}, kBandLeft, kBandRight);
    TStaveTable& table = ossia.page.table;
    for (int k = 2; k < TStaveTable::kCapacity; ++k)
        table.staves[size_t(k)] = table.staves[1];
    table.staves[34].rightEnd = 1234; // the last entry that moves when one place is left
    table.staveCount = TStaveTable::kCapacity;
    const TStaveTable before = table;

    EXPECT_FALSE(ossia.Find(Band()));
    EXPECT_EQ(table.staveCount, TStaveTable::kCapacity);
    EXPECT_EQ(ossia.lastX, 0);
    for (int k = 0; k < TStaveTable::kCapacity; ++k) {
        EXPECT_EQ(table.staves[size_t(k)].ossiaWord, 0);
        EXPECT_EQ(table.staves[size_t(k)].splitWord, before.staves[size_t(k)].splitWord);
    }

    // With one place left the entry goes in and fills the table.
    table.staveCount = TStaveTable::kCapacity - 1;
    EXPECT_TRUE(ossia.Find(Band()));
    EXPECT_EQ(table.staveCount, TStaveTable::kCapacity);
    EXPECT_EQ(table.staves[1].ossiaWord, 1);
    EXPECT_EQ(table.staves[size_t(TStaveTable::kCapacity - 1)].rightEnd, 1234);
}

TEST(OssiaStave, BadInputFindsNothing) {
    COssiaPage ossia({10, 10, 10, 10}, kBandLeft, kBandRight);
    std::vector<int16_t> shortRows(10);
    struct Case {
        std::string name;
        TShortRect band;
        int stave;
        int spacing;
        bool shortBuffer;
    };
    const Case cases[] = {
        {"band off the page", Band(2000, 3200, 250, 500), 1, kSpacing, false},
        {"band above the page", Band(kBandLeft, kBandRight, -400, -10), 1, kSpacing, false},
        {"band no taller than a spacing", Band(kBandLeft, kBandRight, 480, 500), 1, kSpacing, false},
        {"empty band", Band(kBandRight, kBandLeft), 1, kSpacing, false},
        {"stave past the table", Band(), 2, kSpacing, false},
        {"negative stave", Band(), -1, kSpacing, false},
        {"spacing 0", Band(), 1, 0, false},
        {"negative spacing", Band(), 1, -20, false},
        {"buffer shorter than the band", Band(), 1, kSpacing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ossia.page.table.staves[1].spacing = c.spacing;
        const bool found = c.shortBuffer ? ossia.page.hub.FindOssiaStave(c.band, c.stave, ossia.lastX,
                                                                         ossia.page.table, shortRows)
                                         : ossia.Find(c.band, c.stave);
        EXPECT_FALSE(found);
        EXPECT_EQ(ossia.page.table.staveCount, 2);
    }
}

TEST(OssiaStave, LinesOfATableOrGridGoThroughSafely) {
    // Five even lines across the whole page, much longer than any stave: the entry is held to the page.
    {
        COssiaPage ossia({10, 10, 10, 10}, 0, 1600);
        ASSERT_TRUE(ossia.Find(Band(-100, 1800)));
        const TStave& entry = ossia.page.table.staves[1];
        EXPECT_EQ(entry.leftEnd, 0);
        EXPECT_EQ(entry.rightEnd, 1600);
        EXPECT_EQ(ossia.lastX, 1600);
    }
    // An uneven grid gives none.
    {
        COssiaPage ossia({10, 25, 10, 40}, 0, 1600);
        EXPECT_FALSE(ossia.Find(Band(0, 1600, 250, 500)));
        EXPECT_EQ(ossia.page.table.staveCount, 2);
    }
}
