#pragma once

#include <cstdint>

class CMidiGeneratedList;
class CMidiGeneratedRun;
class CMidiMeasure;
class CMidiNote;
class CNoteChunk;
class CStemChunk;

// The steps every ornament rule shares (trill, mordent, turn, tremolo, two-note tremolo, glissando): finding
// the score head and its neighbour pitches, shortening the written note, handing its tie on to the last
// generated note. Times are absolute ticks.
namespace midi_ornament {

// The score head a MIDI note plays, or null (notes of a file or an edit, fret numbers).
CNoteChunk* HeadOf(const CMidiNote* note);
// The MIDI note of a chord's last head (the highest), or null.
CMidiNote* LastHeadNote(const CStemChunk* chord);

// The key of the staff position `steps` away from the head's (+1 above, -1 below) with an accidental code:
// 0 as the key signature and the accidentals before give it, 0x20 flat, 0x30 double flat, 0x80 sharp, 0xC0
// double sharp, any other value natural. -1 without a head.
int32_t NeighbourKey(const CMidiNote* note, int32_t steps, uint8_t accidental);

// The ticks per quarter of the note's sequence (120 when it has none).
int32_t TicksPerQuarter(const CMidiNote* note);

// Gives the note a new sounding length through its track (split at bar lines when it reaches past its
// measure); the notated duration stays what the score gives. Lengths below 1 are not applied.
void SetSoundingLength(CMidiNote* note, int32_t length);

// Takes the note's tied-to note off it (the note then ends its own chain); the former tied note or null.
CMidiNote* TakeTiedNote(CMidiNote* note);
// Where the first note's sounding time plus duration meets the second's sounding start.
bool EndsWhereStarts(const CMidiNote* first, const CMidiNote* second);
// Hands the tied note on to the last note of an ornament: as its tie when tie is set, else as the next note
// of its ornament chain. Nothing without either note.
void HandOver(CMidiNote* last, CMidiNote* tied, bool tie);

// A generated note (CMidiGeneratedList::GenerateNote) whose notated time and duration are its sounding ones,
// piece by piece: a generated note writes nothing, and a reused note must not keep the values of its former
// use. Null when the track cannot place it.
CMidiNote* Generate(CMidiGeneratedList& generated, CMidiGeneratedRun& run, const CMidiNote& source,
                    int32_t tick, int32_t length, CMidiNote* previous);

// Destroys the generated notes whose chain begins outside the measure. The groups that generate from one
// source measure only (glissando, two-note tremolo) call it before a pass, so that notes they placed past the
// bar line are made again rather than kept twice.
void RemoveGeneratedOutside(CMidiGeneratedList& generated, const CMidiMeasure* measure);

// nearest(x) of the ornament rules: the truncation of x + 0.5, kept within 32 bits.
int32_t Nearest(double x);

} // namespace midi_ornament
