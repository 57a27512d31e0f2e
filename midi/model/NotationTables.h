#pragma once

#include <cstdint>

// Two process-wide tables for notation built from MIDI keys and meters: how a key is written in a key
// signature (step and accidental), and how many beat units of a meter form one beam group.

// Fills both tables; filling again writes the same values. The queries fill them on first use as well.
void InitNotationTables();

// The written note of a MIDI key (0..127) in a key signature (kind 0x20 flats, 0x80 sharps, anything else
// none; count 0..7, clamped): the octave, the step (0..6 = C..B) and the accidental flag of the note head
// (0x30 double flat, 0x20 flat, 0 none, 0x80 sharp, 0xC0 double sharp). The octave is the one of the written
// note, so a B sharp or a C flat still sounds the key. False, with nothing written, for a key outside 0..127.
bool SpellMidiKey(int32_t key, int32_t signatureKind, int32_t signatureCount, int32_t& octave, int32_t& step,
                  int32_t& accidental);

// How many 1/denominator notes form one beam group in the meter: the entry of the meter, else the
// denominator's default, else 2.
int32_t GetBeamGroupUnits(int32_t numerator, int32_t denominator);

// The beam-group table's two setters.
namespace BeamGroupTable {
// Creates the denominator's entry with that default (and no numerators), or replaces the default.
void SetDefaultUnits(int32_t denominator, int32_t units);
// Creates the denominator's entry, with units as its default, when it has none; then sets the numerator's.
void SetUnits(int32_t numerator, int32_t denominator, int32_t units);
} // namespace BeamGroupTable
