#include "score/model/ControlChange.h"

#include <algorithm>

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
    m_events.erase(found);
    return true;
}
