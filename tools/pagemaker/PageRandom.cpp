#include "tools/pagemaker/PageRandom.h"

#include <algorithm>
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

// Sine and cosine of r in [0, pi / 4] by their Taylor series.
void SinCosSmall(double r, double& sine, double& cosine) {
    const double r2 = r * r;
    sine =
        r * (1.0 -
             r2 / 6.0 *
                 (1.0 - r2 / 20.0 *
                            (1.0 - r2 / 42.0 * (1.0 - r2 / 72.0 * (1.0 - r2 / 110.0 * (1.0 - r2 / 156.0))))));
    cosine =
        1.0 -
        r2 / 2.0 *
            (1.0 -
             r2 / 12.0 *
                 (1.0 - r2 / 30.0 *
                            (1.0 - r2 / 56.0 * (1.0 - r2 / 90.0 * (1.0 - r2 / 132.0 * (1.0 - r2 / 182.0))))));
}

} // namespace

double PortableLog(double x) {
    if (!(x > 0.0))
        return -std::numeric_limits<double>::infinity();
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent); // exact: x = mantissa * 2^exponent, mantissa in [0.5, 1)
    if (mantissa < std::numbers::sqrt2 / 2.0) {
        mantissa *= 2.0;
        --exponent;
    }
    // log m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172.
    const double s = (mantissa - 1.0) / (mantissa + 1.0);
    const double s2 = s * s;
    double series = 1.0 / 21.0;
    for (int k = 19; k >= 1; k -= 2)
        series = 1.0 / k + s2 * series;
    return exponent * kLn2High + (exponent * kLn2Low + 2.0 * s * series);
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
