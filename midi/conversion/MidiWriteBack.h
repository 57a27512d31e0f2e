#pragma once

// Writing MIDI edits of a score-linked sequence back into the score: every affected MIDI measure is notated
// again into its linked score measure. The old notation goes to a scratch copy first, so that the new notes
// take over the stem lengths, articulations, head shapes, beams and slice attachments of the notes they
// replace; ties to the neighbouring measures are restored, and the MIDI measures are rebuilt from the new
// notation. Every score change goes into one group of the caller's transaction, so one MIDI edit undoes as
// one step.

#include <vector>

#include "midi/conversion/MeasureNotation.h"

class CMeasure;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class COperationTransaction;

// Re-notates the affected measures (kept in the order CollectTouchedMeasures gives: system ascending, later
// tracks first within a system) into their linked score measures. Measures without a linked score measure
// are skipped; nothing for an empty list. The MIDI build switch is off while the score is rewritten and on
// again on every way out; the measures' events are then rebuilt from the new notation once.
void WriteMidiMeasuresToScore(const std::vector<CMidiMeasure*>& affected, COperationTransaction* transaction);
// Every measure of a staff-linked track; nothing for a track without staff.
void WriteTrackToScore(CMidiTrack* track, COperationTransaction* transaction);
// Every track of a part linked to a score part; nothing for an unlinked part.
void WritePartToScore(CMidiPart* part, COperationTransaction* transaction);

// Sorts the list (system ascending, then track index descending) and adds, each at its sorted place unless
// present, the measure of every note of the note's tie and generated chain: back along tied-from (else chain
// previous) links to the first note, then forward along tied-to (else chain next) links.
void CollectTouchedMeasures(CMidiNote* note, std::vector<CMidiMeasure*>& affected);

// Adds the ties of the measure's notes over the measure's bounds once the measure is notated: (note, its
// next piece) when the note got a last head, and (previous piece, note) when the note got a first head and
// the previous piece got no last head (it lies in a measure that was not notated again).
void CollectBoundaryTies(CMidiMeasure* measure, COperationTransaction* transaction, MidiTieList& ties);

// Relinks the notes of a MIDI measure from the heads of its score measure to the heads of the same chords in
// the copy of that measure: the chord in the note's voice of the event the note is notated at (a grace event
// for a note of a grace chord, else a main event), the head that sounded the note's key. A note whose chord
// or head the copy lacks stays unlinked.
void RelinkNotesToCopy(CMidiMeasure* measure, CMeasure* copy);
