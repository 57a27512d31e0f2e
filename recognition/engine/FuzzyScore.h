#pragma once

// One measured feature of a shape scorer. Its membership is 1 between plateauLow and plateauHigh, falls
// linearly to 0 towards low and towards high, and is 0 outside [low, high].
struct TFuzzyCriterion {
    double weight = 0;
    double low = 0;
    double high = 0;
    double plateauLow = 0;
    double plateauHigh = 0;
    double value = 0;
    double membership = 0;
};

// Scores records[0 .. n - 2] and stores the weighted mean of their memberships as both the value and the
// membership of records[n - 1], the result record; returns it. 0 when n <= 1 or the weights add up to
// nothing.
double WeightedTrapezoidScore(TFuzzyCriterion* records, int n);
