#pragma once

#include <array>
#include <cstdint>

// Constant staff tables looked up by clef kind or staff shape.

// Staff-position words (0x8000 + staff step, step 0 = bottom line) of the seven accidentals of a key
// signature, in writing order, for a clef kind 1..11. The flats row is given when flats is set, else the
// sharps row. Kinds outside 1..11 are looked up as kind 1 (the treble clef).
using KeySignaturePositions = std::array<uint16_t, 7>;
const KeySignaturePositions& GetKeySignaturePositions(int clefKind, bool flats);

// Open-string MIDI pitch of a tablature string (0 = lowest line) for a staff without a tuning of its own:
// guitar tuning on a 6-line staff, an octave lower on any other line count, 0 for strings that no tuning has.
int GetDefaultStringPitch(int lineCount, int string);
