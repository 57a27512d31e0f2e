#pragma once

#include <cstdint>

// The page maker's random numbers: xoshiro256** seeded through SplitMix64, with the conversions to
// floating point written out here. The standard library's distributions are not used because their output
// differs between library versions; this generator gives the same numbers on every machine, so a page made
// from a seed has the same bytes everywhere.
class CPageRandom {
public:
    explicit CPageRandom(uint64_t seed);

    // The next 64 random bits.
    uint64_t Next();
    // Uniform in [0, 1), from the top 53 bits.
    double Uniform();
    // Uniform in [low, high).
    double Uniform(double low, double high);
    // Uniform whole number in [0, count); 0 when count is 0.
    uint64_t Below(uint64_t count);
    // -1 or +1 with equal chances.
    double Sign();
    // Standard normal, by the Box-Muller transform (two values per transform; the second is kept).
    double Gaussian();

private:
    uint64_t m_state[4];
    double m_spareGaussian = 0.0;
    bool m_hasSpare = false;
};

// Logarithm, exponential, sine and cosine written out in plain arithmetic. The C library picks among
// versions of its own by processor (with and without fused multiply-add), which may differ in the last bit;
// these give the same bits everywhere. Accurate to about 1e-14, far more than noise and geometry need.
// Natural logarithm of x > 0.
double PortableLog(double x);
// e to the power x (0 below -700, clamped above 700).
double PortableExp(double x);
// Sine and cosine of an angle given in turns (1 turn = 360 degrees).
void PortableSinCos(double turns, double& sine, double& cosine);

// One step of SplitMix64 over state: the mixer that seeds the generator and derives one seed from another.
uint64_t SplitMix64(uint64_t& state);

// A seed of its own for one stream of a page (stream 0, 1, ...): the page's stages draw from separate
// streams, so a change to one stage's draws leaves the others' numbers as they were.
uint64_t StreamSeed(uint64_t pageSeed, uint64_t stream);
