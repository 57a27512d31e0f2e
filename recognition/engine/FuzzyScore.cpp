/*
 * Rates a set of measured features by giving each a trapezoid membership and averaging these by
 * weight into the last record.
 */
#include "recognition/engine/FuzzyScore.h"

namespace {

// Below this a weight sum or a ramp width counts as zero.
constexpr double kNegligible = 0.00001;

double Membership(const TFuzzyCriterion& c) {
    const double v = c.value;
    if (v < c.low || v > c.high)
        return 0;
    if (c.plateauLow <= v && v <= c.plateauHigh)
        return 1;
    if (v < c.plateauLow) {
        // On the rising ramp, low 0, plateauLow 10 and value 4 give 0.4. A ramp too narrow to
        // divide by gives 0.5.
        const double width = c.plateauLow - c.low;
        return width < kNegligible ? 0.5 : (v - c.low) / width;
    }
    const double width = c.high - c.plateauHigh;
    return width < kNegligible ? 0.5 : (c.high - v) / width;
}

} // namespace

double WeightedTrapezoidScore(TFuzzyCriterion* records, int n) {
    if (n <= 0 || records == nullptr)
        return 0;
    TFuzzyCriterion& result = records[n - 1];
    double weightSum = 0;
    for (int i = 0; i < n - 1; ++i)
        weightSum += records[i].weight;
    // The result record is zeroed here too, so no earlier score stays in it.
    if (n <= 1 || weightSum <= kNegligible) {
        result.value = 0;
        result.membership = 0;
        return 0;
    }
    double score = 0;
    for (int i = 0; i < n - 1; ++i) {
        records[i].membership = Membership(records[i]);
        score += records[i].weight * records[i].membership;
    }
    // Weights 2 and 1 with memberships 1 and 0.4 give 2.4 / 3 = 0.8.
    score /= weightSum;
    result.value = score;
    result.membership = score;
    return score;
}
