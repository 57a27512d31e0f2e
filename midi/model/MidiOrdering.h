#pragma once

#include <memory>
#include <vector>

class CMidiInstrument;
class CMidiMeasure;
class CMidiNote;
class CMidiNoteGroup;
class CMidiTrackEvent;

// The ordering rules of the MIDI model: which of two objects plays or sorts first.
//
// Events at equal times go in tiers: note-offs (end markers included) first, then program changes, then
// every other event, and the end-of-track event last. Within one tick the sustain-pedal events (controller
// 64) take ascending values among the places they occupy; everything else keeps its stored order. Sorts run a
// stable sort over (time, tier) and then settle the sustain events, so no comparator is ever asked to order
// a sustain event against another kind (that pairwise rule is not a strict weak order).

// a before b by the sounding time within their measure (times of one system), tiers and sustain values.
bool MidiEventBefore(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
// The same by the notated time.
bool MidiEventBeforePerformed(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
// Across systems: null never comes first, a null b follows any event, then the system index, then
// MidiEventBefore.
bool MidiEventBeforeInSequence(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
// Arpeggio notes: lower key first, equal keys in sequence order.
bool ArpeggioNoteBefore(const CMidiNote* a, const CMidiNote* b);
// Measures: by system index, within a system the larger global track number first.
bool MidiMeasureBefore(const CMidiMeasure* a, const CMidiMeasure* b);
// Instruments: staff-linked first; one staff by voice; staves by part index, then row; unlinked by device,
// then channel.
bool MidiInstrumentBefore(const CMidiInstrument* a, const CMidiInstrument* b);
// Performance groups: by rank (kind), then start time.
bool NoteGroupBefore(const CMidiNoteGroup* a, const CMidiNoteGroup* b);
// The same order for a whole list: each group's start time is found once, not once per comparison.
void SortNoteGroups(std::vector<CMidiNoteGroup*>& groups);

// The tier of an event at its time: 0 note-off, 1 program change, 2 other, 3 end of track.
int MidiEventTier(const CMidiTrackEvent* event);
// Sorts an event list in the event order, by the sounding time (notated false) or the notated time.
void SortMidiEvents(std::vector<CMidiTrackEvent*>& events, bool notated);
// Whether a list is already in the order SortMidiEvents gives it (sorting it would change nothing).
bool IsInMidiEventOrder(const std::vector<std::unique_ptr<CMidiTrackEvent>>& events, bool notated);
