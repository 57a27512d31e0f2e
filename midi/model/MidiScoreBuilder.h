#pragma once

// The builders that derive the MIDI model of a score document from the score: one MIDI part per score part,
// one MIDI system per system, one track per (non-ossia) staff, one MIDI measure per measure and the events of
// the playable chunks, every MIDI object linked to the score object it came from. Score edits call the
// per-object builders when they add a system, staff, measure or chunk.

#include <cstdint>

class CChunk;
class CDurationChunk;
class CMeasure;
class CMeasureChunk;
class CMidi;
class CMidiMeasure;
class CLongChunkData;
class CMidiNote;
class CMidiNoteGroup;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CNoteBaseChunk;
class IControlChange;
class CChanPressureChunk;
class CKeyPressureChunk;
class CMetaEvChunk;
class CPitchBendChunk;
class CProgramChangeChunk;
class CSysExEvChunk;
class CVerticalEventChunk;
class CPart;
class CScore;
class CStaff;
class CSystem;

// The process-wide build switch: off at start, turned on by the first attach of a sequence to a score. While
// it is off, BuildMidiNote, LinkTiedMidiNotes, UnlinkTieBack and RefreshEventFromChunk do nothing.
bool IsMidiBuildEnabled();
void SetMidiBuildEnabled(bool on);

// The whole-score build; a failed build leaves the sequence without parts.
bool BuildMidiFromScore(CScore* score, CMidi* midi);
bool BuildMidiParts(CScore* score, CMidi* midi);
bool BuildMidiPart(CPart* scorePart, CMidiPart* part);
// systemsApplied: how many of the part's first systems a build of another staff in the same pass has given
// their meters already (each staff's measure i lies in system i); those are not applied again.
bool BuildMidiTrack(CStaff* staff, CMidiTrack* track, int systemsApplied = 0);
bool BuildMidiMeasure(CMeasure* measure, CMidiMeasure* midiMeasure);

// Per-object builders for score edits; null when the object cannot be placed.
CMidiPart* CreateMidiPartForScorePart(CPart* scorePart, CMidi* midi);
CMidiTrack* CreateMidiTrackForStaff(CStaff* staff, CMidiPart* part);
CMidiSystem* CreateMidiSystemForSystem(CSystem* system, CMidiPart* part);
CMidiMeasure* CreateMidiMeasureForMeasure(CMeasure* measure, CMidiSystem* system);
// After the measure that follows this one in its track changed (a measure placed or removed between): the
// measure and the measures of its notes' tie partners are re-derived when a tie link no longer matches the
// rule that joins tied notes only across adjacent measures (a cut tie leaves each note its own end marker;
// notes that meet again are joined). Nothing is applied when every link still holds.
void RefreshTiesAfter(CMidiMeasure* measure);

// The meter a MIDI system plays for the score system: its time signature's, 4/4 without one.
void GetMidiMeter(const CSystem* system, int32_t& numerator, int32_t& denominator);
// Meter, measure count and free flag of the MIDI system from the score system.
void ApplySystemToMidiSystem(CSystem* system, CMidiSystem* midiSystem);
// The MIDI measure's key signature from the measure's key-signature chunk (nothing without one).
void ApplyKeySignature(CMeasure* measure, CMidiMeasure* midiMeasure);

// The event(s) of a chunk: created when existing is null, else updated; the (last) event or null.
CMidiTrackEvent* BuildEventForChunk(CChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing);
CMidiNote* BuildMidiNote(CNoteBaseChunk* head, CMidiMeasure* measure, CMidiNote* existing);
// The head's MIDI note joins every articulation group of its chord it is not in yet, and the groups register
// with the chord's MIDI measure; the chord's velocity and fermata groups refresh their members (BuildMidiNote
// calls it, so a rebuilt or re-inserted chord keeps its groups).
void JoinChordGroups(CNoteBaseChunk* head, CMidiNote* note);
CMidiTrackEvent* BuildTempoEvent(CChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing);

// The events of the MIDI-event chunks, at the chunk's time in the measure: an existing event takes the time
// and is re-sorted (moved into the measure when it lies in another one), else a new one is added; the values
// come from the chunk, the instrument from the staff's voice instrument when the chunk names a voice.
CMidiTrackEvent* BuildChannelPressure(CChanPressureChunk* chunk, CMidiMeasure* measure,
                                      CMidiTrackEvent* existing);
CMidiTrackEvent* BuildKeyPressure(CKeyPressureChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing);
CMidiTrackEvent* BuildPitchBend(CPitchBendChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing);
CMidiTrackEvent* BuildProgramChange(CProgramChangeChunk* chunk, CMidiMeasure* measure,
                                    CMidiTrackEvent* existing);
// Meta and system-exclusive events copy the chunk's data bytes.
CMidiTrackEvent* BuildMetaEvent(CMetaEvChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing);
CMidiTrackEvent* BuildSysExEvent(CSysExEvChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing);
// The controller events of a symbol (a controller chunk or a pedal symbol): with an existing event that one
// alone is updated; otherwise the events the symbol lists are updated, those beyond its count deleted and
// those it lacks created. Returns the last event handled.
CMidiTrackEvent* BuildControlChanges(IControlChange* control, CMidiMeasure* measure,
                                     CMidiTrackEvent* existing);
// The lyric event of a lyric line of a vertical event at its onset; an empty entry deletes the existing event
// and gives null.
CMidiTrackEvent* BuildLyricEvent(CVerticalEventChunk* event, int line, CMidiMeasure* measure,
                                 CMidiTrackEvent* existing);

// The controller events a controller symbol lists leave their measures and are destroyed (the model owns
// events only through measures); nothing for a chunk that sends no controller events.
void RemoveControlChangeEvents(CChunk* chunk);
// A new performance group for a spanning symbol's data object, linked to it as its MIDI counterpart (the
// symbol owns it), for the kinds that play through one: gradual tempo ('acc-'), dynamics lines ('cre-',
// 'dyn-'), glissandi ('gli-'), slurs ('slu-'), trills ('tri-') and two-chord tremolos ('tre-'). It has no
// members yet. Null for other kinds, for a data object of the wrong class and for one that has a counterpart
// already.
CMidiNoteGroup* NewPerformanceGroup(CLongChunkData* data);
// The performance group of a spanning symbol's data object, for the kinds that have one: gradual tempo
// ('acc-'), dynamics lines ('cre-', 'dyn-'), glissandi ('gli-'), slurs ('slu-'), trills ('tri-') and
// two-chord tremolos ('tre-'). A data object without a group gets one (NewPerformanceGroup); a group without
// members (or every group, with takeMembers: the builds, whose notes are new) takes them from the symbol's
// chunks; the group then registers with their measures and queues them. Returns the group; null for other
// kinds and for a data object of the wrong class. A tempo line's group takes its members again on every call.
CMidiNoteGroup* CreatePerformanceGroup(CLongChunkData* data, bool takeMembers = false);

// The playback side of a chunk entering or leaving a score measure. Attaching: the chunk's event partner
// moves into the measure's MIDI partner (a partner of another MIDI measure is rebuilt there), a playing chunk
// without one gets it, and a vertical event's note heads get their MIDI notes. Detaching: the partner events
// (the heads' notes, controller events) leave the MIDI measure and are destroyed; the chunk keeps no partner,
// so attaching it again builds a fresh one. The MIDI measures changed are queued for recomputation. Nothing
// when the measure has no MIDI partner.
void AttachChunkToMidiMeasure(CMeasureChunk* chunk, CMeasure* measure);
void DetachChunkFromMidiMeasure(CMeasureChunk* chunk, CMeasure* measure);
// The MIDI notes of a chord's heads: placed in the MIDI partner of the chord's measure (built when missing,
// rebuilt when they sit in another MIDI measure), or removed from the model; the measures are queued.
void PlaceChordMidiNotes(CDurationChunk* chord);
void RemoveChordMidiNotes(CDurationChunk* chord);
// One head's MIDI note: placed as above, or removed with its tie neighbours' measures queued.
void PlaceMidiNote(CNoteBaseChunk* head);
void RemoveMidiNote(CNoteBaseChunk* head);
// A tie between two heads was made, or a head lost the tie that came into it: the MIDI notes it reaches are
// re-derived at once. These are the first head's and the second head's and those of every head the second
// one's chain goes on to, whose keys follow the first head of their chain. Tied notes of one key that follow
// each other without a gap are linked. LinkTiedMidiNotes answers the first head's MIDI note.
CMidiNote* LinkTiedMidiNotes(CNoteBaseChunk* note, CNoteBaseChunk* tied);
void UnlinkTieBack(CNoteBaseChunk* note);
// The MIDI partner of the measure a head's chord stands in, or null.
CMidiMeasure* MidiMeasureOfHead(const CNoteBaseChunk* head);
// The later heads of a tie chain sound the pitch of its first head. The MIDI measures of the notes of the
// heads the chain goes on to from head are queued where a note's key no longer matches: the first head was
// re-pitched or re-created, its clef, key or accidentals changed, or the later note was built while the first
// head was not in place yet (as when an undo restores a chord or staves one by one). The first head may stand
// where no MIDI measure re-derives it (an ossia staff), so the queueing does not wait for its own note.
void QueueStaleTiedNotes(const CNoteBaseChunk* head);
// The same for every head of a measure whose clef, key or accidentals changed. A measure without a MIDI
// partner (an ossia staff's) has nothing that applies them later, so the parts queued apply at once.
void QueueNotesTiedFromMeasure(CMeasure* measure);

// Re-derives the event from its linked chunk by the event's kind; a program change the track keeps for an
// instrument stays as it is. A controller event re-derives every event of its symbol, whose count may have
// changed; null when the event itself was one too many and went. Null with the build switch off or without
// an event.
CMidiTrackEvent* RefreshEventFromChunk(CMidiTrackEvent* event);

// Clips a start and duration in ticks to the measure length: a note running past the end is cut there; one
// that has nothing left starts at the end with duration 0.
void ClipToMeasure(int32_t length, int32_t& start, int32_t& duration);
// Start and duration (ticks, clipped) of a chord, and of a note head without lead-in and tail.
void ChordTimesInMeasure(const CDurationChunk* chord, const CMidiMeasure* measure, int32_t& start,
                         int32_t& duration);
void NoteTimesInMeasure(const CNoteBaseChunk* head, const CMidiMeasure* measure, int32_t& start,
                        int32_t& duration);
// The absolute sounding start and end of a note as the score builds it (before any performance group or
// style changed it): from its note head when it has one in a measure, else its current values. Groups that
// compare notes of several measures use it, so that a note another measure's pass already changed counts as
// written.
void NoteSpanAsBuilt(const CMidiNote* note, int32_t& start, int32_t& end);
// The start NoteSpanAsBuilt gives, for groups that need no end: the chord's duration is read only when the
// start lies at or past the measure's end, the one case where it changes the (clipped) start.
int32_t NoteStartAsBuilt(const CMidiNote* note);
// The notated start and duration of a note head: the lead-in before it and the tail after it included.
void ApplyNotatedOffsets(const CNoteBaseChunk* head, const CMidiMeasure* measure, int32_t& start,
                         int32_t& duration);

// Whether a note ending at endTick in measure a continues one starting at startTick in measure b: the same
// measure and the same tick, or b the next measure of a's track with a ending at its length and b starting
// at 0.
bool AreTieContiguous(int32_t endTick, const CMidiMeasure* a, int32_t startTick, const CMidiMeasure* b);
bool AreTieContiguous(const CMidiNote* first, const CMidiNote* second);
