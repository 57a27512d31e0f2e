#pragma once

#include <cstdint>

class CMeasureChunk;
class CMidiSystem;
class COperationTransaction;

// Secondary interface of the score symbols that change the playback tempo (metronome marks and tempo words).
// The MIDI model builds one tempo event per symbol from it: the event's time from GetTimePosition and its
// tempo from GetTempo; editing that event comes back here as an undoable tempo change or a move in time.
class ITempoChange {
public:
    ITempoChange() = default;
    ITempoChange(const ITempoChange&) = delete;
    ITempoChange& operator=(const ITempoChange&) = delete;
    virtual ~ITempoChange() = default;

    // The tempo in quarter notes per minute.
    virtual int32_t GetTempo() const = 0;
    // Changes the tempo, in quarter notes per minute, with undo: a tempo word stores it as its speed, a
    // metronome mark converts it to beats of its own beat note.
    virtual void SetTempoWithUndo(COperationTransaction* transaction, int32_t tempo) = 0;
    // The symbol's time inside its measure, in units of 1/43008 quarter.
    virtual int32_t GetTimePosition() const = 0;
    // Moves the symbol, with undo, to a time of a playback system.
    virtual void MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t time) = 0;
};

// The move of ITempoChange::MoveToTime for a measure chunk. Nothing without a measure. When the measure's
// playback partner lies in another playback system than the given one, the chunk first moves (with undo) to
// the measure of its own staff in that system's score system; it stays where it is when there is no such
// system or measure. Then the chunk takes the position of the time in its measure (a position it refuses is
// replaced by the one it accepts), unless it is there already.
void MoveMeasureChunkToTime(CMeasureChunk* chunk, COperationTransaction* transaction, CMidiSystem* system,
                            int32_t time);
// The first half of that move: into the measure of the chunk's own staff in the score system of the given
// playback system when the chunk's measure plays in another one. False when the chunk has no measure or the
// move was needed and could not be made; true when the chunk stands in the right measure.
bool MoveMeasureChunkToSystem(CMeasureChunk* chunk, COperationTransaction* transaction, CMidiSystem* system);
