#pragma once

// Giving every note of a MIDI track one of the score voices 0..3 before the track is written as a staff.
//
// Notes that start and end together form a chord and share a voice; notes that overlap otherwise take
// different voices, the lowest free one first, up to the maximum voice index of the running conversion
// (CMidiScoreConverter::GetMaxVoiceIndex). A voice is busy from the note-on of a chord given to it until the
// first end marker of any note of that voice, and every measure starts with all voices free. A second pass
// spreads large chords over voices that other notes of the measure use but that are silent while the chord
// sounds. The result is each note's voice (CMidiNote::SetVoice) and the measure's voice-used flags; a note
// that found no free voice keeps voice -1 and is not written.
//
// All times are sounding ticks from the start of the measure's system.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CMidiMeasure;
class CMidiNote;
class CMidiTrack;

constexpr int kMidiVoiceCount = 4;

// One flag per voice: non-zero while the voice is busy.
using MidiVoiceBusyFlags = std::array<int32_t, kMidiVoiceCount>;

// The notes of one onset that end at the same time: one chord in one voice.
class EndGroup {
public:
    explicit EndGroup(int32_t end) : m_end(end) {}

    int32_t GetEnd() const { return m_end; }
    // -1 until a voice was taken.
    int32_t GetVoice() const { return m_voice; }
    const std::vector<CMidiNote*>& GetNotes() const { return m_notes; }
    int GetNoteCount() const { return int(m_notes.size()); }

    // The group's voice for the note: a voice taken on the first note; a note repeating the key of a note
    // already in the group moves the group on to the next free voice (the notes before keep theirs). The note
    // takes the group's voice and joins the group.
    void AddNote(CMidiNote* note, MidiVoiceBusyFlags& busy);
    // The lowest voice up to the maximum voice index that is not busy becomes busy and the group's voice;
    // when every such voice is busy the group's voice stays as it was.
    void TakeFreeVoice(MidiVoiceBusyFlags& busy);

private:
    int32_t m_end;
    int32_t m_voice = -1;
    std::vector<CMidiNote*> m_notes;
};

// The notes starting at one time, by the time they end.
class OnsetGroup {
public:
    explicit OnsetGroup(int32_t start) : m_start(start) {}

    int32_t GetStart() const { return m_start; }
    const std::vector<std::unique_ptr<EndGroup>>& GetEndGroups() const { return m_ends; }
    // The end group of the note's end (start + duration), appended when new, takes the note.
    void AddNote(CMidiNote* note, MidiVoiceBusyFlags& busy);

private:
    int32_t m_start;
    std::vector<std::unique_ptr<EndGroup>> m_ends;
};

// The onset groups of the measure being analysed, in the order they were made.
class OnsetGroupList {
public:
    const std::vector<std::unique_ptr<OnsetGroup>>& GetGroups() const { return m_groups; }
    // The onset group of the note's start, appended when new, takes the note.
    void AddNote(CMidiNote* note, MidiVoiceBusyFlags& busy);
    void Clear() { m_groups.clear(); }

private:
    std::vector<std::unique_ptr<OnsetGroup>> m_groups;
};

// One tick of a measure at which a note starts or an end marker lies. While the measure's events are read
// the counts are changes at this tick; after the running sums they are the totals in force from this tick
// on.
struct SMidiTimePoint {
    int32_t tick = 0;
    int32_t notes = 0;
    int32_t voicesSounding = 0;
    std::array<int32_t, kMidiVoiceCount> perVoice{};
    int32_t freeCount = 0;
    std::array<bool, kMidiVoiceCount> free{};
    // Sounding notes beyond one per sounding voice.
    int32_t extraNotes = 0;
};

// The time points of a measure in the order they were made (one per distinct tick).
class MidiTimePointList {
public:
    std::vector<SMidiTimePoint>& GetPoints() { return m_points; }
    const std::vector<SMidiTimePoint>& GetPoints() const { return m_points; }
    // The point of the tick, appended when new.
    SMidiTimePoint& At(int32_t tick);
    // A note of the voice starts (+1) or ends (-1) at the tick.
    void Count(int32_t tick, int32_t voice, int32_t change);
    // Every point's counts become the totals up to and including it; the voices sounding, the voices free
    // (seen in the measure and silent there) and the extra notes follow.
    void SumUp(const std::array<bool, kMidiVoiceCount>& voicesSeen);

private:
    std::vector<SMidiTimePoint> m_points;
};

// The first point at or before start whose following point lies at or after end: the point whose totals
// hold for the whole span. Null when there is none.
SMidiTimePoint* FindSegment(MidiTimePointList& points, int32_t start, int32_t end);
// Moves the last notes of a chord to the voices free over the whole time the chord's first note sounds, one
// note per free voice in ascending order, keeping at least one note in the chord's own voice.
void SpreadChord(const EndGroup& group, MidiTimePointList& points);

// Gives voices to the notes of the measure (notes generated by performance groups are left alone), starting
// from the busy flags given. Returns the number of notes left without a voice.
int AssignVoicesInMeasure(CMidiMeasure& measure, MidiVoiceBusyFlags& busy);
// Every measure of the track in order, with all voices free at its start. Returns the number of notes left
// without a voice.
int AssignVoicesInTrack(CMidiTrack& track);
