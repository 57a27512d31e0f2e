// Beam-line traces on drawn beams: the slope and beam count of generated beams, the shortest trace, the
// thickness of a band broken by a small gap, the edge fit of a short trace, the joins of two sides and of
// two stems' lines, and the line operations the beam groups use.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocSegment.h"
#include "recognition/notes/LocBeamTrace.h"
#include "tests/recognition/notes/BeamPage.h"

namespace {

struct TGeneratedBeam {
    int degrees;
    int levels;
};

class GeneratedBeams : public ::testing::TestWithParam<TGeneratedBeam> {};

} // namespace

// Beams at 0, 10 and 30 degrees one to three levels thick (each level 12 rows, the stave's mean 10), traced
// rightwards and downward from their upper left corner.
TEST_P(GeneratedBeams, TraceGivesTheSlopeAndTheBeamCount) {
    const TGeneratedBeam beam = GetParam();
    const double slope = std::tan(beam.degrees * std::numbers::pi / 180.0);
    TBeamPage page(520, 420);
    page.DrawBeam(100, 400, 60, slope, 12 * beam.levels);
    page.Finish();

    TLocBeamTrace trace;
    trace.Init(&page.hub);
    ASSERT_TRUE(trace.TraceFrom(100, 60, 400, 120, page.params));
    EXPECT_EQ(trace.present, 1);
    EXPECT_NEAR(trace.slope, slope, 0.02);
    EXPECT_EQ(trace.beamCount, beam.levels);
    EXPECT_EQ(trace.thickness, 12);
    EXPECT_GT(trace.x1, 380);
}

INSTANTIATE_TEST_SUITE_P(BeamTrace, GeneratedBeams,
                         ::testing::Values(TGeneratedBeam{0, 1}, TGeneratedBeam{0, 2}, TGeneratedBeam{0, 3},
                                           TGeneratedBeam{10, 1}, TGeneratedBeam{10, 2},
                                           TGeneratedBeam{10, 3}, TGeneratedBeam{30, 1},
                                           TGeneratedBeam{30, 2}, TGeneratedBeam{30, 3}));

TEST(BeamTrace, AnUpwardTraceKeepsItsBandAboveTheEdgeUntilNormalised) {
    TBeamPage page(400, 300);
    page.DrawBeam(100, 300, 100, 0.1, 12);
    page.Finish();
    TLocBeamTrace trace;
    trace.Init(&page.hub);
    ASSERT_TRUE(trace.TraceFrom(100, 130, 300, 60, page.params));
    EXPECT_EQ(trace.thickness, -12);
    EXPECT_EQ(trace.y0, 130);
    trace.Normalize();
    EXPECT_EQ(trace.thickness, 12);
    EXPECT_EQ(trace.y0, 118);
}

TEST(BeamTrace, ATraceShorterThanAThirdOfTheStaveHeightIsNoTrace) {
    // The stave is 80 rows high: 26 columns are needed.
    for (const auto& [length, found] : {std::pair{25, false}, std::pair{40, true}}) {
        TBeamPage page(300, 200);
        page.DrawBeam(100, 100 + length, 60, 0, 12);
        page.Finish();
        TLocBeamTrace trace;
        trace.Init(&page.hub);
        EXPECT_EQ(trace.TraceFrom(100, 60, 250, 100, page.params), found) << length;
        EXPECT_EQ(trace.present, found ? 1 : 0);
    }
}

TEST(BeamTrace, AShortRunAboveASmallGapMeasuresWithTheRunBelowIt) {
    // Rows 100..102 black, 103..104 white, 105..109 black, traced upward from below. With a line band of
    // 20 the short-run limit (3q + 1) / 2 is 6 and the band measures 10; with a line band of 5 it is 2,
    // the 3-pixel run alone is thinner than any beam and nothing is traced.
    for (const auto& [lineBand, found] : {std::pair{20, true}, std::pair{5, false}}) {
        TBeamPage page(300, 200, 20, 10, lineBand);
        Ink(page.page, 100, 100, 200, 103);
        Ink(page.page, 100, 105, 200, 110);
        page.Finish();
        TLocBeamTrace trace;
        trace.Init(&page.hub);
        EXPECT_EQ(trace.TraceFrom(100, 120, 200, 60, page.params), found) << lineBand;
        if (found) {
            EXPECT_EQ(trace.thickness, -10);
            EXPECT_EQ(trace.beamCount, 1);
        }
    }
}

TEST(BeamTrace, ColumnsCountOneTwoAndThreeBeamsOfTheMeanThickness) {
    // Mean beam thickness 10: bands of 10, 25 and 40 rows.
    for (const auto& [thick, count] : {std::pair{10, 1}, std::pair{25, 2}, std::pair{40, 3}}) {
        TBeamPage page(400, 300);
        page.DrawBeam(100, 300, 60, 0, thick);
        page.Finish();
        TLocBeamTrace trace;
        trace.Init(&page.hub);
        ASSERT_TRUE(trace.TraceFrom(100, 60, 300, 100, page.params)) << thick;
        EXPECT_EQ(trace.beamCount, count) << thick;
    }
}

TEST(BeamTrace, TheEdgeFitLeavesTheSlopeOfASixteenColumnTrace) {
    // Spacing 8: the stave is 32 rows high and a trace of 16 columns is long enough, but too short to fit.
    TBeamPage page(300, 200, 8, 4);
    page.DrawBeam(100, 116, 60, 0.25, 4);
    page.Finish();
    TLocBeamTrace trace;
    trace.Init(&page.hub);
    ASSERT_TRUE(trace.TraceFrom(100, 60, 200, 100, page.params));
    EXPECT_EQ(trace.slope, 0.0);
    EXPECT_EQ(trace.x1, 115);
    // The end is the mean of the start row and the traced end row 64, rounded up.
    EXPECT_EQ(trace.y1, (60 + 64 + 1) / 2);
}

TEST(BeamTrace, JoinSidesJoinsAgreeingSlopesOnly) {
    TLocBeamTrace left, right, joined;
    left.Set(100, 50, 40, 56, 10); // traced leftwards
    right.Set(104, 50, 164, 44, 10);
    right.slope = -0.1;
    left.slope = -0.1;
    ASSERT_TRUE(joined.JoinSides(left, right));
    EXPECT_EQ(joined.x0, 40);
    EXPECT_EQ(joined.y0, 56);
    EXPECT_EQ(joined.x1, 164);
    EXPECT_EQ(joined.y1, 44);
    EXPECT_DOUBLE_EQ(joined.slope, -0.1);

    right.slope = 0.8; // 0.9 apart
    EXPECT_FALSE(joined.JoinSides(left, right));
    EXPECT_EQ(joined.present, 0);
    right.slope = 0.79; // less than 0.9 apart
    EXPECT_TRUE(joined.JoinSides(left, right));

    TLocBeamTrace none;
    EXPECT_TRUE(joined.JoinSides(left, none)); // one side: a copy of it
    EXPECT_EQ(joined.x1, 40);
}

TEST(BeamTrace, LineOperations) {
    TLocBeamTrace trace;
    trace.Set(10, 20, 110, 70, 5);
    EXPECT_DOUBLE_EQ(trace.slope, 0.5);
    EXPECT_EQ(trace.GetY(30), 30);
    trace.SetEnds(30, 90);
    EXPECT_EQ(trace.x0, 30);
    EXPECT_EQ(trace.y0, 30);
    EXPECT_EQ(trace.x1, 90);
    EXPECT_EQ(trace.y1, 60);

    TLocBeamTrace a, b;
    a.Set(0, 0, 100, 20, 5);  // slope 0.2, length 100
    b.Set(0, 0, 300, 180, 5); // slope 0.6, length 300
    EXPECT_EQ(a.MergeLine(b), 300);
    EXPECT_NEAR(a.slope, 0.5, 1e-12);

    EXPECT_EQ(TLocBeamTrace::DistanceToLine(50, 40, 0, 10, 0.5), 5);
    EXPECT_TRUE(TLocBeamTrace::SlopesAgree(0.1, 0.99));
    EXPECT_FALSE(TLocBeamTrace::SlopesAgree(0.1, 1.0));
}

TEST(BeamTrace, AdjustBeamCountFollowsTheMeanThickness) {
    TBeamPage page(100, 100);
    page.Finish(); // mean beam thickness 10
    TLocBeamTrace trace;
    trace.Set(0, 0, 50, 0, 7);
    trace.beamCount = 3; // a band of 21: two beams
    EXPECT_TRUE(trace.AdjustBeamCount(page.params));
    EXPECT_EQ(trace.beamCount, 2);
    EXPECT_EQ(trace.thickness, 11);
    trace.thickness = 10; // a band of 20: two beams stay
    EXPECT_FALSE(trace.AdjustBeamCount(page.params));
}

TEST(BeamTrace, TryJoinNeedsABlackGapBetweenLinesApart) {
    for (const bool gapBlack : {true, false}) {
        TBeamPage page(400, 200);
        page.DrawBeam(100, 181, 80, 0, 10);
        page.DrawBeam(220, 301, 80, 0, 10);
        if (gapBlack)
            page.DrawBeam(181, 220, 80, 0, 10);
        page.Finish();
        TLocBeamTrace group, stem;
        group.Init(&page.hub);
        group.Set(100, 80, 180, 80, 10);
        stem.Set(220, 80, 300, 80, 10);
        EXPECT_EQ(group.TryJoin(stem, 50, page.params), gapBlack);
        EXPECT_EQ(group.x1, gapBlack ? 300 : 180);
    }
    // Too far apart, or a band twice as thick, is no join.
    TBeamPage page(400, 200);
    page.Finish();
    TLocBeamTrace group, other;
    group.Init(&page.hub);
    group.Set(100, 80, 180, 80, 10);
    other.Set(240, 80, 300, 80, 10);
    EXPECT_FALSE(group.TryJoin(other, 50, page.params));
    other.Set(120, 80, 300, 80, 21);
    EXPECT_FALSE(group.TryJoin(other, 50, page.params));
}

TEST(BeamTrace, IsBoxBlackNeedsFiveEighths) {
    TBeamPage page(100, 100);
    Ink(page.page, 10, 10, 20, 15); // 50 black of a 10 x 8 box at rows 10..17
    page.Finish();
    TLocBeamTrace trace;
    trace.Init(&page.hub);
    EXPECT_TRUE(trace.IsBoxBlack(TBox{10, 10, 10, 8}));   // 50 >= (400 + 4) / 8 = 50
    EXPECT_FALSE(trace.IsBoxBlack(TBox{10, 10, 10, 9}));  // 50 < 56
    EXPECT_TRUE(trace.IsBoxBlack(TBox{50, 50, 2, 20}));   // narrower than 3: passes
    EXPECT_FALSE(trace.IsBoxBlack(TBox{95, 95, 20, 20})); // cut at the page edge, white
}

TEST(BeamTrace, RunsThroughBoxTestsTheBandInsideTheBox) {
    TBeamPage page(400, 200);
    page.DrawBeam(100, 200, 100, 0, 10);
    page.DrawBeam(260, 301, 100, 0, 10);
    page.Finish();
    TLocSegment beam;
    beam.Set(100, 100, 300, 100, 10);
    EXPECT_TRUE(beam.RunsThroughBox(TBox{150, 90, 20, 30}, page.rle));
    EXPECT_FALSE(beam.RunsThroughBox(TBox{210, 90, 20, 30}, page.rle));  // the hole in the beam
    EXPECT_FALSE(beam.RunsThroughBox(TBox{150, 150, 20, 20}, page.rle)); // below the band
    EXPECT_FALSE(beam.RunsThroughBox(TBox{190, 90, 30, 30}, page.rle));  // 10 of 30 columns black
    EXPECT_FALSE(beam.RunsThroughBox(TBox{390, 190, 40, 40}, page.rle)); // beyond the segment and page
    EXPECT_EQ(beam.YAt(200), 100);
    TLocSegment rising;
    rising.Set(0, 10, 4, 0, 1);
    EXPECT_EQ(rising.YAt(1), 7); // 10 - 2.5, the offset rounded away from zero
}
