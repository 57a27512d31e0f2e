// The score text drawer through the recording backend (every character of a font of height h is |h| / 2
// wide), and the painter's texts: titles, part names and lyric line positions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/TextDataDrawer.h"
#include "score/model/TextData.h"
#include "tests/score/layout/SmallScorePage.h"

namespace {

using Kind = DrawCall::Kind;

// A style of height -16 at zoom 100: lines 1524 layout units high, characters 762 wide.
constexpr int32_t kLine = 1524;
// 1524 / 2 = 762. The recording backend gives each character of a font the same width, so expected
// widths and x positions are plain multiples of this.
constexpr int32_t kChar = kLine / 2;

CTextData Lines(std::vector<std::string> lines, int32_t style = 0) {
    CTextData text;
    text.SetLines(std::move(lines));
    text.SetStyle(style);
    return text;
}

} // namespace

TEST(TextDataDrawer, ScalesTheStyleHeightToTheZoom) {
    CRecordingDrawContext dc;
    CETextStyleMgr styles;
    const CTextData text = Lines({"ab", "c"});
    CTextDataDrawer drawer(dc, text, &styles, 100, false);
    // The line height keeps the sign of the font height, which is negative, while the total height
    // on the next line is positive: two lines give 2 * 1524 = 3048.
    EXPECT_EQ(drawer.GetLineHeight(), -kLine);
    EXPECT_EQ(drawer.GetHeight(), 2 * kLine);
    // Measuring reuses the font made for the drawer, so asking for sizes adds no second CreateFont
    // call.
    ASSERT_EQ(dc.CountOf(Kind::CreateFont), 1u);
    EXPECT_EQ(dc.CallsOf(Kind::CreateFont)[0].font.height, -kLine);
    EXPECT_EQ(dc.CallsOf(Kind::CreateFont)[0].font.GetFaceName(), "Times New Roman");
    // At a screen zoom the same style is about 16 pixels high.
    EXPECT_EQ(CTextDataDrawer::LineHeightFor(&styles, 0, 1.05), -16);
    // Without a style table the height is 0, which callers must expect before dividing by it.
    EXPECT_EQ(CTextDataDrawer::LineHeightFor(nullptr, 0, 100), 0);
}

TEST(TextDataDrawer, AStyleOutsideTheTableUsesStyleZeroAndNoTableDrawsNothing) {
    CRecordingDrawContext dc;
    CETextStyleMgr styles;
    // Index 7 must fall outside the default table. The fallback shows as the same line height that
    // style 0 gives.
    const CTextData text = Lines({"Hi"}, 7);
    CTextDataDrawer outside(dc, text, &styles, 100, false);
    EXPECT_TRUE(outside.HasStyle());
    EXPECT_EQ(outside.GetLineHeight(), -kLine);

    // A recording of its own keeps the TextOut count below limited to the drawer without a table.
    CRecordingDrawContext empty;
    CTextDataDrawer none(empty, text, nullptr, 100, false);
    none.DrawLines(10, 10);
    EXPECT_FALSE(none.HasStyle());
    EXPECT_EQ(none.GetHeight(), 0);
    EXPECT_EQ(none.GetMaxLineWidth(), 0);
    EXPECT_EQ(none.GetMaxLineExtent(), 0);
    EXPECT_EQ(empty.CountOf(Kind::TextOut), 0u);
}

TEST(TextDataDrawer, ATextOfNoLinesHasNoSizeAndDrawsNothing) {
    CRecordingDrawContext dc;
    CETextStyleMgr styles;
    // The style table is present here, so the zero sizes come from the missing lines and not from
    // a missing style.
    const CTextData text = Lines({});
    CTextDataDrawer drawer(dc, text, &styles, 100, false);
    drawer.DrawLines(0, 0);
    EXPECT_EQ(drawer.GetHeight(), 0);
    EXPECT_EQ(drawer.GetMaxLineWidth(), 0);
    EXPECT_EQ(drawer.GetMaxLineExtent(), 0);
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
}

TEST(TextDataDrawer, DrawsEveryLineDownwardsAndRestoresTheContext) {
    CRecordingDrawContext dc;
    CETextStyleMgr styles;
    const CTextData text = Lines({"one", "", "three"});
    for (bool centred : {false, true}) {
        dc.ClearCalls();
        // A known alignment that differs from the one the drawer selects, so the check after the
        // block can tell a restored value from one left behind.
        dc.SetTextAlign(TextAlign::Top);
        {
            // The inner block ends the drawer's life before the checks, so they see the context as
            // its destructor leaves it.
            CTextDataDrawer drawer(dc, text, &styles, 100, centred);
            drawer.DrawLines(100, 200);
        }
        const std::vector<DrawCall> lines = dc.CallsOf(Kind::TextOut);
        // The empty line takes its place but draws nothing.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, U"one");
        // The recorded left is the x handed to the text call. It stays 100 when centred too,
        // because the alignment flag does the centring and not the caller's arithmetic.
        EXPECT_EQ(lines[0].rect.left, 100);
        // Lines are drawn bottom-aligned, so y names the top of the text and the first base lies
        // one line lower, at 200 + 1524 = 1724. The third lies at 200 + 4572 = 4772, the empty
        // second line still taking its 1524.
        EXPECT_EQ(lines[0].rect.top, 200 + kLine);
        EXPECT_EQ(lines[1].text, U"three");
        EXPECT_EQ(lines[1].rect.top, 200 + 3 * kLine);
        EXPECT_EQ(lines[0].align, TextAlign::Bottom | (centred ? TextAlign::Center : TextAlign::Left));
        EXPECT_EQ(lines[0].font.height, -kLine);
        // SetTextAlign returns the previous value, so this call reads what the drawer left. It
        // also changes the alignment, which is why the loop sets Top again on each pass.
        EXPECT_EQ(dc.SetTextAlign(0), TextAlign::Top);
        EXPECT_EQ(dc.GetSelectedFont(), nullptr);
        EXPECT_EQ(dc.CountOf(Kind::DeleteFont), 1u);
    }
}

TEST(TextDataDrawer, WidthsAndHitTestsCountCharacters) {
    CRecordingDrawContext dc;
    CETextStyleMgr styles;
    // Two characters of two and three bytes, then one of one byte.
    const CTextData text = Lines({"\xC3\xA9\xE2\x82\xAC"
                                  "x",
                                  "abcdefgh"});
    CTextDataDrawer drawer(dc, text, &styles, 100, false);
    // The first line is six bytes but three characters, so its width is 3 * 762 = 2286. Counting
    // bytes would double it.
    EXPECT_EQ(drawer.GetLineWidth(0), 3 * kChar);
    EXPECT_EQ(drawer.GetLineExtent(0), 3 * kChar);
    EXPECT_EQ(drawer.GetMaxLineWidth(), 8 * kChar);
    EXPECT_EQ(drawer.GetMaxLineExtent(), 8 * kChar);
    // The prefix clamps to the line.
    EXPECT_EQ(drawer.GetPrefixWidth(0, 2), 2 * kChar);
    EXPECT_EQ(drawer.GetPrefixWidth(0, 99), 3 * kChar);
    EXPECT_EQ(drawer.GetPrefixWidth(0, -1), 0);

    // dx and dy are offsets from the text's origin. The expected character is -1 before the first
    // one and the line's length past its end.
    struct Case {
        int32_t dx, dy, character, line;
    };
    const Case cases[] = {
        {0, 0, -1, 0},                // at the left edge: before the first character
        {-5, 10, -1, 0},              //
        {1, 0, 0, 0},                 // inside the first character
        {kChar, 0, 0, 0},             // its right edge still counts as it
        {kChar + 1, 0, 1, 0},         //
        {100000, 0, 3, 0},            // past the end: the line's length
        {kChar + 1, kLine + 1, 1, 1}, // the second line
        {100000, -kLine * 3, 3, 0},   // above the text: line 0
        {100000, kLine * 5, 8, 5},    // below it: the last line's text
    };
    for (const Case& c : cases) {
        // 99 is not an expected answer in the table, so an output that HitTest fails to write
        // shows up.
        int32_t character = 99;
        int32_t line = 99;
        drawer.HitTest(c.dx, c.dy, character, line);
        EXPECT_EQ(character, c.character) << c.dx << "," << c.dy;
        EXPECT_EQ(line, c.line) << c.dx << "," << c.dy;
    }
}

TEST(TextDataDrawer, ASelectionOverThreeLinesFillsThreeBands) {
    CRecordingDrawContext dc;
    CETextStyleMgr styles;
    const CTextData text = Lines({"abcdef", "ghi", "jklm"});
    CTextDataDrawer drawer(dc, text, &styles, 100, false);
    const int32_t x = 1000;
    const int32_t y = 2000;
    drawer.DrawSelection(dc, x, y, 2, 0, 1, 2);
    const std::vector<DrawCall> fills = dc.CallsOf(Kind::FillRect);
    ASSERT_EQ(fills.size(), 3u);
    // Each band reaches a tenth of the line height past the line's bottom and top.
    const auto band = [&](int line) {
        const int32_t bottom = kLine / 10 + y + kLine * (line + 1);
        return std::pair{bottom - kLine - kLine / 5, bottom};
    };
    // Both edges are shifted one unit left of the characters. The first band runs from 999 + 1524
    // = 2523 to 999 + 4572 = 5571.
    const std::pair<int32_t, int32_t> expected[3] = {
        {x - 1 + 2 * kChar, x - 1 + 6 * kChar}, {x - 1, x - 1 + 3 * kChar}, {x - 1, x - 1 + kChar}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fills[size_t(i)].rect.left, expected[i].first) << i;
        EXPECT_EQ(fills[size_t(i)].rect.right, expected[i].second) << i;
        EXPECT_EQ(fills[size_t(i)].rect.top, band(i).first) << i;
        EXPECT_EQ(fills[size_t(i)].rect.bottom, band(i).second) << i;
    }
    dc.ClearCalls();
    // Start and end on the same line give a single band between the two characters, from 999 + 762
    // = 1761 to 999 + 2286 = 3285.
    drawer.DrawSelection(dc, x, y, 1, 1, 3, 1);
    ASSERT_EQ(dc.CountOf(Kind::FillRect), 1u);
    EXPECT_EQ(dc.CallsOf(Kind::FillRect)[0].rect.left, x - 1 + kChar);
    EXPECT_EQ(dc.CallsOf(Kind::FillRect)[0].rect.right, x - 1 + 3 * kChar);
}

TEST(TextDataDrawer, TheCaretIsTwoXorLinesAndNothingOnPaper) {
    CRecordingDrawContext dc;
    CETextStyleMgr styles;
    const CTextData text = Lines({"abc", "defg"});
    CTextDataDrawer drawer(dc, text, &styles, 100, false);
    drawer.DrawCaret(100, 200, 1, 2);
    const std::vector<DrawCall> lines = dc.CallsOf(Kind::Line);
    ASSERT_EQ(lines.size(), 2u);
    // y grows downwards, so top is the larger value, at the foot of the line: 200 + 152 + 3048 =
    // 3400. The other end is 3400 - 1524 - 304 = 1572, the same extent as a selection band.
    const int32_t top = 200 + kLine / 10 + 2 * kLine;
    const int32_t bottom = top - kLine - kLine / 5;
    EXPECT_EQ(lines[0].rect, (DcRect{100 + 2 * kChar - 1, top, 100 + 2 * kChar - 1, bottom}));
    EXPECT_EQ(lines[1].rect, (DcRect{100 + 2 * kChar, top, 100 + 2 * kChar, bottom}));
    // A white pen in XOR mode inverts what it crosses, so drawing the same caret again removes it.
    EXPECT_EQ(lines[0].raster, RasterMode::XorPen);
    EXPECT_EQ(lines[0].pen.colour, 0xFFFFFFu);
    // SetRasterMode returns the mode it replaces, so this shows that the caret put the copy mode
    // back.
    EXPECT_EQ(dc.SetRasterMode(RasterMode::CopyPen), RasterMode::CopyPen);

    CRecordingDrawContext paper;
    paper.SetPrinting(true);
    CTextDataDrawer printed(paper, text, &styles, 100, false);
    printed.DrawCaret(100, 200, 0, 0);
    EXPECT_EQ(paper.CountOf(Kind::Line), 0u);
}

TEST(TextDataDrawer, ALineOfAHundredThousandCharactersMeasuresDrawsAndHitTests) {
    CRecordingDrawContext dc;
    CETextStyleMgr styles;
    // The three-byte character at the end makes 100003 bytes but 100001 characters, so a byte
    // count would show in the width and in the drawn text.
    std::string line(100000, 'a');
    line += "\xE2\x82\xAC";
    const CTextData text = Lines({line});
    CTextDataDrawer drawer(dc, text, &styles, 100, false);
    EXPECT_EQ(drawer.GetLineWidth(0), 100001 * kChar);
    int32_t character = 0;
    int32_t row = 0;
    // 50000 * 762 is the right edge of character 49999, which still belongs to it.
    drawer.HitTest(50000 * kChar, 0, character, row);
    EXPECT_EQ(character, 49999);
    drawer.DrawLines(0, 0);
    ASSERT_EQ(dc.CountOf(Kind::TextOut), 1u);
    EXPECT_EQ(dc.CallsOf(Kind::TextOut)[0].text.size(), 100001u);
}

namespace {

// The small score page registered at zoom 100, with a pass open on a recording.
class PainterTexts : public ::testing::Test {
protected:
    void SetUp() override {
        styles.SetDefaultStyles();
        // composer is a copy, so the colour reaches the table only through SetAt. A colour other
        // than 0 lets the tests tell this style from the title's.
        tagETextStyle composer = styles.GetAt(3);
        composer.colour = 0x0000C0;
        styles.SetAt(3, composer);
        SmallScorePage::Register(painter, 100);
        painter.Begin(&dc, false, false);
    }
    // The pass is closed here while dc still exists, since members are destroyed only after
    // TearDown.
    void TearDown() override { painter.End(); }

    // Must stay declared before the painter, which is built with its address and is destroyed
    // first.
    CETextStyleMgr styles;
    CScorePainter painter{&styles};
    CRecordingDrawContext dc;
};

} // namespace

TEST_F(PainterTexts, TheTitleIsCentredAndTheComposerRightAlignedOnTheirBases) {
    const PainterPageRecord& page = painter.GetPages()[0];
    painter.DrawPageTitle(0, 4000, "Title");
    painter.DrawPageSubtitle(0, 6000, "Composer");
    const std::vector<DrawCall> texts = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(texts.size(), 2u);
    // The title style is 32 points (3048 units at zoom 100), the composer's 18 (1714).
    const int32_t titleChar = 3048 / 2;
    EXPECT_EQ(texts[0].text, U"Title");
    // Centring is between the page's edges, not its margins. Five characters of 1524 are 7620
    // wide, so the text starts 3810 left of the middle.
    EXPECT_EQ(texts[0].rect.left, (page.left + page.right) / 2 - 5 * titleChar / 2);
    EXPECT_EQ(texts[0].rect.top, page.top + page.topMargin + 4000);
    EXPECT_EQ(texts[0].font.height, -3048);
    EXPECT_EQ(texts[0].font.weight, 700);
    EXPECT_EQ(texts[0].textColour, 0u);
    EXPECT_EQ(texts[1].text, U"Composer");
    // The right end stands on the right margin: 8 * 857 = 6856 units to its left the text begins.
    EXPECT_EQ(texts[1].rect.left, page.right - page.rightMargin - 8 * (1714 / 2));
    EXPECT_EQ(texts[1].rect.top, page.top + page.topMargin + 6000);
    EXPECT_EQ(texts[1].textColour, 0x0000C0u);
    // The colour pushed for the text is popped again.
    EXPECT_EQ(dc.SetTextColor(0), 0u);
}

TEST_F(PainterTexts, PartNamesAreCentredOnTheirStaffAndSmallAtThreeQuarters) {
    const PainterPageRecord& page = painter.GetPages()[0];
    painter.DrawStaffLabel(SmallScorePage::Treble(), "Piano", 500, false);
    painter.DrawStaffLabel(SmallScorePage::Bass(), "Pno.", 500, true);
    const std::vector<DrawCall> texts = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(texts.size(), 2u);
    const PainterStaffRecord& treble = page.staffs[0];
    const PainterStaffRecord& bass = page.staffs[1];
    // One point is 95.25 units at this zoom, with the fraction dropped: 12 points give 1143, and
    // three quarters of that, 857.25, give 857.
    const int32_t full = 1143; // 12 points at zoom 100
    const int32_t small = 857; // at three quarters
    const auto middle = [&](const CStaffLine* staffLine, const PainterStaffRecord& r) {
        // StaffPosToY works on the current staff line, so it has to be selected before the
        // conversion. The sum is taken in 64 bits so that two large coordinates cannot overflow
        // before the halving.
        painter.SetCurrentStaffLine(staffLine);
        return int32_t((int64_t(painter.StaffPosToY(r.bottomCode)) + r.topY) / 2);
    };
    EXPECT_EQ(texts[0].rect.left, page.left + 500);
    EXPECT_EQ(texts[0].font.height, -full);
    // The base lies half a line below the staff's middle. The halving comes first and drops a
    // fraction, so 1143 gives middle - 571 + 1143 = middle + 572. Shortening this to + full / 2
    // would be one unit off.
    EXPECT_EQ(texts[0].rect.top, middle(SmallScorePage::Treble(), treble) - full / 2 + full);
    EXPECT_EQ(texts[1].font.height, -small);
    EXPECT_EQ(texts[1].rect.top, middle(SmallScorePage::Bass(), bass) - small / 2 + small);
}

TEST_F(PainterTexts, LyricLinesLieOneLyricLineHeightApart) {
    painter.SetCurrentStaffLine(SmallScorePage::Treble());
    const int32_t lyricLine = 1238; // 13 points at zoom 100
    const int32_t first = painter.TextLineY(0x7FF600, 0, 2);
    const int32_t second = painter.TextLineY(0x7FF600, 1, 2);
    // The exact difference of 1238 requires both lines to be rounded alike.
    EXPECT_EQ(second - first, lyricLine);
    // The offset is 2 * 1238 / 8 = 309.5 units upwards. It is subtracted from the unrounded y and
    // the result truncated once, since rounding the parts separately could move the line by a
    // unit.
    EXPECT_EQ(first, int32_t(std::trunc(painter.PosCodeToYExact(0x7FF600) - 2.0 * lyricLine / 8)));
}

TEST(PainterTextsWithoutStyles, NothingIsDrawnWithoutATable) {
    CScorePainter painter;
    SmallScorePage::Register(painter, 100);
    CRecordingDrawContext dc;
    // The page is registered and a pass is open as in the fixture, so the missing style table is
    // what keeps the recording empty.
    painter.Begin(&dc, false, false);
    painter.DrawPageTitle(0, 100, "Title");
    painter.DrawPageSubtitle(0, 100, "Composer");
    painter.DrawStaffLabel(SmallScorePage::Treble(), "Piano", 0, false);
    painter.DrawText(0, 0x8801000, CTextData("Text", 0));
    painter.End();
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
}

TEST_F(PainterTexts, LyricsAreCentredAndFillsRepeatFromTheirLeftEnd) {
    painter.SetCurrentStaffLine(SmallScorePage::Treble());
    // An origin other than 0 shows which x values are relative to it: the lyric at 500 is recorded
    // at 1500.
    painter.SetOriginX(1000);
    const int32_t y = painter.TextLineY(0x87ff900, 0, 1);
    painter.DrawLyric(500, 0x87ff900, 0, 1, "la");
    // "_" is 619 units wide: from 0 to 2000 four copies fit with the one added.
    painter.DrawLyricFill(0, 2000, 0x87ff900, 0, 1, "_", false);
    // Snapped, a fill narrower than one copy still draws one, at the next multiple of its width.
    painter.DrawLyricFill(-100, 100, 0x87ff900, 0, 1, "_", true);
    const std::vector<DrawCall> texts = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, U"la");
    EXPECT_EQ(texts[0].rect.left, 1500);
    // TextLineY gives the top of the lyric line, and the bottom-aligned text is placed one line
    // height of 1238 below it.
    EXPECT_EQ(texts[0].rect.top, y + 1238);
    EXPECT_EQ(texts[0].align, TextAlign::Bottom | TextAlign::Center);
    EXPECT_EQ(texts[0].textColour, 16711680u);
    // 2000 / 619 gives 3 whole copies and one is added. The four are 2476 units wide, so an
    // unsnapped fill may run past its right end.
    EXPECT_EQ(texts[1].text, U"____");
    EXPECT_EQ(texts[1].rect.left, 1000);
    EXPECT_EQ(texts[1].align, TextAlign::Bottom | TextAlign::Left);
    EXPECT_EQ(texts[2].text, U"_");
    // Snapping counts from absolute 0, after the origin is added: 1000 - 100 = 900 moves up to 2 *
    // 619 = 1238. The width of 200 holds no whole copy, so the added one is the single copy drawn.
    EXPECT_EQ(texts[2].rect.left, 1238);
}

TEST_F(PainterTexts, AFillWithoutWidthCountsAsOnePixel) {
    painter.SetCurrentStaffLine(SmallScorePage::Treble());
    painter.SetOriginX(0);
    // Empty metrics give the glyph no width, which would make the copy count a division by zero.
    // Taken as 1, it gives 50 / 1 + 1 = 51 copies.
    dc.SetGlyphMetrics(U'~', GlyphMetrics{});
    painter.DrawLyricFill(0, 50, 0x87ff900, 0, 1, "~", false);
    ASSERT_EQ(dc.CountOf(Kind::TextOut), 1u);
    EXPECT_EQ(dc.CallsOf(Kind::TextOut)[0].text.size(), 51u);
}
