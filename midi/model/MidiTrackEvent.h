#pragma once

#include <cstdint>

#include "midi/model/MidiObject.h"

class CMidi;
class CMidiMeasure;
class CMidiTrack;

// Base of every item of MIDI data: an event lives in exactly one MIDI measure, which owns it. A new event is
// detached (no measure) until a measure takes it in (CMidiMeasure::AddEvent).
class CMidiTrackEvent : public CMidiObject {
public:
    explicit CMidiTrackEvent(int32_t id) : CMidiObject(id) {}
    ~CMidiTrackEvent() override = default;

    // The measure that holds the event, null while detached.
    CMidiMeasure* GetMeasure() const { return m_measure; }
    // The track of the event's measure, or null when detached.
    CMidiTrack* GetTrack() const;
    // The sequence that owns the event through its measure, track and part; null when any link is missing.
    CMidi* GetMidi() const;

private:
    // The measure keeps this link in step with its event list.
    friend class CMidiMeasure;
    CMidiMeasure* m_measure = nullptr;
};
