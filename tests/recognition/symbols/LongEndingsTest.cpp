#include <gtest/gtest.h>

#include "recognition/notes/LocNote.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/Ending.h"
#include "recognition/symbols/LocMgrKinds.h"
#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

// The localiser with the text recogniser and the pedal-line tracer answered by the test.
class CScriptedLocalizer : public CLocLongLocalizer {
public:
    explicit CScriptedLocalizer(TLongSymbolPage& page)
        : CLocLongLocalizer(page.hub.GetRleImage(), &page.hub) {}

    void SetStaveCount(int n) { m_staveCount = n; }

    // ReadText answers script with every box moved by the read box's left and top less one (the corner of
    // the text area the box was shrunk from) and records the box it was asked.
    std::vector<TReadChar> script;
    mutable std::vector<TPixelRect> readBoxes;
    std::vector<TReadChar> ReadText(const TPixelRect& box) const override {
        readBoxes.push_back(box);
        std::vector<TReadChar> items = script;
        for (TReadChar& item : items)
            item.box = TPixelRect{item.box.left + box.left - 1, item.box.top + box.top - 1,
                                  item.box.right + box.left - 1, item.box.bottom + box.top - 1};
        return items;
    }

    // The tracer's answers in order; once they run out it rejects.
    struct TTrace {
        TPixelRect rect;
        std::vector<int32_t> notches;
    };
    std::vector<TTrace> traces;
    mutable size_t traced = 0;
    bool TracePedalLine(const TPixelRect&, int, TPixelRect& rect,
                        std::vector<int32_t>& notches) const override {
        if (traced >= traces.size())
            return false;
        rect = traces[traced].rect;
        notches = traces[traced].notches;
        ++traced;
        return true;
    }
};

// An ending bracket: a line thick rows thick over the columns [x0, x1) from row y down, with hooks 2 columns
// wide at its ends reaching leftHook and rightHook rows down from y (0: none).
void DrawBracket(TLongSymbolPage& page, int x0, int x1, int y, int leftHook, int rightHook, int thick = 2) {
    page.Fill(x0, y, x1, y + thick);
    if (leftHook > 0)
        page.Fill(x0, y, x0 + 2, y + leftHook);
    if (rightHook > 0)
        page.Fill(x1 - 2, y, x1, y + rightHook);
}

// Stave measures of the pages below: spacing 20 (S), head width 16 (W), beam thickness 8 (B); a hook counts
// from 30 rows (1.5 S), a line is at least 80 long (5 W) and thinner than 7 rows (0.9 B) on average.
constexpr int kS = 20;
constexpr int kStaveTop = 300;
constexpr int kX0 = 100;
constexpr int kX1 = 300;
constexpr int kY = 220;

} // namespace

TEST(LongEndings, HooksThicknessAndSecondLineDecideTheEnding) {
    struct TCase {
        const char* name;
        int leftHook, rightHook, thick, secondLine;
        bool found, left, right;
    } cases[] = {
        {"left hook of 1.5 S alone", 30, 0, 2, 0, true, true, false},
        {"right hook of 1.5 S alone", 0, 30, 2, 0, true, false, true},
        {"both hooks", 30, 40, 2, 0, true, true, true},
        {"hooks of 1.5 S - 1", 29, 29, 2, 0, false, false, false},
        {"line 6 rows thick", 30, 0, 6, 0, true, true, false},
        {"line one row thin, white under it beside the hook", 30, 0, 1, 0, true, true, false},
        {"line 7 rows thick (0.9 B)", 30, 0, 7, 0, false, false, false},
        {"second line short of a third", 30, 30, 2, 58, true, true, true},
        {"second line over a third", 30, 30, 2, 74, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongSymbolPage page(800, 420);
        page.AddStave(kStaveTop);
        DrawBracket(page, kX0, kX1, kY, c.leftHook, c.rightHook, c.thick);
        if (c.secondLine > 0)
            page.Fill(kX0, kY + 22, kX0 + c.secondLine, kY + 24);
        page.Build();
        CScriptedLocalizer loc(page);
        loc.SetStaveCount(1);
        loc.SelectStave(0);
        ASSERT_EQ(loc.Geometry().S, kS);
        ASSERT_EQ(loc.Geometry().W, 16);
        ASSERT_EQ(loc.Geometry().B, 8);
        loc.script = {{"1", TPixelRect{2, 2, 10, 14}}};

        EXPECT_EQ(loc.FindEnding(TArcSegment{kX0, kY, kX1}), c.found);
        ASSERT_EQ(loc.GetEndings().size(), c.found ? 1u : 0u);
        if (!c.found)
            continue;
        const CEnding& ending = *loc.GetEndings()[0];
        EXPECT_EQ(ending.stave, 0);
        EXPECT_EQ(ending.box, (TPixelRect{kX0, kY, kX1, kY + std::max(c.leftHook, c.rightHook)}));
        EXPECT_EQ(ending.leftHook, c.left);
        EXPECT_EQ(ending.rightHook, c.right);
        // Only an ending with a left hook has its numbers read.
        EXPECT_EQ(loc.readBoxes.size(), c.left ? 1u : 0u);
        EXPECT_EQ(ending.numbers, c.left ? 1 : 0);
        // The next row of the same line lies inside the ending found.
        EXPECT_FALSE(loc.FindEnding(TArcSegment{kX0, kY + 1, kX1}));
    }
}

TEST(LongEndings, LineMustLieMoreThanASpacingAboveTheTopLineAtItsMiddle) {
    // The stave rises to the right (slope -0.1), so a bracket whose middle lies S + 1 above the top line
    // keeps its 1.5 S hook above the top line at its left end: only the spacing test tells the two apart.
    const int x0 = 120, x1 = 320, m = (x0 + x1) / 2;
    TLongStaveGeometry expected;
    expected.x0 = 20;
    expected.y0 = kStaveTop;
    expected.slope = -76.0 / 760.0;
    for (const int above : {kS, kS + 1}) {
        SCOPED_TRACE(above);
        const int y = expected.TopLineY(m) - above;
        ASSERT_LE(y + 30, expected.TopLineY(x0));
        TLongSymbolPage page(800, 420);
        page.AddStave(kStaveTop);
        for (int i = 0; i < 5; ++i)
            page.table.staves[0].sections[1].y[size_t(i)] -= 76;
        DrawBracket(page, x0, x1, y, 30, 0);
        page.Build();
        CScriptedLocalizer loc(page);
        loc.SetStaveCount(1);
        loc.SelectStave(0);
        ASSERT_EQ(loc.Geometry().TopLineY(m), expected.TopLineY(m));
        ASSERT_EQ(loc.Geometry().TopLineY(x0), expected.TopLineY(x0));

        EXPECT_EQ(loc.FindEnding(TArcSegment{x0, y, x1}), above > kS);
    }
}

TEST(LongEndings, LineBelowAStaveStandsOverTheNextAndBelowTheLastIsDropped) {
    TLongSymbolPage page(800, 440);
    page.AddStave(60);
    page.AddStave(kStaveTop);
    DrawBracket(page, kX0, kX1, kY, 30, 0);   // between the staves, over the second
    DrawBracket(page, kX0, kX1, 404, 30, 30); // below the last stave
    page.Build();
    CScriptedLocalizer loc(page);
    loc.SetStaveCount(2);

    loc.SelectStave(0);
    ASSERT_TRUE(loc.FindEnding(TArcSegment{kX0, kY, kX1}));
    ASSERT_EQ(loc.GetEndings().size(), 1u);
    EXPECT_EQ(loc.GetEndings()[0]->stave, 1);

    loc.SelectStave(1);
    EXPECT_FALSE(loc.FindEnding(TArcSegment{kX0, 404, kX1}));
    EXPECT_EQ(loc.GetEndings().size(), 1u);
}

TEST(LongEndings, LineThroughTheHeadsOfAStemIsNoEnding) {
    // The stem's box crosses the line in both cases; only a head meeting the line refuses it.
    struct TCase {
        TShortRect head;
        bool found;
    } cases[] = {{TShortRect{140, 228, 151, 240}, true}, {TShortRect{140, 214, 151, 226}, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.head.top);
        TLongSymbolPage page(800, 420);
        page.AddStave(kStaveTop);
        DrawBracket(page, kX0, kX1, kY, 30, 0);
        page.Build();
        CLocStave& stave = page.Stave(0);
        CLocStem& stem = stave.GetStem(stave.InsertStemBox(TShortRect{151, 200, 153, 290}));
        CLocNote note;
        note.Init(nullptr);
        note.found = 1;
        note.leftOfStem = 1;
        note.headBox = c.head;
        stem.AppendNote(note, false);
        CScriptedLocalizer loc(page);
        loc.SetStaveCount(1);
        loc.SelectStave(0);

        EXPECT_EQ(loc.FindEnding(TArcSegment{kX0, kY, kX1}), c.found);
    }
}

TEST(LongEndings, NumbersAreReadUnderTheLineRightOfTheLeftHook) {
    // The text area of the bracket below starts at column 103 (after the 2-column hook) and row 222 (under
    // the 2-row line); the items' boxes are given from that corner. A number counts when it starts less than
    // 2 S right of the last number's right edge (at first the area's left) and less than 2 S below the top.
    struct TCase {
        const char* name;
        std::vector<CLocLongLocalizer::TReadChar> items;
        int numbers;
    } cases[] = {
        {"1 and 2", {{"1", {2, 2, 10, 14}}, {"2", {14, 2, 22, 14}}}, 3},
        {"I counts as 1", {{"I", {2, 2, 6, 14}}}, 1},
        {"l counts as 1", {{"l", {2, 2, 6, 14}}}, 1},
        {"1 then 8 beyond", {{"1", {2, 2, 10, 14}}, {"8", {14, 2, 22, 14}}}, 1 | 128},
        {"9 keeps the current x", {{"9", {5, 2, 15, 14}}, {"2", {45, 2, 53, 14}}}, 0},
        {"1 moves the current x", {{"1", {5, 2, 15, 14}}, {"2", {45, 2, 53, 14}}}, 3},
        {"an item 2 S below the top", {{"3", {2, 40, 10, 52}}}, 0},
        {"an item 2 S - 1 below the top", {{"3", {2, 39, 10, 51}}}, 4},
        {"a doubted glyph and a word", {{"*", {2, 2, 10, 14}}, {"4.", {12, 2, 24, 14}}}, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLongSymbolPage page(800, 420);
        page.AddStave(kStaveTop);
        DrawBracket(page, kX0, kX1, kY, 30, 0);
        page.Build();
        CScriptedLocalizer loc(page);
        loc.SetStaveCount(1);
        loc.SelectStave(0);
        loc.script = c.items;
        CEnding ending;
        ending.box = TPixelRect{kX0, kY, kX1, kY + 30};
        ending.leftHook = true;

        loc.ReadEndingNumbers(ending);
        EXPECT_EQ(ending.numbers, c.numbers);
        // Down to half the bracket's height below it, the area shrunk by a pixel on each side.
        ASSERT_EQ(loc.readBoxes.size(), 1u);
        EXPECT_EQ(loc.readBoxes[0], (TPixelRect{104, 223, kX1 - 1, kY + 30 + 15 - 1}));
    }
}

TEST(LongEndings, MeanLineThicknessIsCappedAtTheBeamThickness) {
    TLongSymbolPage page(400, 200);
    page.AddStave(100);
    page.Fill(20, 20, 120, 22); // 2 rows
    page.Fill(20, 40, 120, 52); // 12 rows: counted as B = 8
    page.Fill(20, 60, 70, 62);  // half 2 rows ...
    page.Fill(70, 60, 120, 66); // ... half 6 rows
    page.Build();
    CScriptedLocalizer loc(page);
    loc.SelectStave(0);
    const TLongStaveGeometry& g = loc.Geometry();
    EXPECT_EQ(loc.MeanLineThickness(20, 20, 120, g), 2);
    EXPECT_EQ(loc.MeanLineThickness(20, 45, 120, g), 8);
    EXPECT_EQ(loc.MeanLineThickness(20, 60, 120, g), 4);
    EXPECT_EQ(loc.MeanLineThickness(20, 30, 120, g), 0);   // no black column
    EXPECT_EQ(loc.MeanLineThickness(-50, 20, 1000, g), 2); // columns outside the page are not read
}

TEST(LongEndings, PedalBracketMeetingAFiledLineJoinsIt) {
    TLongSymbolPage page(800, 420);
    page.AddStave(60);
    page.Build();
    CScriptedLocalizer loc(page);
    loc.traces = {
        {TPixelRect{100, 200, 200, 210}, {150, 195}},
        {TPixelRect{190, 202, 320, 214}, {195, 250, 290}},
    };
    CLocMgrLongPedal& pedals = page.hub.GetLongPedalManager();
    const auto item = [&](int n) -> const CLocMgrLongPedal::TLongPedalItem& {
        return dynamic_cast<const CLocMgrLongPedal::TLongPedalItem&>(pedals.GetItem(n));
    };

    ASSERT_TRUE(loc.TestPedalBracket(TPixelRect{110, 200, 190, 210}, 0));
    ASSERT_EQ(pedals.GetCount(), 1);
    // The second bracket's box misses the filed line; its traced rectangle meets it.
    ASSERT_TRUE(loc.TestPedalBracket(TPixelRect{240, 202, 320, 214}, 0));
    ASSERT_EQ(pedals.GetCount(), 1);
    EXPECT_EQ(item(0).stave, 0);
    EXPECT_EQ((TPixelRect{item(0).left, item(0).top, item(0).right, item(0).bottom}),
              (TPixelRect{100, 200, 320, 214}));
    EXPECT_EQ(item(0).notches, (std::vector<int32_t>{150, 195, 250, 290}));
    EXPECT_EQ(loc.traced, 2u);

    // A box meeting the line is taken without tracing; a rejected one files nothing.
    EXPECT_TRUE(loc.TestPedalBracket(TPixelRect{300, 210, 340, 220}, 0));
    EXPECT_EQ(loc.traced, 2u);
    EXPECT_FALSE(loc.TestPedalBracket(TPixelRect{500, 200, 600, 210}, 0));
    EXPECT_EQ(pedals.GetCount(), 1);

    // A bracket apart from the line is filed on its own.
    loc.traces.push_back({TPixelRect{500, 200, 600, 210}, {}});
    EXPECT_TRUE(loc.TestPedalBracket(TPixelRect{500, 200, 600, 210}, 0));
    EXPECT_EQ(pedals.GetCount(), 2);
}

// A traced line reaching the top line of the next stave (row 260) belongs to that stave's lines; a line
// above it is filed. Under the last stave there is no next stave to reach.
TEST(LongEndings, PedalLineReachingTheNextStaveIsNotFiled) {
    TLongSymbolPage page(800, 420);
    page.AddStave(60);
    page.AddStave(260);
    page.Build();
    CScriptedLocalizer loc(page);
    loc.SetStaveCount(2);
    loc.traces = {
        {TPixelRect{100, 230, 300, 261}, {}},
        {TPixelRect{100, 230, 300, 260}, {}},
        {TPixelRect{400, 380, 500, 400}, {}},
    };
    const CLocMgrLongPedal& pedals = page.hub.GetLongPedalManager();
    EXPECT_FALSE(loc.TestPedalBracket(TPixelRect{100, 240, 300, 250}, 0));
    EXPECT_EQ(pedals.GetCount(), 0);
    EXPECT_TRUE(loc.TestPedalBracket(TPixelRect{100, 240, 300, 250}, 0));
    EXPECT_TRUE(loc.TestPedalBracket(TPixelRect{400, 380, 500, 400}, 1));
    EXPECT_EQ(pedals.GetCount(), 2);
}

TEST(LongEndings, BracketsAtThePageEdgesAreReadSafely) {
    TLongSymbolPage page(400, 200);
    page.AddStave(100, 20, 20, 380);
    DrawBracket(page, 0, 120, 0, 30, 0);
    DrawBracket(page, 280, 400, 10, 40, 40);
    page.Build();
    CScriptedLocalizer loc(page);
    loc.SetStaveCount(1);
    loc.SelectStave(0);
    for (const TArcSegment& segment :
         {TArcSegment{0, 0, 120}, TArcSegment{-30, 0, 120}, TArcSegment{280, 10, 400},
          TArcSegment{280, 10, 460}, TArcSegment{300, 199, 460}, TArcSegment{300, -5, 360}})
        loc.FindEnding(segment);
    CEnding ending;
    ending.box = TPixelRect{-40, -10, 460, 90};
    ending.leftHook = true;
    loc.ReadEndingNumbers(ending);
    for (const TPixelRect& box : loc.readBoxes) {
        EXPECT_GE(box.left, 0);
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.right, 400);
        EXPECT_LE(box.bottom, 200);
    }
    loc.HasSecondLine(TPixelRect{-100, -100, 1000, 1000});
}
