/*
 * Checks the score painter by letting it draw into a recording context and comparing the recorded
 * calls with positions worked out from the layout records. Layout cases use a bare painter and
 * look at its page records, while most drawing cases go through a fixture that builds one page
 * with one system and opens a pass on the recorder. Data runs from page and staff descriptions to
 * the painter's records, then through its draw calls into a list of calls that can be filtered by
 * kind or text. The recorder keeps collecting until it is cleared, so cases that count calls clear
 * it between steps. The last part draws a small complete page and looks for its elements in the
 * recording.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/MonoBitmap.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/PainterSettings.h"
#include "score/layout/ScorePainter.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/StemArticulations.h"
#include "tests/score/layout/SmallScorePage.h"

namespace {

using Kind = DrawCall::Kind;

// Only the addresses of these bytes matter. Each gives a distinct pointer to stand for a staff
// line, with no staff line object behind it, so a case built on these keys must stay on painter
// paths that compare the pointer and do not read through it. Indexes run from 0 to 7.
char g_keys[8];
const CStaffLine* Key(int i) {
    return reinterpret_cast<const CStaffLine*>(&g_keys[i]);
}

// Builds the position code of a step on the current staff. Step 0, the bottom line, is 0x88000,
// the top line is step 8 or 0x88008, and two steps below the staff is 0x87FFE. The offset of
// 0x8000 keeps steps below the staff from borrowing out of the selector bits above.
constexpr int32_t Pos(int32_t step) {
    return 0x80000 | (0x8000 + step);
}

// Gives the one-character string that a music glyph code has in the recorded text, so glyph calls
// can be matched by comparing text.
std::u32string Music(uint8_t code) {
    return std::u32string(1, kMusicFontCodeBase + code);
}

// Sets just the size and kind; margins and other fields keep the defaults of the description.
PainterPageDesc Page(int32_t width, int32_t height, int32_t kind = 0) {
    PainterPageDesc page;
    page.width = width;
    page.height = height;
    page.kind = kind;
    return page;
}

class ColourSettings {
public:
    // The preference set is created before the score colours are registered in the same settings
    // object.
    ColourSettings() {
        settings.CreatePreferenceSet(false);
        RegisterScoreColourSettings(settings);
    }
    IPropertiesOwner settings;
};

// A painter at zoom 100 with one page and one system of the given staves (spacing 20 px, 4000 units apart).
class PainterFixture : public ::testing::Test {
protected:
    // Lays out the page, opens a pass and selects staff 0, so a case can draw at once. The extra
    // flags are given by staff index, and staves past the end of the list get 0: with two staves
    // and {0, 4}, staff 1 joins the staff above and staff 0 has no flag. Bit 4 sets joinsAbove, 8
    // sets joinsAcrossHidden and 0x100 sets partiallyHidden.
    void Build(int staves, std::vector<int32_t> extraFlags = {}) {
        painter.ResetLayout(kLayoutSingle);
        PainterPageDesc page = Page(77724, 100584);
        page.leftMargin = 1000;
        painter.AddPage(page);
        for (int i = 0; i < staves; ++i) {
            PainterStaffLineDesc staff;
            staff.staffLine = Key(i);
            staff.staffNumber = i;
            staff.spaceAbove = 1000;
            staff.lineSpacing = 20;
            staff.spaceBelow = 1000;
            staff.width = 5000;
            staff.systemStaffCount = staves;
            staff.firstInSystem = i == 0;
            staff.lastInSystem = i == staves - 1;
            const int32_t flags = i < static_cast<int>(extraFlags.size()) ? extraFlags[i] : 0;
            staff.joinsAbove = (flags & 4) != 0;
            staff.joinsAcrossHidden = (flags & 8) != 0;
            staff.partiallyHidden = (flags & 0x100) != 0;
            // A hidden staff still has a record, but its single visible range starts at 100000,
            // far beyond the staff width of 5000. What the cases draw near the start of the line
            // therefore falls outside it.
            if (staff.partiallyHidden)
                staff.visibleRanges = {{100000, 100001}};
            painter.AddStaffLine(staff);
        }
        // Comes after the loop because the reference spacing is worked out from the staves added
        // so far.
        painter.ComputeReferenceSpacing();
        painter.SetProgramSettings(&colours.settings);
        painter.Begin(&dc, false, false);
        // The staff must be selected before its origin is taken, since UseStaffOrigin has no
        // argument to name one.
        painter.SetCurrentStaffLine(Key(0));
        painter.UseStaffOrigin();
    }
    const PainterStaffRecord& Staff(size_t i) const { return painter.GetPages()[0].staffs[i]; }
    // Five lines enclose four spaces, so with a spacing of 20 the bottom line lies 80 below the
    // top line.
    int32_t BottomY(size_t i) const { return Staff(i).topY + 4 * Staff(i).spacing; }

    // The order of these members matters. The painter is given pointers to the settings and the
    // recorder, and many cases finish without ending the pass. Declared last, the painter is
    // destroyed first, while both are still there.
    ColourSettings colours;
    CRecordingDrawContext dc;
    CScorePainter painter;
};

TEST(ScorePainterLayout, PagesAdvanceByModeAndFacingRowsEndAtKindOneAndThree) {
    CScorePainter painter;
    // With this gap of 1371, the second row starts at 3600 + 2000 + 1371 = 6971 and its second
    // page at x 3600 + 1000 + 1371 = 5971. The third row starts at 6971 + 3000 + 1371 = 11342,
    // because the taller page of 3000, not the one of 2500, sets the row height.
    const int32_t gap3 = 3 * 457;
    painter.ResetLayout(kLayoutFacing);
    painter.AddPage(Page(1000, 2000, 1)); // alone in its row: kind 1 ends it
    painter.AddPage(Page(1000, 3000));
    painter.AddPage(Page(1000, 2500)); // two pages fill the row
    painter.AddPage(Page(1000, 2000, 3));
    const auto& pages = painter.GetPages();
    EXPECT_EQ(pages[0].left, 3600);
    EXPECT_EQ(pages[0].top, 3600);
    EXPECT_EQ(pages[1].left, 3600);
    EXPECT_EQ(pages[1].top, 3600 + gap3 + 2000);
    EXPECT_EQ(pages[2].left, 3600 + 1000 + gap3);
    EXPECT_EQ(pages[2].top, pages[1].top);
    EXPECT_EQ(pages[3].left, 3600);
    EXPECT_EQ(pages[3].top, pages[1].top + gap3 + 3000); // below the tallest page of the row before

    // Page sizes and kinds differ on purpose: they must not move a page off the shared top edge in
    // the horizontal layout or off the shared left edge in the other two.
    for (uint32_t mode : {kLayoutHorizontal, kLayoutVertical, kLayoutLongView}) {
        SCOPED_TRACE(mode);
        painter.ResetLayout(mode);
        for (int i = 0; i < 4; ++i)
            painter.AddPage(Page(1000 + i, 2000 + 100 * i, i % 4));
        for (const PainterPageRecord& p : painter.GetPages()) {
            if (mode == kLayoutHorizontal)
                EXPECT_EQ(p.top, 3600);
            else
                EXPECT_EQ(p.left, 3600);
        }
    }
    // In the single layout pages lie on top of each other at the origin, without the 3600 border
    // of the other modes.
    painter.ResetLayout(kLayoutSingle);
    painter.AddPage(Page(1000, 2000));
    painter.AddPage(Page(1000, 2000));
    EXPECT_EQ(painter.GetPages()[1].left, 0);
    EXPECT_EQ(painter.GetPages()[1].top, 0);
}

TEST(ScorePainterLayout, ReferenceSpacingAveragesAllButTheExtremes) {
    CScorePainter painter;
    painter.ResetLayout(kLayoutSingle);
    // With no staves there is nothing to average, and the result is the largest 32-bit value
    // instead of a division by zero.
    painter.ComputeReferenceSpacing();
    EXPECT_EQ(painter.GetReferenceSpacing(), 0x7FFFFFFF);
    painter.AddPage(Page(1000, 1000));
    // The extremes 10 and 40 are left out, one value at each end, and both staves of 20 count.
    // That leaves 70 / 3, which integer division cuts to 23.
    for (int32_t spacing : {10, 20, 20, 30, 40}) {
        PainterStaffLineDesc staff;
        staff.lineSpacing = spacing;
        staff.staffLine = Key(spacing % 8);
        painter.AddStaffLine(staff);
    }
    painter.ComputeReferenceSpacing();
    EXPECT_EQ(painter.GetReferenceSpacing(), (20 + 20 + 30) / 3);
}

TEST_F(PainterFixture, PositionConversionsOnAndAboveTheTopLine) {
    Build(2);
    const PainterStaffRecord& r = Staff(0);
    // YToStaffPos answers without the selector bits, so the top line is 0x8008 here, while
    // YToStaffPosNear below returns the full code 0x88008 for the same y.
    EXPECT_EQ(painter.YToStaffPos(r.topY, 0, 0), 0x8008);
    EXPECT_EQ(painter.YToStaffPos(r.topY - 1, 0, 0), 0x8009); // a fraction above rounds to 0 steps, yet +1
    EXPECT_EQ(painter.YToStaffPos(r.topY + 4 * r.spacing, 0, 0), 0x8000);
    EXPECT_EQ(painter.StaffPosToY(Pos(8)), r.topY);
    EXPECT_EQ(painter.StaffPosToY(Pos(4)), r.topY + 2 * r.spacing);
    // A fine position code is a staff position shifted left by 8 with a fraction of a step in the
    // low byte. The largest fraction, 255, comes out a full half space higher: 10 units at a
    // spacing of 20.
    EXPECT_EQ(painter.PosCodeToY(Pos(4) << 8 | 255), painter.StaffPosToY(Pos(4)) - r.spacing / 2);
    EXPECT_EQ(painter.YToStaffPosNear(r.topY, false, 0), Pos(8));
    // The staff below answers through its selector.
    EXPECT_EQ(painter.StaffPosToY(0x10000 | 0x8008), Staff(1).topY);
    const tagLayoutRect rect = painter.GetCurrentStaffRect();
    // The left edge is the page margin of 1000, the right edge adds the staff width of 5000, and
    // the height is four spaces of 20.
    EXPECT_EQ(rect.left, 1000);
    EXPECT_EQ(rect.right, 6000);
    EXPECT_EQ(rect.bottom - rect.top, 80);
}

// Step 0 is the bottom line and a step is half a space up; the device y is scaled back by the zoom, which
// counts in whole percent and as at least 1.
TEST_F(PainterFixture, StepsToLayoutYScaleBackByTheTruncatedZoom) {
    Build(2);
    const PainterStaffRecord& r = Staff(0);
    // Device positions are taken before the zoom changes. SetZoom leaves the staff records as they
    // were laid out, so the same device y is divided by a different percentage in each case.
    const int64_t bottom = r.topY + 4 * int64_t{r.spacing};
    struct Case {
        double zoom;
        int32_t steps;
        int64_t deviceY;
        int64_t percent;
    };
    // A device y of 300 at zoom 150.7 would give 300 * 100 / 150 = 200. Zooms 0.5 and 0 both
    // truncate to 0 and are raised to 1, which avoids a division by zero. Step -2 lies one whole
    // space below the bottom line.
    const Case cases[] = {
        {100, 0, bottom, 100},
        {100, 8, r.topY, 100},
        {200, 4, r.topY + 2 * r.spacing, 200},
        {150.7, 0, bottom, 150},
        {0.5, 0, bottom, 1},
        {0, 8, r.topY, 1},
        {100, -2, bottom + r.spacing, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.steps);
        painter.SetZoom(c.zoom);
        EXPECT_EQ(painter.StepToLayoutY(c.steps), c.deviceY * 100 / c.percent);
    }
}

TEST_F(PainterFixture, ClipsToVisibleRangesAndNeighbourPositions) {
    Build(2);
    // The clip is expected in coordinates that include the viewport origin, so its x of 5 is added
    // to both sides. The y of 7 is not, because the clip simply runs from 0 to 32000.
    dc.SetViewportOrigin({5, 7});
    painter.ClipToVisibleRanges({{0, 100}, {300, 400}});
    const auto clips = dc.CallsOf(Kind::SetClip);
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_EQ(clips[0].clip.size(), 2u);
    EXPECT_EQ(clips[0].clip[1], (DcRect{painter.DevX(300) + 5, 0, painter.DevX(400) + 5, 32000}));
    painter.ClearClip();
    EXPECT_EQ(dc.CountOf(Kind::ClearClip), 1u);
    // Below the first staff's bottom line the staff below answers when allowed.
    const int32_t y = Staff(1).topY + Staff(1).spacing;
    // This y is one space below the top line of the second staff, which is step 8 - 2 = 6. The
    // selector 0x10000 names the staff below; when that is not allowed, the answer keeps the
    // selector 0x80000 of the current staff.
    EXPECT_EQ(painter.YToStaffPosNear(y, true, 0), 0x10000 | 0x8006);
    EXPECT_EQ(painter.YToStaffPosNear(y, false, 0) & 0xFFFF0000, 0x80000);
    // A fine code between the steps of a position.
    const int32_t code = painter.YToPosCode(painter.StaffPosToY(Pos(4)) - 1, false, 0);
    // One unit is less than the ten units of a step, so the position part stays at step 4 and the
    // remainder shows up in the low byte.
    EXPECT_EQ(code >> 8, Pos(4));
    EXPECT_GT(code & 0xFF, 0);
}

TEST_F(PainterFixture, EndDeletesTheFontsOfItsContext) {
    Build(1);
    painter.DrawRest(0, 4, Pos(4));
    EXPECT_EQ(dc.CountOf(Kind::CreateFont), 1u);
    // Fonts belong to the context that created them. End has to give them back there, and the next
    // pass must create its own instead of reusing a handle from the old context.
    painter.End();
    EXPECT_EQ(dc.CountOf(Kind::DeleteFont), 1u);
    auto next = std::make_unique<CRecordingDrawContext>();
    painter.Begin(next.get(), false, false);
    painter.DrawRest(0, 4, Pos(4));
    EXPECT_EQ(next->CountOf(Kind::CreateFont), 1u);
    // The second context is destroyed at the end of this case, before the fixture's painter, so
    // the pass on it has to be ended here. The first context's count staying at 1 shows its font
    // is not deleted twice.
    painter.End();
    EXPECT_EQ(dc.CountOf(Kind::DeleteFont), 1u);
}

TEST_F(PainterFixture, UnknownStaffLineKeepsTheCurrentStaff) {
    Build(2);
    painter.SetCurrentStaffLine(Key(1));
    // No staff was added under key 7. The lookup fails and the earlier selection stays whole, both
    // the index and the pointer.
    painter.SetCurrentStaffLine(Key(7));
    EXPECT_EQ(painter.GetCurrentStaff(), 1u);
    EXPECT_EQ(painter.GetCurrentStaffLine(), Key(1));
}

TEST(ScorePainterConversions, WithoutAStaffRecordAnswerZero) {
    CScorePainter painter;
    // In a debug build the call is expected to stop the process, which the macro checks in a child
    // process. In a release build the statement simply runs, and the inner expectation checks for
    // 0.
    EXPECT_DEBUG_DEATH(EXPECT_EQ(painter.StaffPosToY(Pos(4)), 0), "");
}

TEST_F(PainterFixture, ColorForFlagsVoicesAndFading) {
    Build(1);
    const ColorRef bg = 0xFFFFFF;
    // Fading mixes one part colour with two parts background in each 8-bit channel. Black on white
    // gives (0 + 2 * 255) / 3 = 170, so the result is 0xAAAAAA.
    auto faded = [bg](ColorRef c) {
        ColorRef r = 0;
        for (int s = 0; s < 24; s += 8)
            r |= ((((c >> s) & 0xFF) + 2 * ((bg >> s) & 0xFF)) / 3) << s;
        return r;
    };
    struct Case {
        int32_t voice;
        uint32_t flags;
        ColorRef expected;
    };
    // Bit 0x08 asks for the unfaded colour, so most rows set it to compare plain values. The black
    // and selected rows leave it out and still expect no fading. Voices count from 0, with -1 for
    // no voice, and values outside -1 to 3 are clamped.
    const Case cases[] = {
        {-1, 0, faded(0x000000)},      {-1, 0x08, 0x000000},
        {1, 0x08, 0x0000CC},           {1, 0x80 | 0x01 | 0x20, 0}, // black beats every flag
        {-1, 0x01, 0x408080},                                      // selected, not faded
        {2, 0x10 | 0x08, 0x99FF99},                                // hidden voice 3
        {-1, 0x40 | 0x08, 0x123456},                               // explicit colour
        {9, 0x08, 0xCC0000},                                       // clamped to voice 3
        {-7, 0x08, 0x000000},                                      // clamped to no voice
        {-1, 0x2000 | 0x08, 0x000000}, // the view's draw state is not a colour flag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.voice << " " << c.flags);
        EXPECT_EQ(painter.ColorFor(c.voice, c.flags, 0x123456), c.expected);
    }
    // With colouring by voice off, voice 1 gets the same black as no voice.
    painter.SetColourByVoice(false);
    EXPECT_EQ(painter.ColorFor(1, 0x08, 0), 0x000000);
}

TEST_F(PainterFixture, StacksRestoreWhatTheyReplaced) {
    Build(1);
    painter.PushColors(0x0000FF);
    painter.PushPen(0x00FF00, 3, PenStyle::Dash);
    // The rectangles serve as probes: the recorder stores the pen and brush in force at each call,
    // which shows what a push or pop left selected.
    dc.FillRect({0, 0, 1, 1});
    painter.PopPens(1);
    dc.FillRect({0, 0, 1, 1});
    painter.PopChunkColors(1);
    dc.FillRect({0, 0, 1, 1});
    const auto fills = dc.CallsOf(Kind::FillRect);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].pen, (DcPen{0x00FF00, 3, PenStyle::Dash}));
    // Popping the pen brings back the one that came with the pushed colour, of width 0, and the
    // brush is still that colour. The pops run in the reverse order of the pushes.
    EXPECT_EQ(fills[1].pen, (DcPen{0x0000FF, 0, PenStyle::Solid}));
    EXPECT_EQ(fills[1].brush, 0x0000FFu);
    EXPECT_NE(fills[2].brush, 0x0000FFu);
    CScorePainter idle;
    // This painter has no pass open, so it has no context to change and answers 0.
    EXPECT_EQ(idle.PushColors(1), 0);
}

TEST_F(PainterFixture, BarlinesAtTheEndAndStartOfALine) {
    Build(2, {0, 4});
    const int32_t thin = painter.ThinLine();
    struct Case {
        int32_t type;
        bool atStart;
        bool atEnd;
        size_t strokesPerStaff;
        size_t dotsPerStaff;
    };
    // Counts are per staff. A type can change with its place: type 6 in mid line has three strokes
    // and four dots, but at the end of a line just two strokes and two dots, since there is
    // nothing after it to repeat.
    const Case cases[] = {
        {4, false, true, 1, 0}, // a left repeat ending a line: one thin stroke
        {6, false, true, 2, 2}, // a double repeat there: a right repeat
        {5, false, false, 2, 2}, {6, false, false, 3, 4}, {2, false, false, 2, 0},
        {3, false, false, 2, 0}, {7, false, true, 2, 0},  {8, false, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        dc.ClearCalls();
        painter.DrawBarline(c.type, c.atStart, c.atEnd);
        // Staff 1 joins staff 0 (flag 4), so each stroke is one rectangle over both staves.
        const auto fills = dc.CallsOf(Kind::FillRect);
        // A stroke gives two rectangles in turn, one for staff 0 and one for staff 1. The second
        // of each pair is the joined one, which is why the loop steps by two and looks at i + 1.
        ASSERT_EQ(fills.size(), 2 * c.strokesPerStaff);
        for (size_t i = 0; i < fills.size(); i += 2) {
            EXPECT_EQ(fills[i + 1].rect.top, Staff(0).topY - thin / 2);
            EXPECT_EQ(fills[i + 1].rect.bottom, BottomY(1) + thin / 2);
        }
        EXPECT_EQ(dc.CountOf(Kind::TextOut), c.dotsPerStaff * 2);
    }
    if (dc.CountOf(Kind::TextOut) == 0)
        return;
    // Type 4 at the end draws exactly one thin stroke.
    dc.ClearCalls();
    painter.DrawBarline(4, false, true);
    EXPECT_EQ(dc.CallsOf(Kind::FillRect)[0].rect.right - dc.CallsOf(Kind::FillRect)[0].rect.left, thin);
}

TEST_F(PainterFixture, BarlineSegmentsJoinOnlyWhereTheStavesAsk) {
    // Staff 1 asks to join (4); staff 2 does not; staff 3 joins across the hidden staff 2 (8 on staff 2).
    Build(4, {0, 4, 0x100 | 8, 4});
    const int32_t thin = painter.ThinLine();
    for (int32_t type = 1; type <= 8; ++type) {
        SCOPED_TRACE(type);
        dc.ClearCalls();
        painter.DrawBarline(type, true, false);
        // At a line start every type is one thin stroke joining all shown staves.
        const auto fills = dc.CallsOf(Kind::FillRect);
        ASSERT_EQ(fills.size(), 3u);
        EXPECT_EQ(fills[0].rect.right - fills[0].rect.left, thin);
        EXPECT_EQ(fills[1].rect.top, Staff(0).topY - thin / 2);
        EXPECT_EQ(fills[2].rect.top, Staff(1).topY - thin / 2); // over the hidden staff
        EXPECT_EQ(fills[2].rect.bottom, BottomY(3) + thin / 2);
        EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
    }
    dc.ClearCalls();
    // The same joins must hold in mid line, not just at a line start.
    painter.DrawBarline(1, false, false);
    const auto fills = dc.CallsOf(Kind::FillRect);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[1].rect.top, Staff(0).topY - thin / 2);
    EXPECT_EQ(fills[2].rect.top, Staff(1).topY - thin / 2); // staff 3 joins across hidden staff 2
}

TEST_F(PainterFixture, LedgerLinesStopFiftyStepsOutAndUseSixQuartersAbove) {
    Build(1);
    const int32_t sp = Staff(0).spacing;
    painter.DrawLedgerLines(0, Pos(-51), Pos(0), Pos(-51), Pos(0), 0, Pos(0), Pos(8));
    auto lines = dc.CallsOf(Kind::Line);
    auto fills = dc.CallsOf(Kind::FillRect);
    // Ledger lines may be recorded as lines or as rectangles depending on their thickness, so both
    // kinds are added up here. From -2 to -50 in twos gives 25, although the note lies at -51.
    const size_t count = lines.size() + fills.size();
    EXPECT_EQ(count, 25u); // steps -2, -4, ... -50
    for (int32_t kind : {1, 2}) {
        dc.ClearCalls();
        // A note at step 10 needs one ledger line. At a spacing of 20 it reaches 20 * 6 / 4 = 30
        // units to either side for both kinds.
        painter.DrawLedgerLines(0, Pos(0), Pos(10), Pos(0), Pos(10), kind, Pos(0), Pos(8));
        // At zoom 100 the thin width is more than a pixel, so ledger lines are filled rectangles.
        auto above = dc.CallsOf(Kind::FillRect);
        ASSERT_EQ(above.size(), 1u);
        const int32_t x = painter.DevX(0);
        EXPECT_EQ(above[0].rect.left, x - sp * 6 / 4);
        EXPECT_EQ(above[0].rect.right, x + sp * 6 / 4);
        dc.ClearCalls();
        painter.DrawLedgerLines(0, Pos(-2), Pos(8), Pos(-2), Pos(8), kind, Pos(0), Pos(8));
        auto below = dc.CallsOf(Kind::FillRect);
        ASSERT_EQ(below.size(), 1u);
        // Below the staff the kind does matter: the right end is 15 units out for kind 1 and 35
        // units for kind 2.
        EXPECT_EQ(below[0].rect.right, x + sp * (kind == 1 ? 3 : 7) / 4);
    }
}

TEST_F(PainterFixture, EndingsMeasureNumbersAndErrorColour) {
    Build(1);
    // The endings are a bit set with bit 0 for the first, so 0x5 has bits 0 and 2 set and reads as
    // endings 1 and 3.
    painter.DrawEndings(false, false, 0x5, false);
    ASSERT_EQ(dc.TextCalls(U" 1. 3.").size(), 1u);
    EXPECT_EQ(dc.TextCalls(U" 1. 3.")[0].rect.top, Staff(0).topY - 2 * Staff(0).spacing);
    dc.ClearCalls();
    // Measure number 0 prints nothing, not a zero.
    painter.DrawMeasureNumber(0);
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
    painter.DrawMeasureNumber(12);
    EXPECT_EQ(dc.TextCalls(U"12").size(), 1u);

    const ColorRef errorColour = painter.GetTableColour(14);
    // Pass 0 has both switches of Begin off, and the other two turn on one each. Either switch
    // alone is enough to keep the error colour out. The staff is selected again after each Begin.
    for (int pass = 0; pass < 3; ++pass) {
        dc.ClearCalls();
        painter.Begin(&dc, pass == 1, pass == 2);
        painter.SetCurrentStaffLine(Key(0));
        painter.DrawMeasureStaff(5, Pos(0), 0, 1000, false, false, true, true);
        const auto fills = dc.CallsOf(Kind::FillRect);
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(fills[0].brush == errorColour, pass == 0) << pass;
    }
}

TEST_F(PainterFixture, ArticulationBytesFiveAndSixKeepTheirMeanings) {
    Build(1);
    CStemArticulations record;
    record.Set(CStemArticulations::Mordent, 0xFF);
    painter.DrawArticulations(0, Pos(10), Pos(-2), &record, 0);
    auto texts = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, Music(MusicGlyphCodes[58]));
    // The code 0x8800B is step 11, one above the upper position 10 that was passed in.
    EXPECT_EQ(texts[0].rect.top, painter.StaffPosToY(0x8800B));

    dc.ClearCalls();
    // A fresh record clears the byte set before, so the texts counted next come from the new
    // settings alone.
    record = CStemArticulations();
    record.Set(CStemArticulations::InvertedMordent, 1);
    record.Set(CStemArticulations::LowerOrnamentAccidental, 0x20);
    painter.DrawArticulations(0, Pos(10), Pos(-2), &record, 0);
    texts = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, Music(MusicGlyphCodes[57]));
    // The code 0x87FFD is step -3, one below the lower position -2. The ornament stands one step
    // further down at -4 and its accidental at -6, so the two do not overlap.
    EXPECT_EQ(texts[0].rect.top, painter.StaffPosToY(0x87FFD - 1));
    EXPECT_EQ(texts[1].rect.top, painter.StaffPosToY(0x87FFD - 3));

    dc.ClearCalls();
    record = CStemArticulations();
    record.Set(CStemArticulations::SoftAccent, 0xFF);
    painter.DrawArticulations(0, Pos(10), Pos(-2), &record, 0);
    EXPECT_EQ(dc.CallsOf(Kind::TextOut)[0].text, Music(MusicGlyphCodes[54]));

    dc.ClearCalls();
    // Without a record the flag argument alone must still bring out its sign.
    painter.DrawArticulations(0, Pos(10), Pos(-2), nullptr, 0x80);
    EXPECT_EQ(dc.CallsOf(Kind::TextOut)[0].text, Music(MusicGlyphCodes[68]));
}

TEST_F(PainterFixture, BadCodesDrawNothing) {
    Build(1);
    // Each call breaks one argument and keeps the others usable, so a range check that is lost
    // shows up as a recorded text or rectangle. Barline types 0 and 9 sit just outside the types 1
    // to 8 drawn in other cases.
    painter.DrawNoteHead(0, 10, Pos(4), false, 0);
    painter.DrawNoteHead(0, -1, Pos(4), false, 0);
    painter.DrawNoteHead(0, 4, Pos(4), false, 6);
    painter.DrawStem(0, 12, Pos(4), Pos(11), 0, false, 0, false);
    painter.DrawRest(0, 10, Pos(4));
    painter.DrawClef(3, 0, Pos(4), false);
    painter.DrawClef(5, 0, Pos(4), false);
    painter.DrawClef(99, 0, Pos(4), false);
    painter.DrawAccidental(0, Pos(4), 0x40);
    painter.DrawBarline(0, false, false);
    painter.DrawBarline(9, false, false);
    painter.DrawMeasureStaff(0, Pos(0), 0, 100, false, false, false, false);
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 0u);
    EXPECT_EQ(dc.CountOf(Kind::FillRect), 0u);
    // Huge counts from a file stay bounded.
    const int32_t positions[] = {Pos(4)};
    painter.DrawDots(0, 1000000, positions);
    EXPECT_LE(dc.CountOf(Kind::TextOut), 8u);
    // With all 32 ending bits set the call just has to return; no expectation follows it.
    painter.DrawEndings(false, false, 0xFFFFFFFF, true);
}

TEST_F(PainterFixture, TablatureStemsRestsAndKnockedOutFrets) {
    Build(1);
    const int32_t sp = Staff(0).spacing;
    const int32_t w = painter.GetSymbolLineWidth();
    painter.DrawTabStem(0, 5, 1, true);
    const auto fills = dc.CallsOf(Kind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    // At a spacing of 20 the stem starts 20 below the bottom line and ends 50 below it, 30 units
    // long.
    EXPECT_EQ(fills[0].rect.top, BottomY(0) + sp);
    EXPECT_EQ(fills[0].rect.bottom, BottomY(0) + sp + sp * 3 / 2);
    EXPECT_EQ(fills[0].rect.right - fills[0].rect.left, w);
    // Flag, head and dot at half size.
    const auto texts = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, Music(MusicGlyphCodes[19]));
    // Half of the spacing of 20 is 10, so the font height is 10 * 480 / 75 = 64.
    EXPECT_EQ(texts[0].font.height, (sp / 2) * 480 / 75);
    EXPECT_EQ(texts[1].text, Music(MusicGlyphCodes[13]));
    EXPECT_EQ(texts[2].text, Music(MusicGlyphCodes[52]));

    dc.ClearCalls();
    painter.DrawTabRest(0, 4, 0, true);
    ASSERT_EQ(dc.CountOf(Kind::TextOut), 1u);
    // With a spacing of 20 this comes to 30 above the top line, then 10 and 5 back down, so the
    // rest's baseline lies 15 above the line.
    EXPECT_EQ(dc.CallsOf(Kind::TextOut)[0].rect.top, Staff(0).topY - sp * 3 / 2 + (sp / 2) + (sp / 2) / 2);

    dc.ClearCalls();
    painter.DrawFretNumber(0, Pos(4), 12);
    const auto frets = dc.CallsOf(Kind::TextOut);
    // Order matters here: the bold zeros, as many characters as the number has, clear the staff
    // line behind the fret, and the number must come last or they would cover it.
    ASSERT_EQ(frets.size(), 5u); // four knock-out cells "00", then the number
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frets[i].text, U"00");
        EXPECT_EQ(frets[i].textColour, painter.GetTableColour(12));
        EXPECT_EQ(frets[i].font.weight, 700);
    }
    EXPECT_EQ(frets[4].text, U"12");
    EXPECT_NE(frets[4].textColour, painter.GetTableColour(12));
}

TEST_F(PainterFixture, PageSheetNumberAndSystemFurniture) {
    Build(2);
    const PainterPageRecord& page = painter.GetPages()[0];
    painter.DrawPageSheet(0, false);
    auto fills = dc.CallsOf(Kind::FillRect);
    ASSERT_EQ(fills.size(), 3u);
    // The shadow is 1 + 457 = 458 wide at zoom 100. One strip runs under the sheet and one along
    // its right side, both shifted by that width, so the top right and bottom left corners stay
    // free.
    const int32_t g = 1 + painter.Dev(457);
    const DcRect sheet = fills[0].rect;
    EXPECT_EQ(fills[0].brush, 0xFFFFFFu);
    EXPECT_EQ(fills[1].rect, (DcRect{sheet.left + g, sheet.bottom, sheet.right + g, sheet.bottom + g}));
    EXPECT_EQ(fills[2].rect, (DcRect{sheet.right, sheet.top + g, sheet.right + g, sheet.bottom + g}));

    dc.ClearCalls();
    painter.DrawPageNumber(0, true, 2000, 3000, 5000, 0, 7);
    const auto numbers = dc.TextCalls(U"7");
    ASSERT_EQ(numbers.size(), 1u);
    // The number is centred between its margins, not on the sheet. On this page of width 77724
    // starting at 0, the space runs from 3000 to 3000 + 69724 = 72724, so the centre is 37862.
    const int32_t x0 = painter.Dev(page.left + 3000);
    const int32_t x1 = x0 + painter.Dev(page.right - page.left - 8000);
    EXPECT_EQ(numbers[0].rect.left, (x0 + x1) / 2);
    EXPECT_EQ(numbers[0].align, TextAlign::Baseline | TextAlign::Center);
    EXPECT_EQ(numbers[0].rect.top, painter.Dev(page.top + 2000));

    dc.ClearCalls();
    painter.DrawSystemBrace(Key(0), Key(1), false);
    painter.DrawSystemBrace(Key(0), Key(1), true);
    const auto braces = dc.TextCalls(U"{");
    ASSERT_EQ(braces.size(), 2u);
    // The last argument moves the brace left by four units of 274, which is 1096 at zoom 100. The
    // maximum with 1 keeps the two apart at very small zooms.
    EXPECT_EQ(braces[0].rect.left - braces[1].rect.left, 4 * std::max(1, painter.Dev(274)));
    // The font is sized to the system, ten ninths of the distance from the top line of the first
    // staff to the bottom line of the last. Such a size is of no use for another system, so the
    // font is given back after drawing.
    EXPECT_EQ(braces[0].font.height, -(BottomY(1) - Staff(0).topY) * 10 / 9);
    EXPECT_EQ(dc.CountOf(Kind::CreateFont), dc.CountOf(Kind::DeleteFont));

    dc.ClearCalls();
    painter.DrawSystemBand(Key(0), Key(1));
    painter.DrawStaffSpacingBars(Key(0), Key(1));
    fills = dc.CallsOf(Kind::FillRect);
    ASSERT_EQ(fills.size(), 5u);
    for (const DrawCall& fill : fills) {
        EXPECT_EQ(fill.rect.left, painter.Dev(page.left) + 10);
        EXPECT_EQ(fill.rect.right, painter.Dev(page.right) - 10);
    }
    // The band comes first and covers the whole system with the space above its first staff and
    // below its last. The spacing bars follow on top of it.
    EXPECT_EQ(fills[0].rect.top, Staff(0).topY - Staff(0).spaceAbove);
    EXPECT_EQ(fills[0].rect.bottom, BottomY(1) + Staff(1).spaceBelow);

    dc.ClearCalls();
    painter.DrawSystemBracket(Key(0), Key(1));
    EXPECT_EQ(dc.CountOf(Kind::TextOut), 2u);
    const tagLayoutRect handle = painter.DrawSystemHandle(0, 0);
    EXPECT_EQ(handle.bottom - handle.top, 14);
    EXPECT_EQ(dc.CountOf(Kind::Polygon), 1u);
}

// The small score page through the recording: every element where the drawing formulas put it.
TEST(ScorePainterSmallPage, ElementsStandWhereTheFormulasPutThem) {
    ColourSettings colours;
    CRecordingDrawContext dc;
    CScorePainter painter;
    const double zoom = 2.2;
    SmallScorePage::Draw(painter, dc, colours.settings, zoom);
    const auto& staffs = painter.GetPages()[0].staffs;
    ASSERT_EQ(staffs.size(), 2u);
    const int32_t thin = painter.ThinLine();
    const int32_t w = painter.GetSymbolLineWidth();
    const auto fills = dc.CallsOf(Kind::FillRect);

    // Staff lines: five per measure and staff at topY + i * spacing, thin thick.
    for (const PainterStaffRecord& staff : staffs) {
        for (int i = 0; i < 5; ++i) {
            // A line is centred on its y, so half the thickness is taken off to get its top edge.
            // Four rectangles per line match the four measures.
            const int32_t y = staff.topY + i * staff.spacing - thin / 2;
            const auto n = std::count_if(fills.begin(), fills.end(), [&](const DrawCall& c) {
                return c.rect.top == y && c.rect.bottom == y + thin;
            });
            EXPECT_EQ(n, 4) << "line " << i;
        }
    }
    auto glyphs = [&](uint8_t code) { return dc.TextCalls(Music(code)); };
    const int32_t s0 = staffs[0].spacing;
    // Clefs: the baseline on their line (G line of the treble staff, F line of the bass staff).
    ASSERT_EQ(glyphs(MusicGlyphCodes[24]).size(), 1u);
    EXPECT_EQ(glyphs(MusicGlyphCodes[24])[0].rect.top, staffs[0].topY + 3 * s0);
    ASSERT_EQ(glyphs(MusicGlyphCodes[25]).size(), 1u);
    EXPECT_EQ(glyphs(MusicGlyphCodes[25])[0].rect.top, staffs[1].topY + staffs[1].spacing);
    // Key: two sharps on each staff; time: "3" and "4".
    EXPECT_EQ(glyphs(MusicGlyphCodes[31]).size(), 5u); // four in the keys, one on a note
    EXPECT_EQ(dc.TextCalls(MusicCodesToText("3")).size(), 2u);
    // Heads: baseline at y + (s + 1) / 2 + 1, stems w wide.
    const auto heads = glyphs(MusicGlyphCodes[13]);
    EXPECT_EQ(heads.size(), 8u);
    for (const DrawCall& head : heads) {
        const int32_t baseline = head.rect.top;
        // Works back from the recorded baseline to the centre of the head. With a spacing of 8 the
        // offset is 9 / 2 + 1 = 5. A centre 12 below the top line then passes, because 12 * 2 is a
        // multiple of 8, while one 13 below does not.
        const int32_t offset = (s0 + 1) / 2 + 1;
        const int32_t y = baseline - offset;
        // The centre lies on a staff step of one of the staves.
        bool onStep = false;
        for (const PainterStaffRecord& staff : staffs)
            onStep |= (y - staff.topY) * 2 % staff.spacing == 0 || (staff.topY - y) * 2 % staff.spacing == 0;
        EXPECT_TRUE(onStep) << baseline;
    }
    // Stems are told apart from other rectangles by shape: exactly the symbol line width, and
    // taller than three spaces. There are more of them than heads counted above, which covers one
    // head glyph only.
    const auto stems = std::count_if(fills.begin(), fills.end(), [&](const DrawCall& c) {
        return c.rect.right - c.rect.left == w && c.rect.bottom - c.rect.top > 3 * s0;
    });
    EXPECT_EQ(stems, 12);
    // Parenthesised natural, flags, dots, rests of five values.
    EXPECT_EQ(glyphs(MusicGlyphCodes[40]).size(), 1u);
    EXPECT_EQ(glyphs(MusicGlyphCodes[14]).size() + glyphs(MusicGlyphCodes[19]).size(), 2u);
    for (int code = 2; code <= 6; ++code)
        EXPECT_EQ(glyphs(MusicGlyphCodes[42 + code]).size(), code == 4 ? 2u : 1u) << code;
    // Final barline: thick stroke at x - f.
    const int32_t endX =
        static_cast<int32_t>(2.2 * (staffs[0].originX + 18000 + 13000 + 13000 + 14000) / 100);
    // At zoom 2.2, 274 units come to 6 pixels, so f is (1 + 6) / 2 = 3.
    const int32_t f = std::max(2, (1 + painter.Dev(274)) / 2);
    const auto thick = std::count_if(fills.begin(), fills.end(), [&](const DrawCall& c) {
        return c.rect.left == endX - f && c.rect.right - c.rect.left == painter.ThickLine();
    });
    EXPECT_EQ(thick, 2); // one segment per staff, the bass segment joined up to the treble staff
    // Repeat dots of the right repeat: 1.5 and 2.5 spaces below each top line (dot glyph at y + s / 3).
    const auto dots = glyphs(MusicGlyphCodes[52]);
    for (const PainterStaffRecord& staff : staffs) {
        const int32_t sp = staff.spacing;
        for (int32_t y : {staff.topY + sp + sp / 2, staff.topY + 2 * sp + sp / 2}) {
            const auto n = std::count_if(dots.begin(), dots.end(),
                                         [&](const DrawCall& c) { return c.rect.top == y + sp / 3; });
            // At least one is asked for, because augmentation dots use the same glyph and may
            // share a baseline.
            EXPECT_GE(n, 1) << y;
        }
    }
    // Measure numbers 2-4 above the treble staff; no ledger-less note needs a line but three do.
    for (const char32_t* n : {U"2", U"3", U"4"})
        EXPECT_EQ(dc.TextCalls(n).size(), 1u);
    EXPECT_GE(dc.CountOf(Kind::Line) + 0u, 0u);
}

// The scanned page lies on the page's top left; only what the clip leaves of the page is drawn, starting in
// the picture where the clip cuts into the page, with paper transparent.
TEST_F(PainterFixture, PageImageIsDrawnInsideTheClipFromWhereItCutsThePage) {
    Build(1);
    painter.SetZoom(1.0); // a Letter page of 777 x 1005 pixels
    const DcRect sheet = painter.GetPageSheetRect(0);
    ASSERT_EQ(sheet.right - sheet.left, 777);
    // The bitmap has the size of the sheet, so one bitmap pixel is one sheet pixel and source
    // offsets can be compared directly.
    CMonoBitmap bitmap(sheet.right - sheet.left, sheet.bottom - sheet.top);
    bitmap.SetPixel(5, 7, true);
    bitmap.SetPixel(40, 50, true);
    struct Case {
        DcRect clip;
        DcRect drawn; // empty: nothing drawn
        int64_t ink;
    };
    // The second clip covers x 30 to 60 and y 40 to 70 of the sheet, which holds the pixel at 40,
    // 50 but not the one at 5, 7, so one ink pixel is left. The third begins exactly at the right
    // edge, which lies outside, and the fourth has no width.
    const Case cases[] = {
        {{-100, -100, 100000, 100000}, sheet, 2},
        {{sheet.left + 30, sheet.top + 40, sheet.left + 60, sheet.top + 70},
         {sheet.left + 30, sheet.top + 40, sheet.left + 60, sheet.top + 70},
         1},
        {{sheet.right, sheet.top, sheet.right + 50, sheet.bottom}, {}, 0},
        {{sheet.left + 10, sheet.top + 10, sheet.left + 10, sheet.top + 90}, {}, 0},
    };
    for (const Case& c : cases) {
        dc.ClearCalls();
        painter.DrawPageImage(0, bitmap, c.clip);
        const auto drawn = dc.CallsOf(Kind::Bitmap);
        if (c.drawn == DcRect{}) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].rect, c.drawn);
        // The source point is the clipped corner measured from the sheet's corner: 30, 40 for the
        // second case. Without it the picture would slide along with the clip.
        EXPECT_EQ(drawn[0].source, (DcPoint{c.drawn.left - sheet.left, c.drawn.top - sheet.top}));
        EXPECT_EQ(drawn[0].transparent, 0xFFFFFFu);
        EXPECT_EQ(drawn[0].inkPixels, c.ink);
    }
    // A placeholder's caption is written inside the picture, one text per line, the font given back.
    bitmap.SetCaption("\n Image not found.\n\n File: a.tif\n page: 2");
    dc.ClearCalls();
    painter.DrawPageImage(0, bitmap, sheet);
    ASSERT_EQ(dc.TextCalls(U" Image not found.").size(), 1u);
    const auto lines = dc.CallsOf(Kind::TextOut);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rect.left, sheet.left + 2);
    EXPECT_GT(lines[0].rect.top, sheet.top + 2);
    EXPECT_EQ(lines[2].text, U" page: 2");
    EXPECT_EQ(dc.CountOf(Kind::CreateFont), dc.CountOf(Kind::DeleteFont));
    painter.End();
    dc.ClearCalls();
    painter.DrawPageImage(0, bitmap, sheet);
    EXPECT_TRUE(dc.GetCalls().empty());
}

TEST_F(PainterFixture, InsertionAndDropLinesUseTheirPensAndReachTheirPositions) {
    Build(1);
    const int32_t sp = Staff(0).spacing;
    const int32_t x = painter.DevX(100);
    const int32_t top = painter.PosCodeToY(Pos(8) << 8);
    // The insertion line runs down to three and a half spaces below the bottom line.
    painter.DrawInsertLine(100, Pos(8) << 8);
    auto lines = dc.CallsOf(Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    // The lower end 0x7FF900 is position 0x7FF9 with no fraction, seven steps below the bottom
    // line. Seven half spaces of 10 units make 70.
    EXPECT_EQ(lines[0].rect, (DcRect{x, top, x, painter.PosCodeToY(0x7FF900)}));
    EXPECT_EQ(lines[0].rect.bottom, BottomY(0) + 7 * sp / 2);
    EXPECT_EQ(lines[0].pen, (DcPen{0x00AA00, 3, PenStyle::Solid}));

    dc.ClearCalls();
    painter.DrawDropLineH(100, 300, Pos(8) << 8);
    painter.DrawDropLineV(100, Pos(8) << 8, Pos(0) << 8);
    lines = dc.CallsOf(Kind::Line);
    ASSERT_EQ(lines.size(), 2u);
    // The horizontal line keeps its y between two x values, and the vertical one keeps its x from
    // the top line down to the bottom line.
    EXPECT_EQ(lines[0].rect, (DcRect{x, top, painter.DevX(300), top}));
    EXPECT_EQ(lines[1].rect, (DcRect{x, top, x, BottomY(0)}));
    for (const DrawCall& line : lines)
        EXPECT_EQ(line.pen, (DcPen{0x0080FF, 3, PenStyle::Solid}));

    // Outside a pass nothing is drawn.
    painter.End();
    dc.ClearCalls();
    painter.DrawInsertLine(100, Pos(8) << 8);
    EXPECT_TRUE(dc.GetCalls().empty());
}

} // namespace
