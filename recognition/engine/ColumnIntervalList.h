#pragma once

#include <array>
#include <cstdint>

// The runs of columns of a box whose counts reach a level, left to right, at most 99: word 0 holds 2n (the
// words the pairs use), word 1 is 0, and words 2k and 2k + 1 (k = 1 .. n) the start column and length of
// interval k. The barline tests read an interval's neighbours through its word index 2k.
struct TColumnIntervalList {
    static constexpr int kWords = 200;
    static constexpr int kMaxIntervals = kWords / 2 - 1;

    std::array<int16_t, kWords> words{};

    int PairWords() const { return words[0]; }
    int Count() const { return words[0] / 2; }
    // The first word index past the last interval.
    int End() const { return 2 + words[0]; }
    int Start(int k) const { return k >= 2 && k + 1 < kWords ? words[size_t(k)] : 0; }
    int Length(int k) const { return k >= 2 && k + 1 < kWords ? words[size_t(k + 1)] : 0; }
    bool Exists(int k) const { return k >= 2 && k < End() && k + 1 < kWords; }
};
