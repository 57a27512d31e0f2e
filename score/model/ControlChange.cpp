/*
 * Keeps the list that ties a symbol to its playback events; an event is listed at most once,
 * whatever its index.
 */
#include "score/model/ControlChange.h"

#include <algorithm>

#include "midi/model/MidiControlEvents.h"

IControlChange::~IControlChange() {
    // The list is emptied first: unlinking asks the symbol to unregister each event.
    const std::vector<tagEventEntry> events = std::move(m_events);
    m_events.clear();
    // The loop runs over the local list, so an UnregisterEvent call that comes back from SetSource
    // finds nothing and cannot disturb it.
    for (const tagEventEntry& entry : events)
        entry.event->SetSource(nullptr, -1);
}

bool IControlChange::RegisterEvent(CMidiControlEvent* event, int32_t index) {
    if (!event)
        return false;
    auto same = [event](const tagEventEntry& entry) { return entry.event == event; };
    if (std::find_if(m_events.begin(), m_events.end(), same) != m_events.end())
        return false;
    m_events.push_back({event, index});
    return true;
}

bool IControlChange::UnregisterEvent(CMidiControlEvent* event) {
    auto same = [event](const tagEventEntry& entry) { return entry.event == event; };
    auto found = std::find_if(m_events.begin(), m_events.end(), same);
    if (found == m_events.end())
        return false;
    // Erasing keeps the other entries in their order of registration.
    m_events.erase(found);
    return true;
}
