#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/MidiRangeSelectionObject.h"

class CMeasure;
class COperationTransaction;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;

// One track's cell of one MIDI system: the container of that track's events for the time span of the system,
// and the partner of a score measure when the sequence follows a score. The track owns the measure; the
// system's slot for the track points at it. The measure owns its events.
class CMidiMeasure : public CMidiRangeSelectionObject {
public:
    // An empty measure, in no track and no system.
    explicit CMidiMeasure(int32_t id);
    // Destroys the events and leaves the system's slot empty.
    ~CMidiMeasure() override;

    // The owning track, null while detached.
    CMidiTrack* GetTrack() const { return m_track; }
    // The system whose slot holds the measure, or null.
    CMidiSystem* GetSystem() const { return m_system; }
    // The linked score measure, or null.
    CMeasure* GetScoreMeasure() const;

    // Takes the event in; false (and the event is left alone) for null or an event that another measure still
    // holds: the measure that lists an event owns it.
    bool AddEvent(std::unique_ptr<CMidiTrackEvent> event);
    // Takes the event out and hands it to the caller, who destroys it by dropping it; null when the event is
    // not in this measure.
    std::unique_ptr<CMidiTrackEvent> RemoveEvent(CMidiTrackEvent* event);
    // Destroys every event.
    void Clear();
    // Clears the measure's content with undo. The undoable clearing belongs to the MIDI model's edit
    // operations and does nothing yet.
    void ClearWithUndo(COperationTransaction* transaction);

    int GetEventCount() const { return int(m_events.size()); }
    // Event i in list order, null out of range.
    CMidiTrackEvent* GetEvent(int i) const;
    // The event with that object id, or null.
    CMidiTrackEvent* FindEventById(int32_t id) const;

private:
    // The track and the system set these links as they file the measure.
    friend class CMidiTrack;
    friend class CMidiSystem;

    CMidiTrack* m_track = nullptr;
    CMidiSystem* m_system = nullptr;
    std::vector<std::unique_ptr<CMidiTrackEvent>> m_events;
};
