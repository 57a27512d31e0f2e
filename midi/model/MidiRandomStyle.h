#pragma once

#include <cstdint>
#include <memory>
#include <random>

#include "midi/model/MidiStyle.h"

// The source of the randomiser's numbers: uniform integers 0..32767. A new generator is seeded from the
// clock, so that playback differs from run to run; tests give a fixed seed.
class CMidiRandomGenerator {
public:
    CMidiRandomGenerator();
    explicit CMidiRandomGenerator(uint32_t seed) : m_engine(seed) {}
    virtual ~CMidiRandomGenerator() = default;
    virtual int32_t Next();

private:
    std::minstd_rand m_engine;
};

// The randomiser: moves every note start and velocity by small random amounts, small changes more likely than
// large ones. A start moves by at most the time range (ticks); a start moved before the system's start is
// mirrored to the positive side, one moved to or past the system's end stays as written. The velocity moves
// by at most 1.27 times the velocity range, clamped to 0..127. Notes tied on follow their first note.
class CMidiRandomStyle : public CMidiStyle {
public:
    explicit CMidiRandomStyle(uint32_t timeRange, uint32_t velocityRange, int32_t id = -1);

    uint32_t GetTimeRange() const { return m_timeRange; }
    uint32_t GetVelocityRange() const { return m_velocityRange; }
    void SetRanges(uint32_t timeRange, uint32_t velocityRange);
    // Replaces the generator (null keeps the current one).
    void SetGenerator(std::unique_ptr<CMidiRandomGenerator> generator);

    void PreApply(CMidiMeasure* measure) override;

private:
    // A number in [-1, 1) from the generator, squared with its sign kept.
    double NextSquared();

    uint32_t m_timeRange;
    uint32_t m_velocityRange;
    std::unique_ptr<CMidiRandomGenerator> m_generator;
};
