#pragma once

#include <cmath>
#include <cstdint>

// The rounding that every glyph coordinate and glyph feature goes through. The trained classifier tables were
// measured with it, so it must stay exactly as it is, bit for bit.
//
// It works on two decimals in two steps, truncating toward zero at each: for x >= 0 the result is floor(x),
// plus one when the first two decimals of x are 56 or more (0.55 gives 0, 0.56 gives 1, 2.99 gives 3); a
// negative x is truncated toward zero (-1.7 gives -1). Values beyond the int range are clamped and a NaN
// gives 0.
inline int RoundTwoStep(double x) {
    // The last decimal digit of trunc(v), signed like v: fmod(trunc(v), 10), in integers where that is exact.
    auto lastDigit = [](double v) {
        const double t = std::trunc(v);
        if (std::fabs(t) < 1e15)
            return double(int64_t(t) % 10);
        return std::fmod(t, 10.0);
    };
    double y = x * 100.0;
    if (lastDigit(y) > 5.0)
        y += 10.0;
    y /= 10.0;
    if (lastDigit(y) > 5.0)
        y += 10.0;
    const double result = std::trunc(y / 10.0);
    if (std::isnan(result))
        return 0;
    if (result >= double(INT32_MAX))
        return INT32_MAX;
    if (result <= double(INT32_MIN))
        return INT32_MIN;
    return int(result);
}
