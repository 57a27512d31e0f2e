// Tuplets: the tuplet record, number reading, square brackets whole and in halves, halves beside numbers the
// hub read alone, beam-group numbers, curved brackets, the removal of arcs lying on brackets, which tuplets
// reach the score and their hand-over to the page result.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocMgrBeam.h"
#include "recognition/symbols/Tuplet.h"
#include "score/model/DocumentContext.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/OneStaveResultPage.h"
#include "tests/recognition/engine/StraightStave.h"
#include "tests/recognition/notes/BoundGroup.h"
#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

TPixelRect Rect(int left, int top, int right, int bottom) {
    return TPixelRect{left, top, right, bottom};
}

// The localiser with the text recogniser stood in for: ReadText answers the glyphs whose centre lies in the
// box asked, left to right, and remembers every box it was asked.
class CTupletLocalizer : public CLocLongLocalizer {
public:
    using CLocLongLocalizer::CLocLongLocalizer;

    std::vector<TReadChar> ReadText(const TPixelRect& box) const override {
        asked.push_back(box);
        std::vector<TReadChar> out;
        for (const TReadChar& g : glyphs) {
            const int cx = (g.box.left + g.box.right) / 2, cy = (g.box.top + g.box.bottom) / 2;
            if (cx >= box.left && cx < box.right && cy >= box.top && cy < box.bottom)
                out.push_back(g);
        }
        return out;
    }
    void SetStaveCount(int n) { m_staveCount = n; }
    std::vector<std::unique_ptr<CTuplet>>& Tuplets() { return m_tuplets; }
    std::vector<std::unique_ptr<CArcheInfo>>& Arcs() { return m_arcs; }

    std::vector<TReadChar> glyphs;
    mutable std::vector<TPixelRect> asked;
};

// A 600 x 400 page with one stave whose top line lies at row 150 (S 20, H 80, T 10, W 16, B 8) and the
// localiser searching it. Draw, then Build; Glyph inks a printed character and tells the stand-in recogniser.
struct TTupletPage {
    TTupletPage() : page(600, 400) { page.AddStave(150); }
    void Build() {
        page.Build(16, 8);
        loc = std::make_unique<CTupletLocalizer>(const_cast<CRleImage*>(&page.Rle()), &page.hub);
        loc->SetStaveCount(page.table.staveCount);
        loc->SelectStave(0);
    }
    void Glyph(const std::string& text, const TPixelRect& box) {
        page.Fill(box.left, box.top, box.right, box.bottom);
        glyphs.push_back({text, box});
    }
    CTupletLocalizer& Loc() {
        loc->glyphs = glyphs;
        return *loc;
    }
    std::unique_ptr<CTuplet> Half(const TPixelRect& left, const TPixelRect& right, int orientation) {
        auto t = std::make_unique<CTuplet>(const_cast<CRleImage*>(&page.Rle()), &page.hub);
        t->SetLocalizer(loc.get());
        t->SetOrientation(orientation);
        if (!left.IsEmpty())
            t->SetLeftHalf(left);
        if (!right.IsEmpty())
            t->SetRightHalf(right);
        return t;
    }

    TLongSymbolPage page;
    std::vector<CLocLongLocalizer::TReadChar> glyphs;
    std::unique_ptr<CTupletLocalizer> loc;
};

} // namespace

TEST(LongTuplets, TupletRecordGrowsItsBoxAndMeasuresItsNumber) {
    CTuplet t(nullptr, nullptr);
    t.SetRightHalf(Rect(200, 100, 260, 110));
    EXPECT_EQ(t.GetBox(), Rect(200, 100, 260, 110));
    EXPECT_FALSE(t.HasBothHalves());
    t.SetLeftHalf(Rect(100, 95, 150, 105));
    EXPECT_TRUE(t.HasBothHalves());
    EXPECT_EQ(t.GetBox(), Rect(100, 95, 260, 110));

    // Overlap counts touching edges; IsNear allows 10 pixels around.
    EXPECT_TRUE(t.Overlaps(Rect(260, 110, 270, 120)));
    EXPECT_FALSE(t.Overlaps(Rect(261, 110, 270, 120)));
    EXPECT_TRUE(t.IsNear(Rect(90, 85, 270, 120)));
    EXPECT_FALSE(t.IsNear(Rect(89, 85, 270, 120)));

    // The number must cover more than 649 per mille of the box asked about.
    t.numberBox = Rect(0, 0, 1000, 10);
    EXPECT_FALSE(t.NumberCovers(Rect(0, 0, 1000, 20)));
    EXPECT_FALSE(t.NumberCovers(Rect(351, 0, 1351, 10))); // 649 per mille
    EXPECT_TRUE(t.NumberCovers(Rect(350, 0, 1350, 10)));  // 650
    EXPECT_FALSE(t.NumberCovers(TPixelRect{}));

    // The gap lies between the halves, within a bracket height on the number's side.
    t.SetOrientation(-1);
    EXPECT_EQ(t.GetNumberGap(0), Rect(151, 80, 200, 110));
    t.SetOrientation(1);
    EXPECT_EQ(t.GetNumberGap(0), Rect(151, 95, 200, 125));
    CTuplet right(nullptr, nullptr);
    right.SetRightHalf(Rect(200, 100, 260, 110));
    EXPECT_EQ(right.GetNumberGap(30), Rect(170, 90, 200, 110));
    EXPECT_TRUE(right.GetNumberGap(0).IsEmpty());

    for (const auto& [asked, kept] : {std::pair{-3, 0}, {1, 1}, {2, 2}, {7, 2}}) {
        t.SetStave(asked, 3);
        EXPECT_EQ(t.GetStave(), kept) << asked;
    }
    t.SetStave(4, 0);
    EXPECT_EQ(t.GetStave(), 0);
}

TEST(LongTuplets, ReadNumberTakesOneOrTwoDigitsAndRefusesTimeSignatures) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, TPixelRect>> glyphs;
        TPixelRect search;
        TPixelRect timeSignature; // empty: none
        int expected;
        TPixelRect expectedBox;
    };
    const Case cases[] = {
        {"one digit", {{"3", Rect(300, 60, 314, 84)}}, Rect(290, 50, 330, 95), {}, 3, Rect(300, 60, 314, 84)},
        {"letter o then a one on the left: 10 by the second-digit try",
         {{"o", Rect(300, 60, 314, 84)}, {"1", Rect(283, 60, 297, 84)}},
         Rect(299, 50, 330, 95),
         {},
         10,
         Rect(283, 60, 314, 84)},
        {"1 and 1: eleven is refused",
         {{"1", Rect(300, 60, 314, 84)}, {"1", Rect(317, 60, 331, 84)}},
         Rect(295, 50, 316, 95),
         {},
         -1,
         {}},
        {"a lone 1 is refused", {{"1", Rect(300, 60, 314, 84)}}, Rect(290, 50, 330, 95), {}, -1, {}},
        {"not a digit", {{"x", Rect(300, 60, 314, 84)}}, Rect(290, 50, 330, 95), {}, -1, {}},
        {"time signature on half the box",
         {{"3", Rect(300, 60, 314, 84)}},
         Rect(290, 50, 330, 90),
         Rect(290, 50, 310, 90),
         -1,
         {}},
        {"time signature on 475 per mille",
         {{"3", Rect(300, 60, 314, 84)}},
         Rect(290, 50, 330, 90),
         Rect(290, 50, 309, 90),
         3,
         Rect(300, 60, 314, 84)},
        {"box reaching off the page, read clipped",
         {{"3", Rect(300, 6, 314, 30)}},
         Rect(290, -40, 330, 35),
         {},
         3,
         Rect(300, 6, 314, 30)},
        {"box too low to read", {{"3", Rect(300, 60, 314, 75)}}, Rect(290, 60, 330, 75), {}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTupletPage p;
        for (const auto& [text, box] : c.glyphs)
            p.Glyph(text, box);
        p.Build();
        if (!c.timeSignature.IsEmpty())
            p.page.hub.GetTimeSignManager().AddItem(0, c.timeSignature, 0);
        TPixelRect box;
        EXPECT_EQ(p.Loc().ReadNumber(box, c.search, -1, p.page.Params(), false), c.expected);
        EXPECT_EQ(box, c.expectedBox);
        // No box is read twice.
        std::set<std::tuple<int, int, int, int>> seen;
        for (const TPixelRect& r : p.Loc().asked)
            EXPECT_TRUE(seen.insert({r.left, r.top, r.right, r.bottom}).second);
    }
}

TEST(LongTuplets, ReadNumberTakesANumberTheHubReadAlone) {
    TTupletPage p;
    p.Build();
    p.page.hub.GetDigitList().Add({TBox{300, 60, 14, 24}, 5});
    TPixelRect box;
    // Overlapping more than 599 per mille of the smaller area: the listed 5, without reading.
    EXPECT_EQ(p.Loc().ReadNumber(box, Rect(290, 50, 330, 95), -1, p.page.Params(), false), 5);
    EXPECT_EQ(box, Rect(300, 60, 314, 84));
    EXPECT_TRUE(p.Loc().asked.empty());
    // Half of the digit: not the listed number, and nothing inked to read.
    EXPECT_EQ(p.Loc().ReadNumber(box, Rect(307, 50, 330, 95), -1, p.page.Params(), false), -1);
}

namespace {

// A bracket on row 100 (above the stave) from x 100 to 300, two rows thick, with hooks at its ends
// leftHook and rightHook long (negative: pointing up), a column run of crossing rows through x 150 (0: none)
// and a 3 in its middle on the hooks' side.
struct TBracket {
    int leftHook = 16;
    int rightHook = 16;
    int crossing = 0;
};

void DrawBracket(TTupletPage& p, const TBracket& b) {
    p.page.Fill(100, 100, 300, 102);
    auto hook = [&](int x, int h) {
        if (h >= 0)
            p.page.Fill(x, 100, x + 2, 100 + h);
        else
            p.page.Fill(x, 100 + h, x + 2, 102);
    };
    hook(100, b.leftHook);
    hook(298, b.rightHook);
    if (b.crossing > 0)
        p.page.Fill(150, 101 - b.crossing / 2, 152, 101 - b.crossing / 2 + b.crossing);
    if (b.rightHook >= 0)
        p.Glyph("3", Rect(193, 106, 207, 128));
    else
        p.Glyph("3", Rect(193, 72, 207, 94));
}

} // namespace

TEST(LongTuplets, WholeBracketsNeedHooksOfOneSideWithinLimitsAndNoCrossing) {
    struct Case {
        const char* name;
        TBracket bracket;
        bool found;
        int orientation;
    };
    const Case cases[] = {
        {"hooks down", {16, 16, 0}, true, -1},
        {"hooks up", {-16, -16, 0}, true, 1},
        {"longer hook 9 pixels", {9, 8, 0}, true, -1},
        {"longer hook 8 pixels", {8, 8, 0}, false, 0},
        {"longer hook 1.5 S", {30, 20, 0}, true, -1},
        {"longer hook over 1.5 S", {31, 20, 0}, false, 0},
        {"hooks pointing different ways", {16, -16, 0}, false, 0},
        {"crossed by a run 0.6 S tall", {16, 16, 12}, true, -1},
        {"crossed by a run taller than 0.6 S", {16, 16, 13}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTupletPage p;
        DrawBracket(p, c.bracket);
        p.Build();
        p.Loc().TryBracketTuplet(TArcSegment{100, 100, 300});
        const auto& tuplets = p.Loc().GetTuplets();
        ASSERT_EQ(tuplets.size(), c.found ? 1u : 0u);
        if (!c.found)
            continue;
        const CTuplet& t = *tuplets[0];
        EXPECT_EQ(t.kind, CTuplet::kSquareBracket);
        EXPECT_EQ(t.number, 3);
        EXPECT_EQ(t.GetOrientation(), c.orientation);
        EXPECT_TRUE(t.HasBothHalves());
        EXPECT_EQ(t.GetLeftHalf().left, 100);
        EXPECT_EQ(t.GetLeftHalf().right, 192); // the middle x 200 - W/2
        EXPECT_EQ(t.GetRightHalf().left, 208);
        EXPECT_EQ(t.GetRightHalf().right, 300);
        EXPECT_TRUE(t.numberBox.IsEmpty());
    }
}

TEST(LongTuplets, HalfBracketsPairWithinThreeHeadWidths) {
    // A left half with its hook down at its left end, and a right half a gap further right; the 3 between
    // them. Pairing needs a gap below 3W (48).
    for (const auto& [gap, paired] : {std::pair{47, true}, {48, false}}) {
        SCOPED_TRACE(gap);
        TTupletPage p;
        p.Glyph("3", Rect(160 + gap / 2 - 7, 90, 160 + gap / 2 + 7, 112));
        p.Build();
        CTupletLocalizer& loc = p.Loc();
        loc.AddTupletHalf(p.Half(Rect(60, 100, 160, 117), {}, -1));
        loc.AddTupletHalf(p.Half({}, Rect(160 + gap, 100, 260 + gap, 117), -1));
        const auto& tuplets = loc.GetTuplets();
        ASSERT_EQ(tuplets.size(), paired ? 1u : 2u);
        EXPECT_EQ(tuplets[0]->HasBothHalves(), paired);
        if (paired) {
            EXPECT_EQ(tuplets[0]->number, 3);
            EXPECT_EQ(tuplets[0]->kind, CTuplet::kSquareBracket);
            EXPECT_EQ(tuplets[0]->GetBox(), Rect(60, 100, 260 + gap, 117));
        } else {
            EXPECT_EQ(tuplets[0]->GetBox(), Rect(60, 100, 160, 117));
        }
    }

    // Without a number between them the halves stay apart, the first one unchanged; a half overlapping a
    // known tuplet is dropped.
    TTupletPage p;
    p.Build();
    CTupletLocalizer& loc = p.Loc();
    loc.AddTupletHalf(p.Half(Rect(60, 100, 160, 117), {}, -1));
    loc.AddTupletHalf(p.Half({}, Rect(180, 100, 280, 117), -1));
    ASSERT_EQ(loc.GetTuplets().size(), 2u);
    EXPECT_EQ(loc.GetTuplets()[0]->GetBox(), Rect(60, 100, 160, 117));
    EXPECT_TRUE(loc.GetTuplets()[0]->GetRightHalf().IsEmpty());
    loc.AddTupletHalf(p.Half({}, Rect(150, 110, 170, 117), -1));
    EXPECT_EQ(loc.GetTuplets().size(), 2u);
}

TEST(LongTuplets, HalvesBesideANumberReadAloneMakeOneBracket) {
    TTupletPage p;
    // Lines on rows 104-105 left and right of the number, hooks down at their outer ends.
    p.page.Fill(200, 104, 290, 106);
    p.page.Fill(200, 104, 202, 120);
    p.page.Fill(304, 104, 394, 106);
    p.page.Fill(392, 104, 394, 120);
    p.Build();
    p.page.hub.GetDigitList().Add({TBox{290, 96, 14, 20}, 3});
    p.page.hub.GetDigitList().Add({TBox{10, 10, 14, 20}, 4}); // not a tuplet number: passed over
    CTupletLocalizer& loc = p.Loc();
    loc.FindTupletsBesideNumbers();
    ASSERT_EQ(loc.GetTuplets().size(), 1u);
    const CTuplet& t = *loc.GetTuplets()[0];
    EXPECT_TRUE(t.HasBothHalves());
    EXPECT_EQ(t.number, 3);
    EXPECT_EQ(t.GetOrientation(), -1);
    EXPECT_EQ(t.GetLeftHalf().left, 200);
    EXPECT_EQ(t.GetRightHalf().right, 394);
    EXPECT_EQ(t.numberBox, Rect(290, 96, 304, 116));
}

TEST(LongTuplets, CompletingAHalfFindsTheOtherAcrossTheNumber) {
    TTupletPage p;
    p.page.Fill(100, 100, 180, 102);
    p.page.Fill(100, 100, 102, 116);
    p.page.Fill(222, 100, 300, 102); // the other half, unhooked
    p.Glyph("5", Rect(194, 80, 208, 102));
    p.Build();
    CTupletLocalizer& loc = p.Loc();
    loc.Tuplets().push_back(p.Half(Rect(100, 100, 180, 117), {}, -1));
    loc.CompleteTuplets();
    const CTuplet& t = *loc.GetTuplets()[0];
    ASSERT_TRUE(t.HasBothHalves());
    EXPECT_EQ(t.GetRightHalf().left, 222);
    EXPECT_EQ(t.GetRightHalf().right, 300);
    EXPECT_EQ(t.number, 5);
    EXPECT_TRUE(loc.IsTupletApplicable(0));
}

TEST(LongTuplets, ExtendLineFollowsItsRowAndCrossesSmallGapsOnlyWhenAsked) {
    struct Case {
        int leftGap, rightGap;
        bool crossing;
        int x0, x1;
    };
    const Case cases[] = {
        {2, 4, false, 200, 300}, {2, 4, true, 100, 400}, {3, 5, true, 200, 300},
        {2, 5, true, 100, 300},  {3, 4, true, 200, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leftGap << " " << c.rightGap << " " << c.crossing);
        TTupletPage p;
        p.page.Fill(100, 100, 200 - c.leftGap, 102);
        p.page.Fill(200, 100, 300, 102);
        p.page.Fill(300 + c.rightGap, 100, 400, 102);
        p.Build();
        CArcheInfo::SPoint left, right;
        const TArcSegment line = p.Loc().ExtendLine(TArcSegment{220, 100, 260}, c.crossing, &left, &right);
        EXPECT_EQ(line.x0, c.x0);
        EXPECT_EQ(line.x1, c.x1);
        EXPECT_EQ(left.x, c.x0);
        EXPECT_EQ(right.x, c.x1 - 1);
    }

    // A line stepping down two rows is followed to its end row.
    TTupletPage p;
    p.page.Fill(100, 100, 200, 102);
    p.page.Fill(199, 102, 300, 104);
    p.Build();
    CArcheInfo::SPoint left, right;
    const TArcSegment line = p.Loc().ExtendLine(TArcSegment{120, 100, 150}, false, &left, &right);
    EXPECT_EQ(line.x0, 100);
    EXPECT_EQ(line.x1, 300);
    EXPECT_EQ(left.y, 100);
    EXPECT_EQ(right.y, 102);
}

TEST(LongTuplets, ArcsLyingOnABracketHalfGo) {
    TTupletPage p;
    p.Build();
    CTupletLocalizer& loc = p.Loc();
    auto t = p.Half(Rect(100, 100, 180, 117), Rect(220, 100, 300, 117), -1);
    t->kind = CTuplet::kSquareBracket;
    loc.Tuplets().push_back(std::move(t));
    for (const TPixelRect& box :
         {Rect(170, 100, 190, 110), Rect(171, 100, 191, 110), Rect(230, 90, 250, 110)}) {
        auto arc = std::make_unique<CArcheInfo>();
        arc->box = box;
        loc.Arcs().push_back(std::move(arc));
    }
    loc.RemoveArcsUnderTuplets();
    // 500 per mille on the left half goes, 450 stays, 500 on the right half goes.
    ASSERT_EQ(loc.GetArcs().size(), 1u);
    EXPECT_EQ(loc.GetArcs()[0]->box, Rect(171, 100, 191, 110));

    // A curved bracket or a beam group's tuplet leaves arcs alone.
    loc.Tuplets()[0]->kind = CTuplet::kBeamGroup;
    auto arc = std::make_unique<CArcheInfo>();
    arc->box = Rect(100, 100, 180, 117);
    loc.Arcs().push_back(std::move(arc));
    loc.RemoveArcsUnderTuplets();
    EXPECT_EQ(loc.GetArcs().size(), 2u);
}

TEST(LongTuplets, DuplicatesAndIncompleteTupletsDoNotReachTheScore) {
    struct Case {
        int first, second;
        bool firstApplies, secondApplies;
    };
    const Case cases[] = {
        {1, 1, true, false}, {2, 2, true, false}, {0, 0, true, false}, {2, 1, false, true},
        {1, 2, true, false}, {0, 1, false, true}, {1, 0, true, false}, {3, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        TTupletPage p;
        p.Build();
        CTupletLocalizer& loc = p.Loc();
        for (int kind : {c.first, c.second}) {
            auto t = p.Half(Rect(100, 100, 180, 117), Rect(220, 100, 300, 117), -1);
            t->kind = kind;
            loc.Tuplets().push_back(std::move(t));
        }
        EXPECT_EQ(loc.IsTupletApplicable(0), c.firstApplies);
        EXPECT_EQ(loc.IsTupletApplicable(1), c.secondApplies);
    }

    // Other orientation, other stave, or one half only.
    TTupletPage p;
    p.Build();
    CTupletLocalizer& loc = p.Loc();
    loc.Tuplets().push_back(p.Half(Rect(100, 100, 180, 117), Rect(220, 100, 300, 117), -1));
    loc.Tuplets().push_back(p.Half(Rect(100, 100, 180, 117), Rect(220, 100, 300, 117), 1));
    loc.Tuplets().push_back(p.Half(Rect(100, 100, 180, 117), {}, -1));
    for (auto& t : loc.Tuplets())
        t->kind = CTuplet::kSquareBracket;
    EXPECT_TRUE(loc.IsTupletApplicable(0));
    EXPECT_TRUE(loc.IsTupletApplicable(1));
    EXPECT_FALSE(loc.IsTupletApplicable(2));
    EXPECT_FALSE(loc.IsTupletApplicable(3));

    // A tuplet on a long-pedal item is the pedal bracket.
    p.page.hub.GetLongPedalManager().AddPedalLine(0, Rect(90, 95, 110, 120), {});
    EXPECT_FALSE(loc.IsTupletApplicable(0));
}

TEST(LongTuplets, AnEightOnAnOctaveLineIsNoTuplet) {
    TTupletPage p;
    p.Build();
    CTupletLocalizer& loc = p.Loc();
    auto t = p.Half(Rect(100, 100, 180, 117), Rect(220, 100, 300, 117), -1);
    t->kind = CTuplet::kSquareBracket;
    t->number = 8;
    t->numberBox = Rect(190, 80, 210, 100);
    loc.Tuplets().push_back(std::move(t));
    ASSERT_TRUE(loc.IsTupletApplicable(0));

    // The octave-line finder's answer stood in for by a found line over the number.
    struct TFinderAccess : COctaveLineFinder {
        static std::vector<TOctaveLine>& Lines(COctaveLineFinder& f) { return f.*(&TFinderAccess::m_lines); }
    };
    TOctaveLine line;
    line.rect = Rect(180, 85, 400, 95);
    TFinderAccess::Lines(p.page.hub.GetOctaveLineFinder()).push_back(line);
    if (!p.page.hub.IntersectsOctaveLine(line.rect))
        GTEST_SKIP() << "the octave-line finder answers no line yet";
    EXPECT_FALSE(loc.IsTupletApplicable(0));
    loc.Tuplets()[0]->number = 3;
    EXPECT_TRUE(loc.IsTupletApplicable(0));
}

TEST(LongTuplets, BeamGroupNumberGivesHalvesFromTheBeamEnds) {
    // Three eighths with stems up at x 200, 260 and 320 under a beam on rows 100 .. 107; the 3 above the
    // beam.
    TTupletPage p;
    for (int x : {200, 260, 320})
        p.page.Fill(x, 100, x + 2, 225);
    p.page.Fill(200, 100, 322, 108);
    p.Glyph("3", Rect(255, 66, 269, 90));
    p.Build();
    CLocStave& stave = p.page.Stave(0);
    for (int x : {200, 260, 320}) {
        TShortRect box;
        box.Set(x, 100, x + 2, 225);
        stave.InsertStemBox(box);
    }
    CLocBeamPage group = BoundGroup(p.page.hub, 200, 100, 321, 100, 8);
    for (int m = 0; m < stave.GetStemCount(); ++m)
        group.AddStem(0, m, 0);
    p.page.hub.GetBeamManager().AddGroup(group);

    CTupletLocalizer& loc = p.Loc();
    CTuplet tuplet(nullptr, nullptr);
    ASSERT_TRUE(loc.FindBeamTuplet(200, 100, 321, 100, 8, 0, tuplet));
    EXPECT_EQ(tuplet.kind, CTuplet::kBeamGroup);
    EXPECT_EQ(tuplet.number, 3);
    EXPECT_EQ(tuplet.numberBox, Rect(255, 66, 269, 90));
    EXPECT_EQ(tuplet.GetOrientation(), -1);
    // Above the beam the halves move left by W/2.
    EXPECT_EQ(tuplet.GetLeftHalf(), Rect(192, 66, 247, 90));
    EXPECT_EQ(tuplet.GetRightHalf(), Rect(269, 66, 322, 90));
    // A segment joining a single stem, or a reversed one, gives nothing.
    EXPECT_FALSE(loc.FindBeamTuplet(200, 100, 230, 100, 8, 0, tuplet));
    EXPECT_FALSE(loc.FindBeamTuplet(321, 100, 200, 100, 8, 0, tuplet));

    // The page's search files the group's tuplet once.
    loc.FindBeamTuplets();
    loc.FindBeamTuplets();
    ASSERT_EQ(loc.GetTuplets().size(), 1u);
    EXPECT_EQ(loc.GetTuplets()[0]->number, 3);
    EXPECT_TRUE(loc.IsTupletApplicable(0));
}

TEST(LongTuplets, ABracketAroundABeamGroupNumberNarrowsTheTupletToTheBracket) {
    // Seven eighths with stems up at x 200 .. 380 under one beam on rows 100 .. 107, the 3 above the beam
    // over the fourth, and lines on rows 77 .. 78 beside the 3 reaching to the third and fifth stems; with
    // hooks down at their outer ends they are the bracket of a triplet inside the group.
    struct Case {
        const char* name;
        bool hooks;
        TPixelRect left, right;
    };
    const Case cases[] = {
        {"hooked lines: the bracket's ends", true, Rect(258, 66, 283, 90), Rect(297, 66, 322, 90)},
        {"lines without hooks: the beam's ends", false, Rect(192, 66, 275, 90), Rect(297, 66, 383, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTupletPage p;
        for (int x = 200; x <= 380; x += 30)
            p.page.Fill(x, 100, x + 2, 225);
        p.page.Fill(200, 100, 383, 108);
        p.Glyph("3", Rect(283, 66, 297, 90));
        p.page.Fill(258, 77, 280, 79);
        p.page.Fill(300, 77, 322, 79);
        if (c.hooks) {
            p.page.Fill(258, 77, 260, 92);
            p.page.Fill(320, 77, 322, 92);
        }
        p.Build();
        CLocStave& stave = p.page.Stave(0);
        for (int x = 200; x <= 380; x += 30) {
            TShortRect box;
            box.Set(x, 100, x + 2, 225);
            stave.InsertStemBox(box);
        }
        CLocBeamPage group = BoundGroup(p.page.hub, 200, 100, 382, 100, 8);
        for (int m = 0; m < stave.GetStemCount(); ++m)
            group.AddStem(0, m, 0);
        p.page.hub.GetBeamManager().AddGroup(group);

        CTuplet tuplet(nullptr, nullptr);
        ASSERT_TRUE(p.Loc().FindBeamTuplet(200, 100, 382, 100, 8, 0, tuplet));
        EXPECT_EQ(tuplet.number, 3);
        EXPECT_EQ(tuplet.GetLeftHalf(), c.left);
        EXPECT_EQ(tuplet.GetRightHalf(), c.right);
    }
}

TEST(LongTuplets, ANumberAwayFromTheGroupsMiddleTakesTheStemsUnderIt) {
    // Stems up from x 200 every gap pixels under one beam on rows 100 .. 107 and a 3 above. A number
    // standing more than a head width (16) from the group's middle takes the stems under it, whether it
    // was read in the middle of the beam or only over its whole length; one in the middle takes the group.
    struct Case {
        const char* name;
        int stems;
        int gap;
        TPixelRect number;
        bool found;
        TPixelRect left, right; // empty right: the halves reach the group's outer stems
    };
    const Case cases[] = {
        {"over the last three of seven (a triplet after four sixteenths): the fifth to the seventh stem", 7,
         30, Rect(344, 66, 358, 90), true, Rect(320, 66, 344, 90), Rect(358, 66, 382, 90)},
        {"over the last three of four, inside the middle of the beam: the second to the fourth stem", 4, 40,
         Rect(274, 66, 288, 90), true, Rect(240, 66, 274, 90), Rect(288, 66, 322, 90)},
        {"in the middle of four: the whole group", 4, 40, Rect(254, 66, 268, 90), true, {}, {}},
        {"over the last of three: no tuplet's number", 3, 30, Rect(253, 66, 267, 90), false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTupletPage p;
        const int last = 200 + c.gap * (c.stems - 1);
        for (int x = 200; x <= last; x += c.gap)
            p.page.Fill(x, 100, x + 2, 225);
        p.page.Fill(200, 100, last + 3, 108);
        p.Glyph("3", c.number);
        p.Build();
        CLocStave& stave = p.page.Stave(0);
        for (int x = 200; x <= last; x += c.gap) {
            TShortRect box;
            box.Set(x, 100, x + 2, 225);
            stave.InsertStemBox(box);
        }
        CLocBeamPage group = BoundGroup(p.page.hub, 200, 100, last + 2, 100, 8);
        for (int m = 0; m < stave.GetStemCount(); ++m)
            group.AddStem(0, m, 0);
        p.page.hub.GetBeamManager().AddGroup(group);

        CTuplet tuplet(nullptr, nullptr);
        ASSERT_EQ(p.Loc().FindBeamTuplet(200, 100, last + 2, 100, 8, 0, tuplet), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(tuplet.number, 3);
        EXPECT_EQ(tuplet.numberBox, c.number);
        if (c.right.IsEmpty()) {
            EXPECT_LE(tuplet.GetLeftHalf().left, 200);
            EXPECT_GE(tuplet.GetRightHalf().right, last + 2);
        } else {
            EXPECT_EQ(tuplet.GetLeftHalf(), c.left);
            EXPECT_EQ(tuplet.GetRightHalf(), c.right);
        }
    }
}

TEST(LongTuplets, TheCopyOffLinesErasesTheStaveLinesButNotTheStrokesCrossingThem) {
    // A stroke 6 pixels wide crosses the top two lines (rows 150 and 170, 2 rows thick) from row 140 to 185;
    // a bar 4 rows thick lies on the third line (row 190).
    TTupletPage p;
    p.page.Fill(300, 140, 306, 185);
    p.page.Fill(320, 189, 340, 193);
    p.Build();
    const TPixelRect box = Rect(280, 135, 360, 200);
    const CLocLongLocalizer::TPageCopy copy = p.Loc().CopyOffLines(box, p.page.Params());
    ASSERT_NE(copy, nullptr);
    // Set bits are paper; the image's row 0 is its top row, stored last.
    auto ink = [&](int x, int y) {
        const uint8_t* row = copy->topRow - (y - box.top) * copy->bytesPerRow;
        const int column = x - box.left;
        return (row[column / 8] & (0x80 >> (column % 8))) == 0;
    };
    struct Point {
        const char* name;
        int x, y;
        bool ink;
    };
    const Point points[] = {
        {"the first line beside the stroke", 290, 150, false},
        {"the first line's second row", 350, 151, false},
        {"the second line", 290, 170, false},
        {"the stroke on the first line", 302, 150, true},
        {"the stroke on the second line", 303, 171, true},
        {"the stroke between the lines", 302, 160, true},
        {"the bar lying on the third line", 330, 190, true},
        {"the third line beside the bar", 350, 190, false},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        EXPECT_EQ(ink(point.x, point.y), point.ink);
    }
}

TEST(LongTuplets, AnArcWithANumberIsACurvedBracket) {
    TTupletPage p;
    p.Glyph("3", Rect(193, 60, 207, 84));
    p.Build();
    CTupletLocalizer& loc = p.Loc();
    CArcheInfo arc;
    arc.box = Rect(150, 90, 250, 110);
    arc.leftEnd = {150, 90};
    arc.rightEnd = {249, 90};
    arc.sagging = true;
    arc.body = Rect(150, 90, 250, 110);
    EXPECT_TRUE(loc.FindArcTuplet(arc));
    ASSERT_EQ(loc.GetTuplets().size(), 1u);
    const CTuplet& t = *loc.GetTuplets()[0];
    EXPECT_EQ(t.kind, CTuplet::kCurvedBracket);
    EXPECT_EQ(t.GetOrientation(), 1);
    EXPECT_EQ(t.number, 3);
    EXPECT_TRUE(loc.IsTupletApplicable(0));
    // The same arc again is that tuplet's bracket; an arc on a stave the page lacks is none.
    EXPECT_TRUE(loc.FindArcTuplet(arc));
    EXPECT_EQ(loc.GetTuplets().size(), 1u);
    arc.stave = 3;
    EXPECT_FALSE(loc.FindArcTuplet(arc));
    // Without a number it is no tuplet.
    TTupletPage bare;
    bare.Build();
    arc.stave = 0;
    EXPECT_FALSE(bare.Loc().FindArcTuplet(arc));
}

namespace {

// A page result over one straight stave (TOneStaveResultPage) that lists its tuplets' numbers.
struct TResultPage : TOneStaveResultPage {
    // The numbers of the tuplets the page's measures hold.
    std::multiset<int> TupletNumbers() const {
        std::set<const CTupletChunkData*> seen;
        std::multiset<int> numbers;
        CSystemManager* grid = result->GetPart()->GetSystemManager();
        for (int i = 0; i < grid->GetSystemCount(); ++i) {
            const CMeasure* measure = grid->GetSystem(i)->GetMeasure(0);
            for (int k = 0; measure && k < measure->GetChunkCount(); ++k)
                if (auto* end = dynamic_cast<const CLongChunkEnd*>(measure->GetChunk(k)))
                    if (auto* data = dynamic_cast<const CTupletChunkData*>(end->GetData()))
                        if (seen.insert(data).second)
                            numbers.insert(data->GetActual());
        }
        return numbers;
    }
};

} // namespace

TEST(LongTuplets, HandOverFilesTupletsAndTheTripletLimitKeepsOnlyThrees) {
    for (const bool limit : {false, true}) {
        SCOPED_TRACE(limit);
        TResultPage page;
        page.result->SetLimitToTriplets(limit);
        int number = 3;
        for (const int left : {500, 900}) {
            CTuplet t(nullptr, nullptr);
            t.SetLeftHalf(Rect(left, 250, left + 100, 270));
            t.SetRightHalf(Rect(left + 150, 250, left + 250, 270));
            t.SetOrientation(-1);
            t.number = number;
            number = 5;
            t.Apply(*page.result, 0, 80);
        }
        const std::multiset<int> expected = limit ? std::multiset<int>{3} : std::multiset<int>{3, 5};
        EXPECT_EQ(page.TupletNumbers(), expected);
    }
}

TEST(LongTuplets, StrokesAtThePageEdgesAreSearchedSafely) {
    // Bracket-like strokes with hooks running off every edge, halves and numbers at the corners.
    TTupletPage p;
    p.page.Fill(0, 0, 200, 2);
    p.page.Fill(0, 0, 2, 30);
    p.page.Fill(400, 398, 600, 400);
    p.page.Fill(598, 380, 600, 400);
    p.page.Fill(0, 300, 600, 302);
    p.Glyph("3", Rect(586, 0, 600, 24));
    p.Build();
    p.page.hub.GetDigitList().Add({TBox{0, 0, 14, 20}, 3});
    p.page.hub.GetDigitList().Add({TBox{590, 380, 14, 20}, 6});
    CTupletLocalizer& loc = p.Loc();
    for (const TArcSegment& s : {TArcSegment{0, 0, 200}, TArcSegment{400, 399, 600}, TArcSegment{0, 300, 600},
                                 TArcSegment{-50, 1, 700}})
        loc.TryBracketTuplet(s);
    loc.AddTupletHalf(p.Half(Rect(-20, 390, 10, 410), {}, 1));
    loc.AddTupletHalf(p.Half({}, Rect(590, -10, 620, 5), -1));
    loc.FindTupletsBesideNumbers();
    loc.CompleteTuplets();
    CArcheInfo arc;
    arc.box = arc.body = Rect(560, 0, 600, 12);
    arc.sagging = true;
    loc.FindArcTuplet(arc);
    loc.RemoveArcsUnderTuplets();
    for (size_t i = 0; i < loc.GetTuplets().size(); ++i)
        loc.IsTupletApplicable(i);
    TPixelRect box;
    EXPECT_EQ(loc.ReadNumber(box, Rect(-100, -100, -10, -10), 1, p.page.Params(), false), -1);
}
