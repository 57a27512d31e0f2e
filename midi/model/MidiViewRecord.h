#pragma once

// What a MIDI editor view keeps for an event it shows (its drawn rectangle). An event lists its records by
// view (CMidiTrackEvent::FindViewRecord) so that hints about the event find the rectangle at once, and tells
// each record when the event is destroyed, so that no record is left pointing at a destroyed event.
class CMidiViewRecord {
public:
    virtual ~CMidiViewRecord() = default;
    // The event the record shows is being destroyed; the record forgets it.
    virtual void OnEventDestroyed() = 0;
};
