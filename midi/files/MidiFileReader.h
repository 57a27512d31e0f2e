#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "midi/files/MidiFileBuffer.h"

class CMidi;
class CMidiControlEvent;
class CMidiInstrument;
class CMidiNote;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

// What the reader keeps per MIDI channel while a file is read.
struct MidiChannelState {
    // The channel's instrument; none until an event first uses the channel, replaced at each program change
    // to another program.
    CMidiInstrument* instrument = nullptr;
    // Per key, the notes still waiting for their note-off, most recent last.
    std::array<std::vector<CMidiNote*>, 128> pendingNotes;
    // Per controller 0..31, the coarse event that a fine controller (number + 32) at the same tick completes.
    struct ControllerSlot {
        CMidiControlEvent* event = nullptr;
        int64_t tick = 0;
    };
    std::array<ControllerSlot, 32> controllers;
};

// What the reader keeps per track chunk while its events are read.
struct MidiTrackReadState {
    CMidiTrack* track = nullptr;
    // The system the last event went to: placement searches from there.
    CMidiSystem* system = nullptr;
    // Status of the running status (0 = none) and the channel the track addresses (255 = none; set by every
    // channel message and by a channel-prefix meta event).
    uint8_t runningStatus = 0;
    uint8_t channel = 255;
    // The chunk's bytes (those the file holds: a chunk whose stated end lies beyond the file is cut there),
    // with the next byte to read at their cursor; start is the offset of the first of them in the file.
    std::unique_ptr<CMidiFileBuffer> bytes;
    int32_t start = 0;
    // The chunk's stated length.
    uint32_t length = 0;
    bool ended = false;
    // Absolute ticks of the next event; above 2^31 - 1 the track is dropped.
    int64_t time = 0;
    // Position among the track chunks (ties in time go in file order).
    int index = 0;

    bool HasBytes() const;
};

// Reads a standard MIDI file (format 0, 1 or 2, plain or inside a RIFF "RMID" file) into a sequence: one part
// (one per track chunk for format 2), notes paired from note-on and note-off, one instrument per channel and
// program, MIDI systems created as the events need them.
//
// After a failed read the error text (empty when the failing step has none) and GetOffset tell what failed
// and where. A file that is missing or too short leaves the sequence untouched; any later failure leaves it
// without parts. A track whose time runs past 2^31 - 1 ticks, or that would need more systems than a part may
// have, is dropped (text 316) and the read goes on; so is one that would take the sequence past about a
// million measures.
class CMidiFileReader {
public:
    explicit CMidiFileReader(std::string path);
    ~CMidiFileReader();

    // Loads the file and reads it into the sequence.
    bool Read(CMidi* midi);
    // The same over bytes already in memory, as if they were the file's.
    bool Read(CMidi* midi, const uint8_t* data, int32_t size);

    const std::string& GetErrorText() const { return m_buffer.GetErrorText(); }
    // The byte of the file the reader had reached.
    int32_t GetOffset() const { return m_buffer.GetCursor(); }

private:
    bool ReadLoaded(CMidi* midi);
    bool Parse();
    bool CreateTracks(int32_t format, int32_t count);
    bool ReadEvent(MidiTrackReadState& state);
    bool ReadChannelMessage(MidiTrackReadState& state, uint8_t status);
    bool ReadSysEx(MidiTrackReadState& state, uint8_t status);
    bool ReadMeta(MidiTrackReadState& state);
    void EndTrack(MidiTrackReadState& state);
    // A variable-length quantity of the track's bytes; 312 when they end inside it.
    bool ReadVarLen(MidiTrackReadState& state, uint32_t& value);
    // Files the event in its track at the tick; false when the part cannot grow that far.
    bool Place(MidiTrackReadState& state, std::unique_ptr<CMidiTrackEvent> event, int64_t tick);
    // The system that holds the tick, appended (with the last system's meter) when needed; null past the
    // part's system cap.
    CMidiSystem* SystemAt(MidiTrackReadState& state, int64_t tick);
    CMidiInstrument* ChannelInstrument(int channel, bool renew);
    // Ends a pending note at the tick with the release velocity.
    bool EndNote(MidiTrackReadState& state, CMidiNote* note, int64_t tick, int32_t release);
    // The track is dropped from the read with text 316.
    void DropTrack(MidiTrackReadState& state);
    // Points the file cursor at the track's current byte, for the error position.
    void MarkPosition(const MidiTrackReadState& state);
    int32_t NewId();

    CMidiFileBuffer m_buffer;
    CMidi* m_midi = nullptr;
    std::array<MidiChannelState, 16> m_channels;
    std::map<CMidiTrack*, MidiTrackReadState*> m_trackStates;
    std::vector<std::unique_ptr<MidiTrackReadState>> m_tracks;
    // Measures the read has made so far (systems appended times their parts' tracks).
    int64_t m_measureCount = 0;
};
