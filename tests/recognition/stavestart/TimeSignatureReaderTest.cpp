// The time-signature area reader and the digit shapes, on a stave drawn with the music font's
// time-signature glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/recognition/stavestart/TimeGlyphPage.h"

namespace {

int Code(int numerator, int denominator) {
    return (numerator << 8) | denominator;
}

TShortRect Box(int left, int top, int right, int bottom) {
    TShortRect box;
    box.Set(left, top, right, bottom);
    return box;
}

constexpr int kTop = CTimeGlyphPage::kTop;
constexpr int kSpacing = CTimeGlyphPage::kSpacing;

} // namespace

TEST(TimeSignatureReader, DigitPairsAfterAnEntryBox) {
    ASSERT_EQ(TimeGlyphs().size(), 12u) << "the glyph fixture is missing";
    struct TCase {
        int numerator;
        int denominator;
        int expected;
    };
    const std::vector<TCase> cases = {
        {2, 4, Code(2, 4)},
        {3, 4, Code(3, 4)},
        {4, 4, Code(4, 4)},
        {5, 4, Code(5, 4)},
        {6, 4, Code(6, 4)},
        {3, 8, Code(3, 8)},
        {6, 8, Code(6, 8)},
        {9, 8, Code(9, 8)},
        {2, 2, Code(2, 2)},
        {3, 2, Code(3, 2)},
        // A lower 16 is read; an upper 16 is no numerator.
        {3, 16, Code(3, 16)},
        {16, 4, 0},
        // A lower three, six or nine is an eight read badly.
        {4, 3, Code(4, 8)},
        {2, 6, Code(2, 8)},
        {4, 9, Code(4, 8)},
        // Seven is never read.
        {7, 8, 0},
        {7, 4, 0},
    };
    for (const TCase& c : cases) {
        CTimeGlyphPage page;
        page.StampTime(c.numerator, c.denominator, 220);
        page.Build();
        TShortRect box = CTimeGlyphPage::EntryBox(150, 180);
        EXPECT_EQ(page.Read(box), c.expected) << c.numerator << "/" << c.denominator;
        if (c.expected != 0) {
            // The box is the signature's: its digit columns from the top line to the bottom line.
            EXPECT_GE(box.left, 195) << c.numerator << "/" << c.denominator;
            EXPECT_LE(box.right, 250) << c.numerator << "/" << c.denominator;
            EXPECT_EQ(box.top, kTop);
            EXPECT_EQ(box.bottom, kTop + 4 * kSpacing);
        }
    }
}

TEST(TimeSignatureReader, CommonAndCutTimeAreConfirmed) {
    for (const auto& [name, code] : {std::pair{"common", 4}, std::pair{"cut", 2}}) {
        CTimeGlyphPage page;
        page.Stamp(name, 220, kTop + 3 * kSpacing);
        page.Build();
        TShortRect box = CTimeGlyphPage::EntryBox(150, 180);
        ASSERT_EQ(page.Read(box), code) << name;
        EXPECT_LT(box.left, 220);
        EXPECT_GT(box.right, 220);
        // The system's verification over the found box widened by two units, between the outer lines.
        TStaveLines lines;
        lines.x = box.left;
        InterpolateStaveLines(lines, page.stave);
        const TShortRect area =
            Box(box.left - 8, lines.GetLineY(0) - 8, box.right + 8, lines.GetLineY(4) + 8);
        EXPECT_EQ(page.recognizer.VerifyCommonTime(area, lines, page.buffer), code == 4) << name;
        EXPECT_EQ(page.recognizer.VerifyCutTime(area, lines, page.buffer), code == 2) << name;
    }
    // A digit pair is neither.
    CTimeGlyphPage page;
    page.StampTime(3, 4, 220);
    page.Build();
    TStaveLines lines;
    lines.x = 190;
    InterpolateStaveLines(lines, page.stave);
    const TShortRect area = Box(190, kTop - 8, 250, kTop + 88);
    EXPECT_FALSE(page.recognizer.VerifyCommonTime(area, lines, page.buffer));
    EXPECT_FALSE(page.recognizer.VerifyCutTime(area, lines, page.buffer));
}

TEST(TimeSignatureReader, WhatIsNoTimeSignature) {
    // More than twice the stave height right of the entry box.
    {
        CTimeGlyphPage page;
        page.StampTime(3, 4, 360);
        page.Build();
        TShortRect box = CTimeGlyphPage::EntryBox(150, 180);
        EXPECT_EQ(page.Read(box), 0);
        box = CTimeGlyphPage::EntryBox(250, 300);
        EXPECT_EQ(page.Read(box), Code(3, 4)) << "the same signature closer to the entry box";
    }
    // Strokes sticking out above the top line or below the bottom line (words, tempo marks).
    for (const int y : {kTop - 14, kTop + 4 * kSpacing + 6}) {
        CTimeGlyphPage page;
        page.StampTime(3, 4, 220);
        Ink(page.page, 205, y, 235, y + 8);
        page.Build();
        TShortRect box = CTimeGlyphPage::EntryBox(150, 180);
        EXPECT_EQ(page.Read(box), 0) << y;
    }
    // A thin barline right after the key (narrower than a unit), and a double barline.
    for (const bool twice : {false, true}) {
        CTimeGlyphPage page;
        Ink(page.page, 210, kTop - 1, 213, kTop + 4 * kSpacing + 2);
        if (twice)
            Ink(page.page, 218, kTop - 1, 223, kTop + 4 * kSpacing + 2);
        page.Build();
        TShortRect box = CTimeGlyphPage::EntryBox(150, 180);
        EXPECT_EQ(page.Read(box), 0) << twice;
        EXPECT_EQ(page.recognizer.CheckDigitColumn(Box(208, kTop, twice ? 225 : 216, kTop + 80), page.buffer,
                                                   page.stave),
                  0)
            << twice;
    }
    // An empty stave, a box off the page and a stave of height 0.
    CTimeGlyphPage page;
    page.StampTime(3, 4, 220);
    page.Build();
    EXPECT_EQ(page.recognizer.CheckDigitColumn(Box(203, kTop, 237, kTop + 80), page.buffer, page.stave),
              1028);
    TShortRect box = CTimeGlyphPage::EntryBox(600, 640);
    EXPECT_EQ(page.Read(box), 0);
    box = Box(1490, kTop, 1600, kTop + 80);
    EXPECT_EQ(page.Read(box), 0);
    box = Box(-400, -300, -200, -100);
    EXPECT_EQ(page.Read(box), 0);
    TStave flat = page.stave;
    for (TStaveLines& section : flat.sections)
        section.y.fill(kTop);
    box = CTimeGlyphPage::EntryBox(150, 180);
    EXPECT_EQ(page.recognizer.ReadTimeSignatureArea(box, page.buffer, flat), 0);
    EXPECT_EQ(page.recognizer.IsTimeSignatureAt(box, page.buffer, flat), 0);
    int numerator = -1;
    int denominator = -1;
    EXPECT_FALSE(
        page.recognizer.ReadTimeDigitPair(TShortRect{}, numerator, denominator, page.buffer, page.stave));
    EXPECT_EQ(numerator, 0);
    EXPECT_EQ(page.recognizer.ReadTimeNumber(Box(1500, 0, 1600, 40), page.buffer, 0, 20, 40), 0);
}

TEST(TimeSignatureReader, TwoDigitNumbersAndWideBoxes) {
    CTimeGlyphPage page;
    page.StampNumber(12, 300, kTop + 2 * kSpacing);
    page.StampNumber(16, 500, kTop + 2 * kSpacing);
    page.StampNumber(3, 700, kTop + 2 * kSpacing);
    page.Build();
    const int crossY = kTop + kSpacing;
    // A number box of a one and a digit is read in the two-digit form.
    EXPECT_EQ(page.recognizer.ReadTimeNumber(Box(272, kTop + 2, 329, kTop + 39), page.buffer, kTop, crossY,
                                             kTop + 40),
              12);
    EXPECT_EQ(page.recognizer.ReadTimeNumber(Box(472, kTop + 2, 529, kTop + 39), page.buffer, kTop, crossY,
                                             kTop + 40),
              16);
    // A single digit in a box far too wide is narrowed onto its ink first, then read as a digit.
    TShortRect wide = Box(660, kTop + 2, 740, kTop + 39);
    page.recognizer.NarrowWideNumberBox(wide, crossY);
    EXPECT_GE(wide.left, 684);
    EXPECT_LE(wide.right, 716);
    EXPECT_EQ(page.recognizer.ReadTimeNumber(Box(660, kTop + 2, 740, kTop + 39), page.buffer, kTop, crossY,
                                             kTop + 40),
              3);
}

// The digit column of a two-digit numerator over one digit is cut inside the number (the column follows the
// ink of both halves); the fit widens the upper box onto both digits, and the pair reads 12/8.
TEST(TimeSignatureReader, ACutColumnOfTwelveOverEightIsWidenedOntoBothDigits) {
    CTimeGlyphPage page;
    page.StampTime(12, 8, 300);
    page.Build();
    for (const auto& [left, right] : {std::pair{281, 305}, {284, 310}}) {
        SCOPED_TRACE(testing::Message() << left << ".." << right);
        int numerator = 0, denominator = 0;
        EXPECT_TRUE(page.recognizer.ReadTimeDigitPair(Box(left, kTop, right, kTop + 4 * kSpacing), numerator,
                                                      denominator, page.buffer, page.stave));
        EXPECT_EQ(numerator, 12);
        EXPECT_EQ(denominator, 8);
    }
}

TEST(TimeSignatureReader, DigitBoxesLoseTheStaveLinesAtTheirEdges) {
    CTimeGlyphPage page;
    page.StampNumber(3, 300, kTop + 2 * kSpacing);
    page.Build();
    // The box from the top line's first row: the line's three rows go, no more than (H + 5) / 10.
    TShortRect box = Box(285, kTop - 1, 316, kTop + 41);
    page.recognizer.TrimDigitBoxRows(box);
    EXPECT_EQ(box.top, kTop + 2);
    EXPECT_LE(box.top - (kTop - 1), (42 + 5) / 10);
    // With a tall empty margin a side would lose (H + 3) / 6 rows or more: the box keeps its size.
    TShortRect tall = Box(285, kTop - 12, 316, kTop + 41);
    page.recognizer.TrimDigitBoxRows(tall);
    EXPECT_EQ(tall, Box(285, kTop - 12, 316, kTop + 41));
}

namespace {

// A page holding a time signature cut from an engraved 300 dpi page (stave spacing about 16.5 pixels), its
// stave lines drawn on across the page and the stave record measured from them.
struct CCutSignaturePage {
    static constexpr int kLeft = 100; // page column of the cut's first column
    static constexpr int kTop = 40;   // page row of the cut's first row

    explicit CCutSignaturePage(const std::vector<std::string>& rows) : recognizer(notifier) {
        page.width = 400;
        page.height = 160;
        page.ink.assign(size_t(page.width) * size_t(page.height), 0);
        // The stave lines are the groups of rows black over seven eighths of the cut; a row's ink at the
        // cut's edges runs on across the page.
        std::vector<int> lineRows;
        int groupStart = -1;
        for (int r = 0; r <= int(rows.size()); ++r) {
            const std::string row = r < int(rows.size()) ? rows[size_t(r)] : std::string();
            for (int c = 0; c < int(row.size()); ++c)
                if (row[size_t(c)] == '#')
                    Ink(page, kLeft + c, kTop + r, kLeft + c + 1, kTop + r + 1);
            if (!row.empty() && row.front() == '#')
                Ink(page, 20, kTop + r, kLeft, kTop + r + 1);
            if (!row.empty() && row.back() == '#')
                Ink(page, kLeft + int(row.size()), kTop + r, 380, kTop + r + 1);
            const bool full =
                !row.empty() && 8 * std::count(row.begin(), row.end(), '#') >= 7 * int(row.size());
            if (full && groupStart < 0)
                groupStart = r;
            if (!full && groupStart >= 0) {
                lineRows.push_back(kTop + (groupStart + r - 1) / 2);
                groupStart = -1;
            }
        }
        stave = LevelStave(20, 379, 0, 0, 15);
        for (TStaveLines& section : stave.sections)
            for (int k = 0; k < 5 && k < int(lineRows.size()); ++k)
                section.y[size_t(k)] = lineRows[size_t(k)];
        stave.spacing = (stave.sections[0].y[4] - stave.sections[0].y[0]) / 4;
        buffer.assign(8 * size_t(page.width), 0);
        recognizer.SetResolution(11811, 11811); // 300 dpi
        recognizer.SetPageSize(page.width, page.height);
        const std::vector<uint8_t> bits = PackBottomUp(page, true);
        recognizer.PrepareRunLengthPage(bits.data());
    }
    // The box of cut columns [left, right) from the top line to the bottom line.
    TShortRect Column(int left, int right) const {
        return Box(kLeft + left, stave.sections[0].y[0], kLeft + right, stave.sections[0].y[4] + 1);
    }

    TInkPage page;
    TStave stave;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    std::vector<int16_t> buffer;
};

// 3 over 16: the six's upper opening ends at the middle line and its bowl on the bottom line.
const std::vector<std::string> kThreeOverSixteen = {
    "............................................................",
    "############################################################",
    "############################################################",
    "############################################################",
    ".......................##############.......................",
    "......................####......######......................",
    ".....................####........######.....................",
    "....................#####........#######....................",
    "....................######.......#######....................",
    "....................#######......########...................",
    "....................#######......########...................",
    "....................#######......########...................",
    ".....................#####.......#######....................",
    ".......................#.........#######....................",
    ".................................#######....................",
    ".................................######.....................",
    "................................######......................",
    ".........................############.......................",
    "############################################################",
    "############################################################",
    "############################################################",
    ".................................#######....................",
    ".................................########...................",
    ".................................########...................",
    ".....................####........########...................",
    "....................######.......########...................",
    "...................########......#########..................",
    "...................########......#########..................",
    "...................#########.....########...................",
    "...................########......########...................",
    "...................#######.......########...................",
    "....................#####........#######....................",
    ".....................####.......#######.....................",
    "......................####.....#######......................",
    ".......................##############.......................",
    "############################################################",
    "############################################################",
    "############################################################",
    "................#########............############...........",
    "................#########...........####......####..........",
    "...............##########..........####.......#####.........",
    "...............##########.........#####.......######........",
    "..............###########........#####......########........",
    "..............###########.......######......########........",
    ".............############.......######......########........",
    ".............##..########......#######......########........",
    "............###..########......#######.......######.........",
    "............##...########......#######........####..........",
    "...........###...########......#######......................",
    "...........##....########.....########......................",
    "..........###....########.....########......................",
    "############################################################",
    "############################################################",
    "############################################################",
    ".........##......########.....#########......######.........",
    ".................########.....########.......#######........",
    ".................########.....########.......#######........",
    ".................########.....########.......########.......",
    ".................########......#######.......########.......",
    ".................########......#######.......########.......",
    ".................########......#######.......########.......",
    ".................########......#######.......########.......",
    ".................########.......######.......########.......",
    ".................########.......######.......########.......",
    ".................#########.......#####.......#######........",
    "................##########.......#####.......#######........",
    "................###########.......#####......######.........",
    "...............#############.......####.....######..........",
    "############################################################",
    "############################################################",
    "############################################################",
    "............................................................",
};

// 7 over 8 from the same page turned by 0.3 degrees: the heavy seven's stem fills the lower rows of the upper
// number.
const std::vector<std::string> kSevenOverEight = {
    ".........................###########", "####################################",
    "####################################", "#########################.###.......",
    ".....##..#########.......###........", ".....##.############.....###........",
    ".....######################.........", ".....#####################..........",
    ".....#####################..........", ".....####...#############...........",
    ".....###.....############...........", ".....##.......###########...........",
    ".....##..........#...###............", ".....##.............###.............",
    ".....##............####.............", ".....##............###..............",
    ".....##...........####..............", ".....##..........#####...###########",
    "####################################", "####################################",
    "#########################...........", "..............######................",
    "..............######................", ".............#######................",
    ".............######.................", "............#######.................",
    "...........########.................", "...........########.................",
    "..........#########.................", "..........#########.................",
    ".........##########.................", ".........##########.................",
    "........###########.................", "........###########......###########",
    "####################################", "####################################",
    "#########################...........", "..........##############............",
    "........######.......#####..........", ".......######..........####.........",
    "......######............###.........", "......######............####........",
    ".....#######............####........", ".....#######............###.........",
    ".....########...........###.........", ".....#########..........###.........",
    ".....###########........##..........", "......############.....###..........",
    "......##############..###...........", ".......##############.###...........",
    "........################.###########", "####################################",
    "####################################", "############################........",
    "......###.....##############........", ".....####......##############.......",
    ".....###.........############.......", "....####...........##########.......",
    "....###.............#########.......", "....###..............########.......",
    "....###...............#######.......", "....###...............######........",
    ".....###..............######........", ".....###..............#####.........",
    "......###............#####..........", ".......###...........####...........",
    "........####.......######...........", ".........###############.###########",
    "####################################", "####################################",
    "#########################...........", "....................................",
};

} // namespace

// The digit column of 3/16 ends inside the six, where the six's columns hold only the stave lines at the
// gap tests' rows; the lower box still widens onto the whole six, and the sixteen is read.
TEST(TimeSignatureReader, AnEngravedSixteenUnderAThreeIsReadWhole) {
    CCutSignaturePage cut(kThreeOverSixteen);
    TShortRect lower = cut.Column(11, 41);
    lower.top = ClampToShort(cut.stave.sections[0].y[2] + 2);
    lower.bottom = ClampToShort(cut.stave.sections[0].y[4] - 1);
    cut.recognizer.FitDigitBoxWidth(lower);
    EXPECT_LE(lower.left, CCutSignaturePage::kLeft + 9) << "the one";
    EXPECT_GE(lower.right, CCutSignaturePage::kLeft + 53) << "the six's bowl";
    int numerator = 0, denominator = 0;
    EXPECT_TRUE(
        cut.recognizer.ReadTimeDigitPair(cut.Column(16, 41), numerator, denominator, cut.buffer, cut.stave));
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 16);
}

// A seven is never read: the heavy seven's stem, leaning left, fills the bottom rows of its box about as much
// as a two's foot, but no row of it runs across the box. Its number box as the fit leaves it on the turned
// page and a column either side of that; the whole signature gives no pair.
TEST(TimeSignatureReader, AHeavySevenIsNoTwo) {
    CCutSignaturePage cut(kSevenOverEight);
    constexpr int kRow = CCutSignaturePage::kTop;
    constexpr int kColumn = CCutSignaturePage::kLeft;
    for (const auto& [left, right] : {std::pair{5, 28}, {5, 29}, {4, 28}, {6, 28}}) {
        SCOPED_TRACE(testing::Message() << left << ".." << right);
        EXPECT_EQ(cut.recognizer.ReadTimeNumber(Box(kColumn + left, kRow + 3, kColumn + right, kRow + 34),
                                                cut.buffer, kRow + 2, kRow + 19, kRow + 35),
                  0);
    }
    int numerator = 0, denominator = 0;
    EXPECT_FALSE(
        cut.recognizer.ReadTimeDigitPair(cut.Column(5, 29), numerator, denominator, cut.buffer, cut.stave));
    EXPECT_EQ(numerator, 0);
    EXPECT_EQ(denominator, 8);
}

// Lone specks of scanner noise inside the loops of a lower eight leave it an eight: the hole tests read the
// white through them. Specks in the upper hole, the lower hole and both.
TEST(TimeSignatureReader, NoiseSpecksInsideAnEightsHolesAreReadThrough) {
    // The eight is stamped from x 204 and row 240; each speck lies on the path the hole tests walk.
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        {{219, 245}}, {{222, 252}}, {{216, 267}}, {{218, 274}}, {{219, 245}, {218, 274}},
    };
    for (const auto& specks : cases) {
        CTimeGlyphPage page;
        page.StampTime(6, 8, 220);
        for (const auto& [x, y] : specks)
            Ink(page.page, x, y, x + 1, y + 1);
        page.Build();
        TShortRect box = CTimeGlyphPage::EntryBox(150, 180);
        EXPECT_EQ(page.Read(box), Code(6, 8))
            << specks.size() << " specks, the first at row " << specks[0].second;
    }
}
