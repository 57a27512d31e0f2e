/*
 * Maps a diatonic index to its entry in the 77-byte accidental table and to a pitch; reading and
 * writing share one index calculation, so a stored alteration is found again under the same index.
 */
#include "score/model/AccidentalTable.h"

namespace {

constexpr int kOctaveCount = kAccidentalTableSize / 7;
constexpr int kStepSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

// A C++ remainder takes the sign of the dividend: −1 % 7 is −1, and adding 7 makes it 6, so a
// negative octave or step still lands inside the table.
int PositiveModulo(int value, int divisor) {
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

} // namespace

int AccidentalTableIndex(int octave, int step) {
    return PositiveModulo(octave, kOctaveCount) * 7 + PositiveModulo(step, 7);
}

int GetAccidentalInForce(const AccidentalTable& table, int diatonicIndex) {
    if (diatonicIndex < 0)
        return 0;
    return table[size_t(AccidentalTableIndex(diatonicIndex / 7, diatonicIndex % 7))];
}

void SetAccidentalInForce(AccidentalTable& table, int diatonicIndex, int alteration) {
    if (diatonicIndex < 0)
        return;
    table[size_t(AccidentalTableIndex(diatonicIndex / 7, diatonicIndex % 7))] = int8_t(alteration);
}

std::optional<int> AlterationOfAccidental(uint8_t accidental) {
    switch (accidental) {
    case 0x08:
        return 0;
    case 0x20:
        return -1;
    case 0x30:
        return -2;
    case 0x80:
        return 1;
    case 0xC0:
        return 2;
    default:
        return std::nullopt;
    }
}

int PitchOfDiatonicIndex(int diatonicIndex, int alteration) {
    if (diatonicIndex < 0)
        return 0;
    return alteration + kStepSemitones[diatonicIndex % 7] + 12 * (diatonicIndex / 7);
}
