/*
 * Turns a wanted setting into a number that an option's constraint permits. NearestScanValue does
 * the fitting, and MapLevelOntoOption places a level within the option's span, then passes the
 * result through it. Neither keeps state or changes the option.
 */
#include "image/scanning/ScanOptionRules.h"

#include <algorithm>
#include <cmath>

#include "image/scanning/ScanHost.h"

double NearestScanValue(double value, const SScanOption& option) {
    switch (option.constraint) {
    case EScanConstraint::Range: {
        // std::clamp needs its bounds in order, so a range given backwards is swapped first.
        const double low = std::min(option.minimum, option.maximum);
        const double high = std::max(option.minimum, option.maximum);
        double v = std::clamp(value, low, high);
        if (option.quant > 0.0) {
            v = low + std::floor((v - low) / option.quant + 0.5) * option.quant;
            // Rounding can pass the top: in 50..600 with quant 100, 600 rounds to 650 and falls
            // back to 550.
            if (v > high)
                v -= option.quant;
        }
        return v;
    }
    case EScanConstraint::NumberList: {
        if (option.numbers.empty())
            return value;
        double best = option.numbers.front();
        for (double candidate : option.numbers) {
            // Strictly nearer only: the first of two equally near values stays.
            if (std::fabs(candidate - value) < std::fabs(best - value))
                best = candidate;
        }
        return best;
    }
    case EScanConstraint::None:
    case EScanConstraint::StringList:
        break;
    }
    return value;
}

double MapLevelOntoOption(int32_t level, const SScanOption& option) {
    double low = 0.0, high = 0.0;
    if (option.constraint == EScanConstraint::Range) {
        low = option.minimum;
        high = option.maximum;
    } else if (option.constraint == EScanConstraint::NumberList && !option.numbers.empty()) {
        const auto [lowest, highest] = std::minmax_element(option.numbers.begin(), option.numbers.end());
        low = *lowest;
        high = *highest;
    } else {
        return level;
    }
    // Level 500 gives share 0.75, so 0..255 yields 191.25, which quant 1 brings to 191.
    const double share = (std::clamp(level, -1000, 1000) + 1000) / 2000.0;
    return NearestScanValue(low + share * (high - low), option);
}
