/*
 * Checks the engine's fuzzy scoring, its conversions between symbol codes and musical values, and
 * the texts and inheritance of its exceptions. The scoring tests pass an array whose last record
 * is no criterion but receives the result, so the count passed includes it. The code tests pin the
 * edges of each range and the value returned for no match. The exception tests compare exact
 * texts, then catch derived types through their bases. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "recognition/engine/FuzzyScore.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/SymbolCodes.h"

TEST(FuzzyScore, TrapezoidMembershipAndWeightedMean) {
    // value 2 on the rising ramp 0 .. 4: membership 0.5
    TFuzzyCriterion records[2] = {{2, 0, 10, 4, 6, 2, 0}, {}};
    // The initialiser order is weight, low, high, plateau low, plateau high, value, membership.
    // Here (2 - 0) / (4 - 0) = 0.5, and with one criterion the weight of 2 cancels out of the
    // mean.
    EXPECT_DOUBLE_EQ(WeightedTrapezoidScore(records, 2), 0.5);
    EXPECT_DOUBLE_EQ(records[0].membership, 0.5);
    // The closing record takes the mean as both its value and its membership.
    EXPECT_DOUBLE_EQ(records[1].value, 0.5);
    EXPECT_DOUBLE_EQ(records[1].membership, 0.5);

    // The plateau test comes first: a value on low with plateau low = low scores 1.
    TFuzzyCriterion onLow[2] = {{1, 3, 10, 3, 6, 3, 0}, {}};
    // Low and plateau low are both 3, so the rising ramp would compute 0 / 0 if it were tried
    // before the plateau.
    EXPECT_DOUBLE_EQ(WeightedTrapezoidScore(onLow, 2), 1.0);

    // Weights 1 and 3: memberships 1 (plateau) and 0 (outside) give 0.25; a zero-width falling ramp gives
    // 0.5.
    TFuzzyCriterion mixed[4] = {
        {1, 0, 10, 2, 8, 5, 0}, {3, 0, 10, 2, 8, 11, 0}, {0, 0, 10, 2, 10, 10.5, 0}, {}};
    // (1 * 1 + 3 * 0) / (1 + 3) = 0.25; the third record has weight 0 and adds to neither sum.
    EXPECT_DOUBLE_EQ(WeightedTrapezoidScore(mixed, 4), 0.25);
    TFuzzyCriterion edge[2] = {{1, 0, 10, 2, 10, 10, 0}, {}};
    EXPECT_DOUBLE_EQ(WeightedTrapezoidScore(edge, 2), 1.0);
    TFuzzyCriterion steep[2] = {{1, 0, 10, 2, 9.999999, 10, 0}, {}};
    // The ramp formula would give 0 at the value 10, but a ramp only a millionth wide counts as
    // having no width and gives 0.5.
    EXPECT_DOUBLE_EQ(WeightedTrapezoidScore(steep, 2), 0.5);
}

TEST(FuzzyScore, NoWeightOrNoCriterionScoresZero) {
    // The weights sum to 0, so there is no mean to divide out; the 7s in the closing record show
    // that it is overwritten with 0.
    TFuzzyCriterion zero[3] = {{0, 0, 10, 4, 6, 5, 0}, {0, 0, 10, 4, 6, 5, 0}, {0, 0, 0, 0, 0, 7, 7}};
    EXPECT_DOUBLE_EQ(WeightedTrapezoidScore(zero, 3), 0.0);
    EXPECT_DOUBLE_EQ(zero[2].value, 0.0);
    EXPECT_DOUBLE_EQ(zero[2].membership, 0.0);
    // With a count of 1 the only record is the result record, so its weight is ignored and its 3s
    // are replaced by 0.
    TFuzzyCriterion only[1] = {{1, 0, 0, 0, 0, 3, 3}};
    EXPECT_DOUBLE_EQ(WeightedTrapezoidScore(only, 1), 0.0);
    EXPECT_DOUBLE_EQ(only[0].value, 0.0);
    EXPECT_DOUBLE_EQ(WeightedTrapezoidScore(nullptr, 0), 0.0);
}

TEST(SymbolCodes, TimeSignatureTableBothWays) {
    const struct {
        int code, numerator, denominator;
    } table[] = {{127, 2, 2}, {128, 2, 4}, {129, 3, 4}, {130, 4, 4}, {131, 3, 8},  {132, 6, 8},
                 {152, 1, 2}, {153, 5, 8}, {154, 7, 8}, {155, 9, 8}, {156, 12, 8}, {160, 5, 4},
                 {161, 6, 4}, {162, 7, 4}, {163, 2, 1}, {164, 4, 1}, {165, 3, 2},  {166, 4, 2}};
    for (const auto& row : table) {
        EXPECT_EQ(TimeSignatureCode(row.numerator, row.denominator), row.code);
        EXPECT_EQ(TimeSignatureFromCode(row.code), std::make_pair(row.numerator, row.denominator));
    }
    // These codes lie outside the table's runs 127-132, 152-156 and 160-166, mostly right beside
    // them.
    for (int code : {0, 126, 133, 151, 157, 159, 167, -1})
        EXPECT_EQ(TimeSignatureFromCode(code), std::make_pair(-1, -1)) << code;
    // A signature without a code gives 0, which itself decodes to (-1, -1), so a failed lookup
    // cannot be taken for a signature.
    EXPECT_EQ(TimeSignatureCode(5, 2), 0);
    EXPECT_EQ(TimeSignatureCode(3, 1), 0);
    EXPECT_EQ(TimeSignatureCode(4, 16), 0);
    EXPECT_EQ(TimeSignatureCode(4, 0), 0);
}

TEST(SymbolCodes, DigitAndTimeSignClasses) {
    // The number is the class minus 171, valid for 1 to 19; class 171 gives -1, not 0.
    EXPECT_EQ(NumberFromTimeSignClass(171), -1);
    EXPECT_EQ(NumberFromTimeSignClass(172), 1);
    EXPECT_EQ(NumberFromTimeSignClass(190), 19);
    EXPECT_EQ(NumberFromTimeSignClass(191), -1);
    EXPECT_FALSE(IsDigitClass(16));
    EXPECT_TRUE(IsDigitClass(17));
    EXPECT_TRUE(IsDigitClass(26));
    EXPECT_FALSE(IsDigitClass(27));
    EXPECT_FALSE(IsDigitClass(-20));
}

TEST(LocExc, TextsAndFamily) {
    EXPECT_EQ(CLocExc().GetText(), "CLocExc - unknown");
    EXPECT_EQ(CLocExc_BadNumStem(256).GetText(), "CLocExc_BadNumStem(256)");
    EXPECT_EQ(CLocExc_BadNumStem(-1).GetText(), "CLocExc_BadNumStem(-1)");
    EXPECT_EQ(CLocExc_BadStaveParamsTrBufNum(11).GetText(), "CLocExc_BadStaveParamsTrBufNum(11)");
    EXPECT_EQ(CLocExc_BadNum(3).GetText(), "CLocExc_BadNum(3)");
    EXPECT_EQ(CLocExc_BadNumStave(64).GetText(), "CLocExc_BadNumStave(64)");
    EXPECT_EQ(CLocExc_BadNumNote(7).GetText(), "CLocExc_BadNumNote(7)");
    EXPECT_EQ(CLocExc_BadRect(1, -2, 3, 4).GetText(), "CLocExc_BadRect(1,-2,3,4)");
    EXPECT_EQ(CLocExc_NoEmptyNoteTry().GetText(), "CLocExc_NoEmptyNoteTry");
    EXPECT_EQ(CLocExc_NotRecognizedBeam().GetText(), "CLocExc_NotRecognizedBeam");

    // Index errors are caught by a handler for the whole family, and keep their number.
    try {
        throw CLocExc_BadNumStem(300);
    } catch (const CLocExc_BadNum& e) {
        // The number must survive being caught as the base type, here 300.
        EXPECT_EQ(e.GetNumber(), 300);
    }
    // The flag proves that the handler ran; without it, a throw that never happened would pass
    // unnoticed.
    bool caught = false;
    try {
        throw CLocExc_BadStaveParamsCut();
    } catch (const CLocExc& e) {
        caught = true;
        // Even through a reference to the root type, the text names the derived class.
        EXPECT_EQ(e.GetText(), "CLocExc_BadStaveParamsCut");
    }
    EXPECT_TRUE(caught);
}
