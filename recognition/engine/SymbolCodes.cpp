/*
 * Translates between recogniser class numbers and their musical meaning. One table serves both
 * directions for time signatures, and since no code or pair occurs twice in it, converting a
 * listed code to a pair and back gives the same code. Digit and number classes are plain ranges.
 */
#include "recognition/engine/SymbolCodes.h"

namespace {

struct TTimeSignatureCode {
    int code;
    int numerator;
    int denominator;
};

constexpr TTimeSignatureCode kTimeSignatureCodes[] = {
    {127, 2, 2}, {128, 2, 4}, {129, 3, 4}, {130, 4, 4}, {131, 3, 8},  {132, 6, 8},
    {152, 1, 2}, {153, 5, 8}, {154, 7, 8}, {155, 9, 8}, {156, 12, 8}, {160, 5, 4},
    {161, 6, 4}, {162, 7, 4}, {163, 2, 1}, {164, 4, 1}, {165, 3, 2},  {166, 4, 2},
};

constexpr int kFirstTimeSignClass = 172;
constexpr int kLastTimeSignClass = 190;
constexpr int kFirstDigitClass = 17;
constexpr int kLastDigitClass = 26;

} // namespace

std::pair<int, int> TimeSignatureFromCode(int code) {
    for (const TTimeSignatureCode& entry : kTimeSignatureCodes) {
        if (entry.code == code)
            return {entry.numerator, entry.denominator};
    }
    return {-1, -1};
}

int TimeSignatureCode(int numerator, int denominator) {
    // Every denominator in the table is listed here; a new entry with another one, such as 16,
    // would not be found until it is added to this switch.
    switch (denominator) {
    case 1:
    case 2:
    case 4:
    case 8:
        break;
    default:
        return 0;
    }
    for (const TTimeSignatureCode& entry : kTimeSignatureCodes) {
        if (entry.denominator == denominator && entry.numerator == numerator)
            return entry.code;
    }
    // An accepted denominator is not enough: 2/8 passes the switch but has no entry, so it gives
    // 0.
    return 0;
}

int NumberFromTimeSignClass(int timeSignClass) {
    if (timeSignClass < kFirstTimeSignClass || timeSignClass > kLastTimeSignClass)
        return -1;
    // Class 172 gives 1 and class 190 gives 19.
    return timeSignClass - (kFirstTimeSignClass - 1);
}

bool IsDigitClass(int characterClass) {
    return characterClass >= kFirstDigitClass && characterClass <= kLastDigitClass;
}
