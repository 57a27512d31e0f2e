/*
 * Checks the portable log, exp and sine-cosine against the standard library, then the generator's
 * draws against their ranges and expected moments. The maths tests sweep fixed points, while the
 * draw test runs one seeded generator, so its result repeats.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "tools/pagemaker/PageRandom.h"

namespace {

TEST(PageRandom, PortableFunctionsMatchTheLibraryCloselyOverTheirRange) {
    // 1e-310 is below the smallest normal double, so it covers subnormal input. The tolerance is
    // absolute while the log is within 1 of zero and relative beyond.
    for (const double x : {1e-310, 1e-300, 1e-9, 0.01, 0.3, 0.70710678, 0.9999999, 1.0, 1.5, 7.25, 1e12}) {
        EXPECT_NEAR(PortableLog(x), std::log(x), 1e-13 * std::max(1.0, std::fabs(std::log(x)))) << x;
    }
    for (const double x : {-700.0, -40.0, -4.5, -0.5, -1e-6, 0.0, 0.25, 1.0, 3.3, 30.0}) {
        EXPECT_NEAR(PortableExp(x) / std::exp(x), 1.0, 1e-13) << x;
    }
    // Every octant of the turn, its edges, and angles past a whole turn or below zero.
    for (int k = -9; k <= 25; ++k) {
        // Multiples of three get no offset, so k = 6 gives exactly 0.375, an octant edge.
        const double turns = k / 16.0 + 0.013 * (k % 3);
        double sine = 0;
        double cosine = 0;
        PortableSinCos(turns, sine, cosine);
        EXPECT_NEAR(sine, std::sin(2 * std::numbers::pi * turns), 1e-13) << turns;
        EXPECT_NEAR(cosine, std::cos(2 * std::numbers::pi * turns), 1e-13) << turns;
    }
}

TEST(PageRandom, DrawsAreInRangeAndGaussiansHaveUnitSpread) {
    CPageRandom random(42);
    double sum = 0;
    double squares = 0;
    constexpr int kCount = 200000;
    for (int i = 0; i < kCount; ++i) {
        const double u = random.Uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        ASSERT_LT(random.Below(7), 7u);
        const double g = random.Gaussian();
        sum += g;
        squares += g * g;
    }
    // The mean's standard error is about 0.0022 for this count, so 0.01 leaves over four of them.
    EXPECT_NEAR(sum / kCount, 0.0, 0.01);
    EXPECT_NEAR(squares / kCount, 1.0, 0.02);
    // Streams of one page seed differ from each other and from another seed's.
    EXPECT_NE(StreamSeed(1, 0), StreamSeed(1, 1));
    EXPECT_NE(StreamSeed(1, 0), StreamSeed(2, 0));
    EXPECT_EQ(CPageRandom(StreamSeed(9, 3)).Next(), CPageRandom(StreamSeed(9, 3)).Next());
}

} // namespace
