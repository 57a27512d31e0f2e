#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "midi/files/MidiFileBuffer.h"

class CMidi;
class CMidiNote;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CMidiTrackIterator;

// Where one track chunk stands while the writer fills it.
struct MidiTrackChunkRecord {
    // The chunk's "MTrk" header in the buffer.
    int32_t offset = 0;
    // The status byte of the last event written (kept for inspection, running status is not used).
    uint8_t lastStatus = 0;
    // The file time of the last event written.
    int32_t lastTick = 0;
    // Event bytes (delta times included) written after the chunk header.
    int32_t length = 0;
};

// Writes a sequence as a standard MIDI file: format 0 (every track merged into one chunk) or format 1 (one
// chunk per track), as the sequence's file format says. Tracks are walked in their part's play order, so
// repeats, endings and jumps come out in full; notes still sounding where the play order jumps end at the
// jump. Kind 1 writes the notated values (times, durations, velocities) and leaves out events that
// performance groups generated; kind 0 writes the sounding values. No running status, never a RIFF wrapper.
// A writer serves one Save.
class CMidiFileWriter {
public:
    explicit CMidiFileWriter(CMidi* midi);

    // Writes the file; true when it was written. On any failure nothing is written and a file already at the
    // path stays as it was. The measures are in sounding order again afterwards, whatever the outcome.
    bool Save(int32_t kind, const std::string& path);
    // One event of a chunk at a tick: the delta time from the chunk's last event (0 for an earlier tick) and
    // the event's bytes for the writer's kind. True without writing for an event the kind leaves out; false
    // for a bad chunk index, no event or a failing write.
    bool WriteEvent(int chunk, const CMidiTrackEvent* event, int32_t tick);

    // The tracks written, in chunk order: the sequence's first track, then every other track that is not a
    // part's conductor track, part by part; a part whose only track is its conductor track gives that one.
    std::vector<CMidiTrack*> GetTrackList() const;
    const std::vector<MidiTrackChunkRecord>& GetChunks() const { return m_chunks; }
    const CMidiFileBuffer& GetBuffer() const { return m_buffer; }

private:
    bool WriteBody();
    bool WriteFormat0();
    bool WriteFormat1();
    // Opens a chunk at the cursor: room for its header, the record added.
    bool BeginChunk();
    // The "MTrk" header of a finished chunk, at its recorded offset; the cursor is left at the end.
    bool EndChunk(int chunk);
    // One step of a walk into the chunk: an event (possibly left out) or a jump boundary, which ends the
    // pending notes at the step's tick.
    bool HandleStep(int chunk, const CMidiTrackIterator& iterator, std::list<CMidiNote*>& pending);
    // Whether the event is written for the kind.
    bool IsIncluded(const CMidiTrackEvent* event) const;

    CMidiFileBuffer m_buffer;
    CMidi* m_midi;
    int32_t m_kind = 0;
    int32_t m_headerOffset = 0;
    int32_t m_trackBytes = 0;
    std::vector<MidiTrackChunkRecord> m_chunks;
    // First notes of tie chains written whose end has not been written yet: one list (format 1) or one per
    // part (format 0).
    std::vector<std::list<CMidiNote*>> m_pending;
};
