// The ends of a stem: the beam traced at a stem's tip, breaks below the tip, the choice between two lines of
// one end, the beam levels a group beam attaches and their rows, the stacked-level searches' guards, and the
// beam groups' renumbering after a stem split.
#include <gtest/gtest.h>

#include "recognition/engine/Box.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocMgrBeam.h"
#include "recognition/notes/LocStem.h"
#include "tests/recognition/notes/BeamPage.h"

namespace {

// A stem of columns 200 and 201 from row top down to row bottom (exclusive), bound to the page's hub.
CLocStem MakeStem(TBeamPage& page, int top, int bottom) {
    CLocStem stem;
    stem.Init(&page.hub, true);
    stem.stemBox = Rect(200, top, 202, bottom);
    return stem;
}

} // namespace

TEST(StemEnds, RefineTracesTheBeamAtTheTopEnd) {
    TBeamPage page(500, 400);
    Ink(page.page, 200, 100, 202, 260);
    page.DrawBeam(202, 400, 100, 0.1, 12);
    page.Finish();
    CLocStem stem = MakeStem(page, 100, 260);
    EXPECT_EQ(stem.RefineStemEnds(page.params, true), 1);
    const TLocBeamTrace& top = stem.endTraces[0];
    ASSERT_EQ(top.present, 1);
    EXPECT_NEAR(top.slope, 0.1, 0.02);
    EXPECT_LE(top.x0, top.x1); // normalised
    EXPECT_GT(top.thickness, 0);
    EXPECT_EQ(stem.endTraces[1].present, 0);
    EXPECT_EQ(stem.stemBox.top, 100);
}

TEST(StemEnds, RefineTracesTheBeamAtTheBottomEndAndLiftsItsBand) {
    TBeamPage page(500, 400);
    Ink(page.page, 200, 100, 202, 260);
    page.DrawBeam(40, 202, 248, 0, 12); // leaves the stem to the left, its lower edge on the stem's tip
    page.Finish();
    CLocStem stem = MakeStem(page, 100, 260);
    EXPECT_EQ(stem.RefineStemEnds(page.params, false), 1);
    const TLocBeamTrace& bottom = stem.endTraces[1];
    ASSERT_EQ(bottom.present, 1);
    EXPECT_LT(bottom.x0, bottom.x1);
    EXPECT_EQ(bottom.thickness, 12);
    EXPECT_EQ(bottom.y1, 259 - 12); // the traced lower edge lifted by the thickness
}

TEST(StemEnds, AStemWithoutBeamsGetsNoTraceAndKeepsItsEnds) {
    TBeamPage page(400, 400);
    Ink(page.page, 200, 100, 202, 260);
    page.Finish();
    CLocStem stem = MakeStem(page, 100, 260);
    EXPECT_EQ(stem.RefineStemEnds(page.params, true), 0);
    EXPECT_EQ(stem.stemBox, Rect(200, 100, 202, 260));
}

TEST(StemEnds, FindStemBreakNeedsInkBeforeTheStreak) {
    TBeamPage page(400, 400);
    Ink(page.page, 200, 100, 202, 102); // rows 100, 101
    Ink(page.page, 200, 105, 202, 260); // rows 102 .. 104 white
    page.Finish();
    CLocStem stem = MakeStem(page, 100, 260);
    int first = 0, last = 0;
    ASSERT_TRUE(stem.FindStemBreak(1, 100, 260, 200, 202, first, last));
    EXPECT_EQ(first, 102);
    EXPECT_EQ(last, 104);
    // Walking up from the bottom the break is met in walking order.
    ASSERT_TRUE(stem.FindStemBreak(1, 259, 99, 200, 202, first, last));
    EXPECT_EQ(first, 104);
    EXPECT_EQ(last, 102);
    // From row 101 on no ink comes before the streak: no break.
    EXPECT_FALSE(stem.FindStemBreak(1, 101, 260, 200, 202, first, last));
    EXPECT_EQ(first, -1);
    EXPECT_FALSE(stem.FindStemBreak(1, 100, 101, 200, 202, first, last));
}

TEST(StemEnds, FindStemBreakInModeZeroAlsoCountsRowsThatMissTheCentre) {
    TBeamPage page(400, 400);
    Ink(page.page, 200, 100, 204, 111);
    Ink(page.page, 200, 111, 201, 114); // rows 111 .. 113 hold only the stem's left column
    Ink(page.page, 200, 114, 204, 200);
    page.Finish();
    CLocStem stem = MakeStem(page, 100, 200);
    int first = 0, last = 0;
    EXPECT_FALSE(stem.FindStemBreak(1, 100, 200, 200, 204, first, last));
    ASSERT_TRUE(stem.FindStemBreak(0, 100, 200, 200, 204, first, last));
    EXPECT_EQ(first, 111);
    EXPECT_EQ(last, 113);
}

TEST(StemEnds, ABreakEndingThreeRowsBelowTheTipDoesNotShortenTheStem) {
    // The top two rows, then a break, then a beam leaving the stem to the right whose trace from the tip
    // fails (it lies more than half a spacing below the stray ink right of the tip). A break ending 3 rows
    // below the tip is kept; one ending 5 rows below becomes the stem's top.
    for (const auto& [breakRows, movedTop] : {std::pair{2, 100}, std::pair{4, 105}}) {
        TBeamPage page(500, 400);
        Ink(page.page, 200, 100, 202, 102);
        Ink(page.page, 202, 100, 209, 102); // a short stroke at the tip
        const int below = 102 + breakRows;
        Ink(page.page, 200, below, 202, 300);
        page.DrawBeam(202, 400, below + 9, 0, 12);
        page.Finish();
        CLocStem stem = MakeStem(page, 100, 300);
        stem.RefineStemEnds(page.params, false);
        EXPECT_EQ(stem.stemBox.top, movedTop) << breakRows;
    }
}

TEST(StemEnds, ChooseTraceTakesTheOtherLineOnlyWhenClearlyBetter) {
    TBeamPage page(500, 300);
    page.DrawBeam(150, 400, 100, 0, 10); // the band beyond "mine" (rows 100..109) at the top end
    page.Finish();
    CLocStem stem = MakeStem(page, 110, 250);
    TLocBeamTrace mine, other;
    mine.Init(&page.hub);
    other.Init(&page.hub);

    mine.Set(202, 200, 300, 200, 10); // white above it
    other.Set(202, 200, 300 + 19, 200, 10);
    EXPECT_EQ(stem.ChooseTrace(mine, other, 0, page.params).x1, 300); // longer by 19 < spacing 20
    other.x1 = 320;
    EXPECT_EQ(stem.ChooseTrace(mine, other, 0, page.params).x1, 320); // longer by the spacing
    mine.Set(202, 110, 300, 110, 10); // the band one thickness above it is black
    other.Set(202, 130, 290, 130, 10);
    EXPECT_EQ(stem.ChooseTrace(mine, other, 0, page.params).y0, 130);
    EXPECT_EQ(stem.ChooseTrace(mine, other, 1, page.params).y0, 110); // below it is white
    other.Set(201, 130, 301, 130, 10);                                // both ends within the stem width: mine
    EXPECT_EQ(stem.ChooseTrace(mine, other, 0, page.params).y0, 110);
    TLocBeamTrace none;
    EXPECT_EQ(stem.ChooseTrace(none, other, 0, page.params).y0, 130);
    EXPECT_EQ(stem.ChooseTrace(mine, none, 0, page.params).y0, 110);
}

TEST(StemEnds, AttachBeamSetsTheFirstLevelAndMovesTheTip) {
    TBeamPage page(500, 400);
    page.Finish();
    CLocStem stem = MakeStem(page, 100, 260);
    ASSERT_TRUE(stem.AttachBeam(90, 100, 400, 10, 0.05, 0));
    const TLocEndBeams& top = stem.endBeams[0];
    EXPECT_EQ(top.firstY, 90);
    EXPECT_EQ(top.step, 10);
    EXPECT_EQ(top.leftY, 100);
    EXPECT_EQ(top.leftCount, 1);
    EXPECT_EQ(top.rightCount, 1);
    EXPECT_EQ(stem.stemBox.top, 90);

    // An end that already holds a level refuses and keeps everything.
    CLocStem held = MakeStem(page, 100, 260);
    held.endBeams[1].rightCount = 1;
    held.endBeams[1].firstY = 250;
    const CLocStem before = held;
    EXPECT_FALSE(held.AttachBeam(255, 100, 400, 10, 0.05, 1));
    EXPECT_EQ(held.endBeams[1].firstY, 250);
    EXPECT_EQ(held.endBeams[1].step, 0);
    EXPECT_EQ(held.stemBox, before.stemBox);

    // A beam ending at the stem on both sides: refused, but the rows of the end are set.
    CLocStem short_ = MakeStem(page, 100, 260);
    EXPECT_FALSE(short_.AttachBeam(255, 195, 210, 10, 0, 1));
    EXPECT_EQ(short_.endBeams[1].firstY, (260 + 265) / 2); // the tip lies within (2b + 2) / 3 of 265
    EXPECT_EQ(short_.endBeams[1].step, -10);
    EXPECT_EQ(short_.endBeams[1].leftY, short_.endBeams[1].firstY - 10);
    EXPECT_EQ(short_.endBeams[1].leftCount + short_.endBeams[1].rightCount, 0);
    EXPECT_EQ(short_.stemBox.bottom, 260);
}

TEST(StemEnds, BeamSpansAreAscendingAtBothEnds) {
    TBeamPage page(500, 400);
    page.Finish();
    CLocStem stem = MakeStem(page, 100, 260);
    TLocEndBeams& bottom = stem.endBeams[1];
    bottom.firstY = 260;
    bottom.step = -10;
    bottom.leftCount = 2;
    bottom.leftY = 240;
    bottom.rightY = 250; // as AttachBeam leaves it
    int x = 0, y0 = 0, y1 = 0;
    ASSERT_TRUE(stem.GetBeamLevelSpan(1, 0, x, y0, y1, 1));
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y0, 240);
    EXPECT_EQ(y1, 250);
    EXPECT_FALSE(stem.GetBeamLevelSpan(1, 0, x, y0, y1, 2));
    EXPECT_FALSE(stem.GetBeamLevelSpan(1, 1, x, y0, y1, 0)); // no right level
    ASSERT_TRUE(stem.GetBeamSpan(1, 0, x, y0, y1));
    EXPECT_EQ(y0, 240);
    EXPECT_EQ(y1, 260);
    EXPECT_FALSE(stem.GetBeamSpan(1, 1, x, y0, y1));

    EXPECT_EQ(stem.GetEndBeamBox(1, 2), (TBox{200, 240, 2, 20}));
    EXPECT_TRUE(stem.GetEndBeamBox(0, 2).IsEmpty());
    stem.ClearEndBeams(1);
    EXPECT_EQ(bottom.leftCount, 0);
    EXPECT_TRUE(stem.GetEndBeamBox(1, 2).IsEmpty());
}

TEST(StemEnds, LevelSearchesKeepEndsTheyDoNotApplyTo) {
    TBeamPage page(500, 400);
    Ink(page.page, 200, 100, 202, 260);
    page.DrawBeam(100, 400, 100, 0, 40); // a thick band beside the top end
    page.Finish();
    CLocStem stem = MakeStem(page, 100, 260);
    TLocEndBeams& top = stem.endBeams[0];
    top.firstY = 100;
    top.step = 10;
    top.leftCount = 2;
    top.leftY = 120;
    const TLocEndBeams before = top;
    stem.SearchMoreBeams(0, page.params); // two left levels: nothing to extend
    EXPECT_EQ(top.leftCount, before.leftCount);
    EXPECT_EQ(top.firstY, before.firstY);
    EXPECT_EQ(top.leftY, before.leftY);

    stem.SearchBeamLevels(1, page.params); // no level at the bottom end: nothing
    EXPECT_EQ(stem.endBeams[1].leftCount, 0);
    EXPECT_EQ(stem.endBeams[1].rightCount, 0);
}

TEST(StemEnds, ShiftStemsRenumbersAfterASplit) {
    CLocMgrBeam beams(nullptr);
    CLocBeamPage group;
    group.Reset();
    group.AddStem(2, 4, 1);
    group.AddStem(2, 4, 0);
    group.AddStem(2, 5, 0);
    group.AddStem(2, 3, 1);
    group.AddStem(1, 7, 1);
    beams.AddGroup(group);
    beams.ShiftStems(2, 4, true);
    const CLocBeamPage& shifted = beams.GetGroup(0);
    EXPECT_EQ(shifted.stems[0].stem, 5); // stem 4, bottom end
    EXPECT_EQ(shifted.stems[1].stem, 4); // stem 4, top end
    EXPECT_EQ(shifted.stems[2].stem, 6); // above 4
    EXPECT_EQ(shifted.stems[3].stem, 3); // below 4
    EXPECT_EQ(shifted.stems[4].stem, 7); // another stave
    beams.ShiftStems(2, 4, false);
    EXPECT_EQ(beams.GetGroup(0).stems[1].stem, 5);
}

TEST(StemEnds, NoisePagesAndStemsAtThePageEdgesGiveAnswersWithoutFaults) {
    TBeamPage page(160, 120);
    uint32_t seed = 12345;
    for (uint8_t& pixel : page.page.ink) {
        seed = seed * 1103515245u + 12345u;
        pixel = (seed >> 16) % 100 < 35 ? 1 : 0;
    }
    page.Finish();
    const TShortRect boxes[] = {Rect(0, 0, 2, 120),      Rect(158, 0, 160, 120), Rect(80, -5, 82, 30),
                                Rect(80, 100, 82, 130),  Rect(-3, 10, 1, 60),    Rect(50, 50, 50, 90),
                                Rect(159, 119, 161, 121)};
    TStave flat = page.stave;
    flat.spacing = 0; // a stave of spacing 0 is skipped
    CLocStaveParams zero;
    zero.Init(&flat, &page.bitmap, 18, 18, 7);
    for (const TShortRect& box : boxes) {
        for (CLocStaveParams* params : {&page.params, &zero}) {
            CLocStem stem;
            stem.Init(&page.hub, true);
            stem.stemBox = box;
            stem.RefineStemEnds(*params, true);
            for (int end = 0; end < 2; ++end) {
                stem.endBeams[size_t(end)] = TLocEndBeams{1, 1, box.top, box.top + 4, box.top + 4, 4, 0.3};
                stem.SearchMoreBeams(end, *params);
                stem.SearchBeamLevels(end, *params);
                stem.ReestimateBeamCount(*params, end);
                const TBox beamBox = stem.GetEndBeamBox(end, 2);
                EXPECT_TRUE(beamBox.IsEmpty() ||
                            (beamBox.y >= box.top && beamBox.y + beamBox.height <= box.bottom));
                EXPECT_LE(stem.endBeams[size_t(end)].leftCount, 5);
            }
            int first = 0, last = 0;
            stem.FindStemBreak(0, box.top - 10, box.bottom + 10, box.left, box.right, first, last);
            CLocStem other = stem;
            other.endBeams.fill(TLocEndBeams{});
            other.AttachBeam(-100, -50, 400, 6, 0.1, 0);
            other.AttachBeam(500, -50, 400, 6, 0.1, 1);
            EXPECT_GE(other.stemBox.top, 0);
            EXPECT_LE(other.stemBox.bottom, 120);
        }
    }
    TLocBeamTrace trace;
    trace.Init(&page.hub);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{159, 119}, std::pair{-5, 50}, std::pair{200, 50}})
        for (const int target : {-1000, 1000}) {
            trace.TraceFrom(x, y, target, target, page.params);
            trace.TraceFrom(x, y, target, -target, zero);
        }
    int from = 10, to = 110, out = 0;
    ProbeStackedBeam(page.rle, from, to, out, 150, -20, 2.0);
}

TEST(StemEnds, ReachesBoxNeedsBlackBetweenTheLineAndTheBox) {
    TBeamPage page(400, 300);
    page.DrawBeam(100, 300, 100, 0, 10);
    Ink(page.page, 150, 110, 175, 150); // ink from the beam down to a head below it
    page.Finish();
    TLocBeamTrace beam;
    beam.Init(&page.hub);
    beam.Set(100, 100, 300, 100, 10);
    EXPECT_TRUE(beam.ReachesBox(TBox{150, 140, 20, 10}, page.params));
    EXPECT_FALSE(beam.ReachesBox(TBox{200, 140, 20, 10}, page.params)); // white between
    EXPECT_FALSE(beam.ReachesBox(TBox{150, 150, 20, 10}, page.params)); // more than 2 spacings away
    EXPECT_FALSE(beam.ReachesBox(TBox{320, 100, 20, 10}, page.params)); // beside the line
}

TEST(StemEnds, LevelSearchesFindTheStackedBeams) {
    // Two beams of 10 rows leaving the stem's top end to the right, rows 100..109 and 115..124.
    TBeamPage page(500, 400);
    Ink(page.page, 200, 100, 202, 300);
    page.DrawBeam(202, 400, 100, 0, 10);
    page.DrawBeam(202, 400, 115, 0, 10);
    page.Finish();

    // The group beam attached at the outer beam: the inner one is found below it.
    CLocStem outer = MakeStem(page, 100, 300);
    ASSERT_TRUE(outer.AttachBeam(100, 202, 400, 10, 0, 0));
    outer.SearchMoreBeams(0, page.params);
    EXPECT_EQ(outer.endBeams[0].rightCount, 2);
    EXPECT_NEAR(outer.endBeams[0].rightY, 125, 2);
    EXPECT_EQ(outer.endBeams[0].leftCount, 0);

    // The group beam attached at the inner beam: the outer one is found toward the tip.
    CLocStem inner = MakeStem(page, 100, 300);
    ASSERT_TRUE(inner.AttachBeam(115, 202, 400, 10, 0, 0));
    inner.SearchBeamLevels(0, page.params);
    EXPECT_EQ(inner.endBeams[0].rightCount, 2);
    EXPECT_NEAR(inner.endBeams[0].firstY, 100, 2);
}
