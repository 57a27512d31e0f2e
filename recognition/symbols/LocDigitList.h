#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"

// The digits read on a page, in the order they were read: fingering candidates and tuplet numbers. No digit
// reader fills it yet: its test for a candidate accepts nothing, so the list stays empty and the stages that
// read it file and remove nothing.
class CLocDigitList {
public:
    struct TDigit {
        TBox box;
        int32_t value = 0; // 0 .. 9
    };

    const std::vector<TDigit>& GetDigits() const { return m_digits; }
    int GetCount() const { return int(m_digits.size()); }
    void Clear() { m_digits.clear(); }
    // Files a number read by itself, after the others.
    void Add(const TDigit& digit) { m_digits.push_back(digit); }

private:
    std::vector<TDigit> m_digits;
};
