#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The alterations in force on one staff at one moment, by diatonic step: the key signature's sharps or flats
// and the accidentals written earlier in the measure. A diatonic index is 7 × octave + step (step 0 = C,
// middle C = 35); the table keeps one entry per step of eleven octaves, entry (octave mod 11) × 7 + step.
// Values: 0 natural or nothing, −1 flat, −2 double flat, +1 sharp, +2 double sharp. Every column keeps two
// tables, so an entry is one byte: a long score holds tens of thousands of columns.
constexpr int kAccidentalTableSize = 77;
using AccidentalTable = std::array<int8_t, kAccidentalTableSize>;

// Table entry of an octave and a step; both are taken modulo 11 and 7 (negative values wrap upwards).
int AccidentalTableIndex(int octave, int step);

// The alteration in force for a diatonic index. An index below 0 lies under every table and reads 0.
int GetAccidentalInForce(const AccidentalTable& table, int diatonicIndex);
// Enters an alteration (−2 … +2) for a diatonic index (octave index / 7, step index mod 7). An index below 0
// is skipped, so a very low note never writes outside the table.
void SetAccidentalInForce(AccidentalTable& table, int diatonicIndex, int alteration);

// The alteration that a written accidental byte enters into the table: 0x08 natural 0, 0x20 flat −1, 0x30
// double flat −2, 0x80 sharp +1, 0xC0 double sharp +2; any other byte enters nothing. The parentheses bit
// 0x04 is not looked at here: callers decide whether a parenthesised accidental counts.
std::optional<int> AlterationOfAccidental(uint8_t accidental);

// MIDI pitch of a diatonic index with an alteration: the step's semitone within its octave
// (C D E F G A B = 0 2 4 5 7 9 11), 12 per octave, plus the alteration. Index 35 with alteration 0 is 60.
// Indices below 0 have no pitch and give 0.
int PitchOfDiatonicIndex(int diatonicIndex, int alteration);
