/*
 * Answers two lookups from compile-time tables: where the accidentals of a key signature stand
 * under a clef, and which pitch an open tablature string has. Input out of range gets a fallback
 * value, not an error.
 */
#include "score/model/ClefTables.h"

namespace {

constexpr uint16_t Step(int step) {
    return uint16_t(0x8000 + step);
}

constexpr KeySignaturePositions Row(int a, int b, int c, int d, int e, int f, int g) {
    return {Step(a), Step(b), Step(c), Step(d), Step(e), Step(f), Step(g)};
}

struct KeySignatureRows {
    KeySignaturePositions sharps;
    KeySignaturePositions flats;
};

// Rows for clef kinds 1..11; the octave-transposing variants share their base clef's rows, and the
// percussion (10) and tablature (11) clefs have no key-signature places.
constexpr KeySignatureRows kTreble{Row(8, 5, 9, 6, 3, 7, 4), Row(4, 7, 3, 6, 2, 5, 1)};
// The last flat stands below the bottom line: Step(-1) is 0x7FFF, so a position word can be
// smaller than 0x8000.
constexpr KeySignatureRows kBass{Row(6, 3, 7, 4, 1, 5, 2), Row(2, 5, 1, 4, 0, 3, -1)};
constexpr KeySignatureRows kNone{Row(0, 0, 0, 0, 0, 0, 0), Row(0, 0, 0, 0, 0, 0, 0)};
constexpr KeySignatureRows kRows[11] = {
    kTreble,
    kBass,
    {Row(5, 2, 6, 3, 7, 4, 8), Row(8, 4, 7, 3, 6, 2, 5)},
    {Row(7, 4, 8, 5, 9, 6, 3), Row(3, 6, 2, 5, 1, 4, 0)},
    {Row(2, 6, 3, 7, 4, 8, 5), Row(5, 8, 4, 7, 3, 6, 2)},
    kTreble,
    kTreble,
    kBass,
    kBass,
    kNone,
    kNone,
};

constexpr int kGuitarTuning[6] = {52, 57, 62, 67, 71, 76};

} // namespace

const KeySignaturePositions& GetKeySignaturePositions(int clefKind, bool flats) {
    if (clefKind < 1 || clefKind > 11)
        clefKind = 1;
    // Kinds count from 1 and rows from 0: kind 4 reads kRows[3].
    const KeySignatureRows& rows = kRows[clefKind - 1];
    return flats ? rows.flats : rows.sharps;
}

int GetDefaultStringPitch(int lineCount, int string) {
    if (string < 0 || string >= 6)
        return 0;
    // String 0 gives 52 on six lines and 40 on five.
    return lineCount == 6 ? kGuitarTuning[string] : kGuitarTuning[string] - 12;
}
