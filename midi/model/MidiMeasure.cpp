#include "midi/model/MidiMeasure.h"

#include <algorithm>

#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrackEvent.h"
#include "score/structure/Measure.h"

CMidiMeasure::CMidiMeasure(int32_t id) : CMidiRangeSelectionObject(id) {}

CMidiMeasure::~CMidiMeasure() {
    Clear();
    if (m_system)
        m_system->ReleaseMeasure(this);
}

CMeasure* CMidiMeasure::GetScoreMeasure() const {
    return dynamic_cast<CMeasure*>(GetCounterpart());
}

bool CMidiMeasure::AddEvent(std::unique_ptr<CMidiTrackEvent> event) {
    if (!event)
        return false;
    if (event->m_measure) {
        // Listed by a measure already, which owns it: hand it back untouched instead of destroying it.
        (void)event.release();
        return false;
    }
    event->m_measure = this;
    m_events.push_back(std::move(event));
    return true;
}

std::unique_ptr<CMidiTrackEvent> CMidiMeasure::RemoveEvent(CMidiTrackEvent* event) {
    auto it =
        std::find_if(m_events.begin(), m_events.end(),
                     [event](const std::unique_ptr<CMidiTrackEvent>& held) { return held.get() == event; });
    if (!event || it == m_events.end())
        return nullptr;
    std::unique_ptr<CMidiTrackEvent> removed = std::move(*it);
    m_events.erase(it);
    removed->m_measure = nullptr;
    return removed;
}

void CMidiMeasure::Clear() {
    // The list is emptied before the events die, so that none is found in it half destroyed.
    std::vector<std::unique_ptr<CMidiTrackEvent>> events = std::move(m_events);
    m_events.clear();
    for (auto& event : events)
        event->m_measure = nullptr;
    events.clear();
}

CMidiTrackEvent* CMidiMeasure::GetEvent(int i) const {
    return i >= 0 && i < GetEventCount() ? m_events[size_t(i)].get() : nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindEventById(int32_t id) const {
    for (const auto& event : m_events) {
        if (event->GetId() == id)
            return event.get();
    }
    return nullptr;
}

void CMidiMeasure::ClearWithUndo(COperationTransaction* /*transaction*/) {}
