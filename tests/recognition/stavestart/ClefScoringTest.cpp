#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/RleImage.h"
#include "recognition/stavestart/ClefScoring.h"

namespace {

double MembershipOf(const TFuzzyCriterion& criterion, double value) {
    TFuzzyCriterion records[2] = {criterion, TFuzzyCriterion{}};
    records[0].value = value;
    return WeightedTrapezoidScore(records, 2);
}

// A white page of the given size with a five-line stave (lines every `spacing` rows from `top`, all across)
// and vertical bars drawn as (column, first row, last row).
struct TStavePage {
    TStavePage(int width, int height, int top, int spacing, const std::vector<std::array<int, 3>>& bars)
        : rle(&bitmap, &sixth, &unit) {
        SetPageBitmapSize(bitmap, width, height);
        data.assign(bitmap.dataSize, 0xFF);
        auto ink = [&](int x, int y) {
            uint8_t* row = data.data() + size_t(height - 1 - y) * bitmap.bytesPerRow;
            row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        };
        for (int line = 0; line < 5; ++line)
            for (int x = 0; x < width; ++x)
                ink(x, top + line * spacing);
        for (const auto& bar : bars)
            for (int y = bar[1]; y <= bar[2]; ++y)
                ink(bar[0], y);
        built = rle.Rebuild(bitmap, data.data());
    }

    TPageBitmap bitmap;
    int sixth = 50;
    int unit = 3;
    std::vector<uint8_t> data;
    CRleImage rle;
    bool built = false;
};

} // namespace

TEST(ClefScoring, TrapezoidCornersOfEveryTable) {
    TFuzzyCriterion treble[kTrebleFeatures + 1], bass[kBassFeatures + 1], cClef[kCClefFeatures + 1];
    std::vector<TFuzzyCriterion> all;
    for (int mode : {kClefStartMode, kClefChangeMode})
        all.insert(all.end(), treble, treble + SetTrebleClefCriteria(treble, mode) - 1);
    all.insert(all.end(), bass, bass + SetBassClefCriteria(bass) - 1);
    all.insert(all.end(), cClef, cClef + SetCClefCriteria(cClef) - 1);
    ASSERT_EQ(all.size(), size_t(2 * kTrebleFeatures + kBassFeatures + kCClefFeatures));
    for (const TFuzzyCriterion& c : all) {
        SCOPED_TRACE(testing::Message()
                     << c.low << " " << c.plateauLow << " " << c.plateauHigh << " " << c.high);
        EXPECT_GT(c.weight, 0);
        EXPECT_DOUBLE_EQ(MembershipOf(c, c.plateauLow), 1.0);
        EXPECT_DOUBLE_EQ(MembershipOf(c, c.plateauHigh), 1.0);
        if (c.plateauLow - c.low > 0.00001) {
            EXPECT_DOUBLE_EQ(MembershipOf(c, c.low), 0.0);
        }
        if (c.high - c.plateauHigh > 0.00001) {
            EXPECT_DOUBLE_EQ(MembershipOf(c, c.high), 0.0);
        }
        EXPECT_DOUBLE_EQ(MembershipOf(c, c.low - 1), 0.0);
        EXPECT_DOUBLE_EQ(MembershipOf(c, c.high + 1), 0.0);
    }
}

TEST(ClefScoring, TrebleTopAboveTheStaveDependsOnMode) {
    // A symbol top 0.3 of the stave height above the top line.
    TFuzzyCriterion records[kTrebleFeatures + 1];
    SetTrebleClefCriteria(records, kClefStartMode);
    EXPECT_DOUBLE_EQ(MembershipOf(records[0], -0.3), 1.0);
    SetTrebleClefCriteria(records, kClefChangeMode);
    EXPECT_NEAR(MembershipOf(records[0], -0.3), 0.8, 1e-12);
}

TEST(ClefScoring, ScoresOfFeatureValues) {
    // Values in the middle of every plateau score 1; a feature with a zero divisor keeps its weight with
    // membership 0.
    const std::array<double, kTrebleFeatures> treble = {-0.3, 1.2, 2.5, 0, 0.2, 0.6, 0.2, 0.5, 2};
    EXPECT_DOUBLE_EQ(ScoreTrebleFeatures(treble, kClefStartMode), 1.0);
    std::array<double, kBassFeatures> bass = {0.1, 0.7, 1.5, 3, 0.5, 0.2, 2, 0.7, 2, 0.5, 1};
    EXPECT_DOUBLE_EQ(ScoreBassFeatures(bass), 1.0);
    TFuzzyCriterion records[kBassFeatures + 1];
    SetBassClefCriteria(records);
    bass[8] = FeatureRatio(5, 0, records[8]);
    EXPECT_DOUBLE_EQ(bass[8], -1.0);
    EXPECT_NEAR(ScoreBassFeatures(bass), (13 - 1.5) / 13, 1e-12);
    std::array<double, kCClefFeatures> cClef = {0, 1, 1.75, 0.95, 0.6, 0.5, 0.5, 0.5, 0.5, 0.5};
    EXPECT_DOUBLE_EQ(ScoreCClefFeatures(cClef), 1.0);
    cClef.fill(-10);
    EXPECT_DOUBLE_EQ(ScoreCClefFeatures(cClef), 0.0);
}

TEST(ClefScoring, SizeGates) {
    // Stave height 40: a C clef needs 0.575 of it (23 rows).
    EXPECT_FALSE(PassesCClefGate(22, 40));
    EXPECT_TRUE(PassesCClefGate(23, 40));
    EXPECT_FALSE(PassesCClefGate(30, 0));
    EXPECT_TRUE(PassesBassClefGates(24, 20, 40, 5));
    EXPECT_FALSE(PassesBassClefGates(24, 20, 40, 4));
    EXPECT_TRUE(PassesTrebleClefGates(10, 10, 40));
    EXPECT_FALSE(PassesTrebleClefGates(9, 20, 40));
    EXPECT_FALSE(PassesTrebleClefGates(50, 9, 40));
    EXPECT_FALSE(PassesTrebleClefGates(50, 81, 40));
}

TEST(ClefScoring, StartClefDecision) {
    struct TCase {
        double treble, bass, cClef;
        EStartClefChoice expected;
    };
    const TCase cases[] = {
        {0.70, 0.70, -1, EStartClefChoice::Treble},           {0.63, 0.70, -1, EStartClefChoice::Bass},
        {0.64, 0.66, 0.55, EStartClefChoice::PercussionTest}, {-1, -1, -1, EStartClefChoice::PercussionTest},
        {0.64, 0.66, 0.56, EStartClefChoice::CClef},          {0.65, 0.60, 0.70, EStartClefChoice::CClef},
        {0.80, 0.90, 0.60, EStartClefChoice::Bass},           {0.70, 0.67, 0.70, EStartClefChoice::Treble},
        {0.60, 0.67, 0.67, EStartClefChoice::Bass},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.treble << " " << c.bass << " " << c.cClef);
        EXPECT_EQ(ChooseStartClef(c.treble, c.bass, c.cClef), c.expected);
    }
}

TEST(ClefScoring, CClefLineFromItsGaps) {
    // Stave height 40 (spacing 10); a symbol centred on the middle line has equal gaps.
    EXPECT_EQ(CClefCodeFromGaps(-2, -2, 40), kClefAlto);
    EXPECT_EQ(CClefCodeFromGaps(-12, 8, 40), kClefTenor);
    EXPECT_EQ(CClefCodeFromGaps(8, -12, 40), kClefMezzoSoprano);
    EXPECT_EQ(CClefCodeFromGaps(3, -2, 40), kClefAlto);
}

TEST(ClefScoring, PercussionMarkNeedsTwoBarsFromLineOneToLineThree) {
    // Stave from row 5, spacing 11 (a = 11): lines at 5, 16, 27, 38, 49. A bar runs from the first line
    // (row 16) to just above the third (row 36).
    struct TCase {
        const char* name;
        std::vector<std::array<int, 3>> bars;
        double expected;
    };
    const TCase cases[] = {
        {"two bars", {{20, 16, 36}, {26, 16, 36}}, 1.0},
        {"one bar", {{20, 16, 36}}, 0.0},
        {"bars too far apart", {{20, 16, 36}, {32, 16, 36}}, 0.0},
        {"bars too close", {{20, 16, 36}, {24, 16, 36}}, 0.0},
        {"no bars", {}, 0.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStavePage page(60, 60, 5, 11, c.bars);
        ASSERT_TRUE(page.built);
        TShortRect region;
        region.Set(0, 5, 60, 49);
        std::vector<int16_t> projection(64);
        int min = 0, max = 0, mean = 0;
        page.rle.GetColumnProjection(region, min, max, mean, projection);
        TShortRect mark;
        EXPECT_DOUBLE_EQ(FindPercussionMark(page.rle, region, projection, mark), c.expected);
        if (c.expected > 0) {
            TShortRect expected;
            expected.Set(20, 16, 26, 38);
            EXPECT_EQ(mark, expected);
        }
    }
    // A region with no height finds nothing.
    TStavePage page(60, 60, 5, 11, {});
    TShortRect flat;
    flat.Set(0, 5, 60, 8);
    TShortRect mark;
    EXPECT_DOUBLE_EQ(FindPercussionMark(page.rle, flat, std::vector<int16_t>(64, 20), mark), 0.0);
}

TEST(ClefScoring, ClefChangeThresholdAndOverlaps) {
    TShortRect a, b, c, filed;
    a.Set(100, 10, 120, 60);
    b.Set(110, 10, 130, 60); // overlaps a
    c.Set(200, 10, 220, 60);

    CClefChangeKeeper low;
    EXPECT_FALSE(low.Offer(a, 0.86, filed));
    EXPECT_FALSE(low.Finish(filed));

    CClefChangeKeeper accepted;
    EXPECT_FALSE(accepted.Offer(a, 0.87, filed));
    ASSERT_TRUE(accepted.Finish(filed));
    EXPECT_EQ(filed, a);

    // Of two overlapping candidates only the better is filed, whichever comes first.
    for (bool betterFirst : {true, false}) {
        CClefChangeKeeper keeper;
        EXPECT_FALSE(keeper.Offer(betterFirst ? b : a, betterFirst ? 0.95 : 0.90, filed));
        EXPECT_FALSE(keeper.Offer(betterFirst ? a : b, betterFirst ? 0.90 : 0.95, filed));
        ASSERT_TRUE(keeper.Finish(filed));
        EXPECT_EQ(filed, b);
        EXPECT_FALSE(keeper.Finish(filed));
    }

    // A candidate apart from the best sends the best out and takes its place.
    CClefChangeKeeper apart;
    apart.Offer(a, 0.9, filed);
    ASSERT_TRUE(apart.Offer(c, 0.88, filed));
    EXPECT_EQ(filed, a);
    ASSERT_TRUE(apart.Finish(filed));
    EXPECT_EQ(filed, c);
}

TEST(ClefScoring, ProjectionRunsAndTheirPeaks) {
    // Threshold 12: 5b/6 = 10, dips to 11 or 12 are bridged while the counter stays within 3.
    const std::vector<int16_t> p = {0, 20, 30, 30, 12, 25, 0, 0, 15, 11, 11, 11, 11, 18, 0, 40};
    int position = 2, end = 0, peakIndex = 0;
    EXPECT_EQ(FindProjectionRun(p, 12, position, end, peakIndex), 30);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(peakIndex, 3); // the last of the equal peaks
    position = 4;
    EXPECT_EQ(FindProjectionRun(p, 12, position, end, peakIndex), -1);
    position = 99;
    EXPECT_EQ(FindProjectionRun(p, 12, position, end, peakIndex), -1);

    // Forwards over the whole profile: the dip of four columns ends the third run before 18.
    std::vector<std::array<int, 3>> runs;
    int start = -1;
    end = -1;
    for (int peak; (peak = FindNextCandidateRun(p, 12, start, end, peakIndex, false)) >= 0;)
        runs.push_back({start, end, peak});
    const std::vector<std::array<int, 3>> expected = {{1, 5, 30}, {8, 8, 15}, {13, 13, 18}, {15, 15, 40}};
    EXPECT_EQ(runs, expected);

    // Backwards from the last run.
    start = 15;
    end = 15;
    EXPECT_EQ(FindNextCandidateRun(p, 12, start, end, peakIndex, true), 18);
    EXPECT_EQ(start, 13);
    EXPECT_EQ(FindNextCandidateRun(std::span<const int16_t>(), 12, start, end, peakIndex, false), -1);
}
