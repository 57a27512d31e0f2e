#include "tools/pagemaker/PageRandom.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

uint64_t RotateLeft(uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

// ln 2 split into a part with trailing zero bits (so n * kLn2High is exact for |n| < 2^11) and the rest.
constexpr double kLn2High = 0.693147180369123816490;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kLn2 = 0.69314718055994530942;

// Sine and cosine of r in [0, pi / 4] by their Taylor series to the 15th and 16th powers (terms past
// them are below 1e-16), with the coefficients written as constants: multiplications only.
void SinCosSmall(double r, double& sine, double& cosine) {
    constexpr double kSine[] = {-1.0 / 6,        1.0 / 120,        -1.0 / 5040,         1.0 / 362880,
                                -1.0 / 39916800, 1.0 / 6227020800, -1.0 / 1307674368000};
    constexpr double kCosine[] = {-1.0 / 2,       1.0 / 24,        -1.0 / 720,         1.0 / 40320,
                                  -1.0 / 3628800, 1.0 / 479001600, -1.0 / 87178291200, 1.0 / 20922789888000};
    const double r2 = r * r;
    double s = kSine[6];
    for (int k = 5; k >= 0; --k)
        s = kSine[k] + r2 * s;
    double c = kCosine[7];
    for (int k = 6; k >= 0; --k)
        c = kCosine[k] + r2 * c;
    sine = r + r * r2 * s;
    cosine = 1.0 + r2 * c;
}

// Natural logarithm of m in [1, 2) by 2 atanh((m - 1) / (m + 1)) after halving m above sqrt 2: the
// slow and plain form, used once to fill the table of the fast one.
double LogBySeries(double m) {
    double shift = 0;
    if (m > std::numbers::sqrt2) {
        m *= 0.5;
        shift = kLn2;
    }
    constexpr double kOdd[] = {1.0,      1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9, 1.0 / 11,
                               1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21};
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double series = kOdd[10];
    for (int k = 9; k >= 0; --k)
        series = kOdd[k] + s2 * series;
    return shift + 2.0 * s * series;
}

} // namespace

double PortableLog(double x) {
    if (!(x > 0.0))
        return -std::numeric_limits<double>::infinity();
    if (!std::isfinite(x))
        return x;
    // x = m * 2^e with m in [1, 2), taken from the bits (subnormal x scaled up first).
    int exponent = 0;
    if (x < std::numeric_limits<double>::min()) {
        x *= 0x1.0p54;
        exponent = -54;
    }
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    exponent += int((bits >> 52) & 0x7ff) - 1023;
    const double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    // m lies within 1/128 of a centre c = 1 + (i + 0.5) / 64, whose logarithm the table holds:
    // log m = log c + 2 atanh(s) with s = (m - c) / (m + c), |s| < 0.004, four terms of the series.
    static const std::array<double, 64> logOfCentre = [] {
        std::array<double, 64> table{};
        for (int i = 0; i < 64; ++i)
            table[size_t(i)] = LogBySeries(1.0 + (i + 0.5) / 64.0);
        return table;
    }();
    const int i = int((bits >> 46) & 63);
    const double c = 1.0 + (i + 0.5) / 64.0;
    const double s = (m - c) / (m + c);
    const double s2 = s * s;
    const double series = 1.0 + s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7)));
    return exponent * kLn2High + (exponent * kLn2Low + (logOfCentre[size_t(i)] + 2.0 * s * series));
}

double PortableExp(double x) {
    if (x < -700.0)
        return 0.0;
    x = std::min(x, 700.0);
    // x = n ln 2 + r with |r| <= ln 2 / 2; e^x = 2^n e^r (ldexp is exact).
    const double n = std::floor(x / kLn2 + 0.5);
    const double r = (x - n * kLn2High) - n * kLn2Low;
    double series = 1.0;
    for (int k = 14; k >= 1; --k)
        series = 1.0 + r / k * series;
    return std::ldexp(series, int(n));
}

void PortableSinCos(double turns, double& sine, double& cosine) {
    // Down to [0, 1) turn, then to an eighth of a turn and its octant.
    double t = turns - std::floor(turns);
    const int octant = std::min(7, int(t * 8.0));
    t -= octant / 8.0;
    const bool mirrored = (octant & 1) != 0; // the second eighth of a quarter counts back from its end
    const double r = (mirrored ? 0.125 - t : t) * (2.0 * std::numbers::pi);
    double s = 0;
    double c = 0;
    SinCosSmall(r, s, c);
    // Within the quarter: angle r from the quarter's start, or (quarter - r) when mirrored.
    double qs = mirrored ? c : s;
    double qc = mirrored ? s : c;
    switch (octant / 2) {
    case 0:
        sine = qs;
        cosine = qc;
        break;
    case 1:
        sine = qc;
        cosine = -qs;
        break;
    case 2:
        sine = -qs;
        cosine = -qc;
        break;
    default:
        sine = -qc;
        cosine = qs;
        break;
    }
}

uint64_t SplitMix64(uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t StreamSeed(uint64_t pageSeed, uint64_t stream) {
    uint64_t state = pageSeed ^ (stream * 0xd1342543de82ef95ULL);
    SplitMix64(state);
    return SplitMix64(state);
}

CPageRandom::CPageRandom(uint64_t seed) {
    uint64_t state = seed;
    for (uint64_t& word : m_state)
        word = SplitMix64(state);
}

uint64_t CPageRandom::Next() {
    const uint64_t result = RotateLeft(m_state[1] * 5, 7) * 9;
    const uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = RotateLeft(m_state[3], 45);
    return result;
}

double CPageRandom::Uniform() {
    return double(Next() >> 11) * 0x1.0p-53;
}

double CPageRandom::Uniform(double low, double high) {
    return low + (high - low) * Uniform();
}

uint64_t CPageRandom::Below(uint64_t count) {
    if (count == 0)
        return 0;
    // Lemire's multiply-shift with rejection: every value equally likely.
    const uint64_t limit = (0 - count) % count;
    for (;;) {
        const unsigned __int128 product = (unsigned __int128)Next() * count;
        if (uint64_t(product) >= limit)
            return uint64_t(product >> 64);
    }
}

double CPageRandom::Sign() {
    return (Next() >> 63) != 0 ? 1.0 : -1.0;
}

double CPageRandom::Gaussian() {
    if (m_hasSpare) {
        m_hasSpare = false;
        return m_spareGaussian;
    }
    // 1 - Uniform() lies in (0, 1], so the logarithm is finite.
    const double radius = std::sqrt(-2.0 * PortableLog(1.0 - Uniform()));
    double sine = 0;
    double cosine = 0;
    PortableSinCos(Uniform(), sine, cosine);
    m_spareGaussian = radius * sine;
    m_hasSpare = true;
    return radius * cosine;
}
