#pragma once

// The shared shape of the insertions of events that have a score chunk as partner (pressure, control change,
// program change, pitch bend, system exclusive). Included by the event files only.

#include <cstdint>

#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiUndoGroup.h"

// Inserts one event in the group "Insert midi event". Into a measure linked to a score measure (when
// throughScore is set), makeChunk(target, partner) inserts the score chunk at the target and sets partner to
// the chunk's MIDI event, which the score link builds; it answers whether a chunk was made, and the group is
// rolled back when none was. Otherwise the event of (status, subtype) is inserted with InsertMidiEvent and,
// when it is of the expected class, fill(event) gives it instrument and values. Returns the event or null.
template <class Event, class MakeChunk, class Fill>
Event* InsertEventOrScoreChunk(COperationTransaction* transaction, CMidiMeasure* measure,
                               CMidiInstrument* instrument, int32_t time, uint32_t status, int32_t subtype,
                               bool throughScore, MakeChunk makeChunk, Fill fill) {
    constexpr uint32_t kLabelInsertEvent = 44181;
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    ScoreTarget target;
    if (throughScore && FindScoreTarget(transaction, measure, instrument, time, target)) {
        Event* partner = nullptr;
        if (!makeChunk(target, partner))
            group.Fail();
        return partner;
    }
    auto* event = dynamic_cast<Event*>(InsertMidiEvent(transaction, measure, time, status, subtype));
    if (event)
        fill(event);
    return event;
}
