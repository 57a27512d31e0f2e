#pragma once

#include <cstdint>
#include <string>

#include "tools/pagemaker/PageRandom.h"

// The texts of the synthetic training lines: random words over the characters the classes train, digit
// strings of one to four digits, short musical words of our own making and punctuation beside words. The
// same seed gives the same lines on every machine (the page maker's portable random numbers).
class CTrainingTextGenerator {
public:
    explicit CTrainingTextGenerator(uint64_t seed) : m_random(seed) {}

    // The next line: two to six tokens separated by single spaces; every character but the space trains a
    // class.
    std::u32string NextLine();

    // One token of each kind, for tests and for the generator's own use.
    std::u32string RandomWord();
    std::u32string DigitString();
    std::u32string MusicalWord();
    std::u32string PunctuatedWord();

private:
    char32_t Pick(std::u32string_view characters);

    CPageRandom m_random;
};

// Seed of one rendered line from the run's seed and the line's coordinates (source, face, size, line), so
// adding a face or a size leaves the other lines as they were.
uint64_t LineSeed(uint64_t runSeed, uint64_t source, uint64_t face, uint64_t size, uint64_t line);
