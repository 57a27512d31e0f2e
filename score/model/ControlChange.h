#pragma once

#include <cstdint>
#include <vector>

class CMidiControlEvent;
class CMidiSystem;
class COperationTransaction;

// Secondary interface of the symbols whose playback is a stream of MIDI controller events (pedal marks and
// their visiting copies, pedal steps, controller-event chunks). The MIDI model asks it how many events the
// symbol sends, to which voice track, with which controller and value and at which time, and links each event
// it creates back to the symbol; the symbol keeps the list of those events.
class IControlChange {
public:
    // One registered event and the index of the symbol's event it plays.
    struct tagEventEntry {
        CMidiControlEvent* event = nullptr;
        int32_t index = -1;
    };

    IControlChange() = default;
    IControlChange(const IControlChange&) = delete;
    IControlChange& operator=(const IControlChange&) = delete;
    // Unlinks the events still listed, so that none keeps a pointer to the symbol.
    virtual ~IControlChange();

    // How many controller events the symbol sends.
    virtual int32_t GetEventCount() const = 0;
    // The voice track (0..3) that takes event index.
    virtual int32_t GetEventKind(int32_t index) const = 0;
    // The controller number of the events.
    virtual int32_t GetController() const = 0;
    // The value of event index.
    virtual int32_t GetEventValue(int32_t index) const = 0;
    // Lets the symbol push its state to its playback events.
    virtual void ApplyToPlayback() = 0;
    // The symbol's time inside its measure, in units of 1/43008 quarter.
    virtual int32_t GetTimePosition() const = 0;
    // Moves the symbol, with undo, to a time of a playback system (reserved is not read).
    virtual void MoveToTime(COperationTransaction* transaction, CMidiSystem* system, int32_t reserved,
                            int32_t time) = 0;

    // Adds the event with its index when it is not listed yet; false when it was.
    bool RegisterEvent(CMidiControlEvent* event, int32_t index);
    // Removes the event from the list; false when it was not listed.
    bool UnregisterEvent(CMidiControlEvent* event);
    // The registered events in the order they were registered.
    const std::vector<tagEventEntry>& GetEvents() const { return m_events; }

private:
    std::vector<tagEventEntry> m_events;
};
