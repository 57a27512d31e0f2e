/*
 * Ties a duration event to its note-off marker by a raw pointer on either side, while the measure
 * holding the marker owns it. The setters for sounding values store first, then UpdateEndEvent
 * settles whether a marker exists and PlaceEndEvent moves it to the new end. The attach and detach
 * hooks apply the same rule when the event enters or leaves a measure. The marker takes its
 * messages from the start event, with the sign of the direction or index reversed. Code that
 * breaks the link has to clear both pointers, or a destructor would follow a stale one.
 */
#include "midi/model/MidiDurationEvent.h"

#include "midi/model/MidiBlockPool.h"
#include "midi/model/MidiMeasure.h"
#include "platform/Arithmetic.h"

CMidiDurationEvent::~CMidiDurationEvent() {
    DropEndEvent();
}

void CMidiDurationEvent::SetTime(int32_t time) {
    if (time == GetTimeInMeasure())
        return;
    CMidiEvent::SetTime(time);
    UpdateEndEvent();
    PlaceEndEvent();
}

void CMidiDurationEvent::SetNotatedTime(int32_t time) {
    CMidiEvent::SetNotatedTime(time);
    // The qualified call skips virtual dispatch and sets the marker's own field. Only the notated
    // end changes here, so the marker is not re-filed.
    if (m_endEvent)
        m_endEvent->CMidiTrackEvent::SetNotatedTime(ClampToInt32(int64_t(time) + m_notatedDuration));
}

void CMidiDurationEvent::SetDuration(int32_t duration) {
    if (duration == m_duration)
        return;
    m_duration = duration;
    UpdateEndEvent();
    PlaceEndEvent();
}

void CMidiDurationEvent::SetNotatedDuration(int32_t duration) {
    m_notatedDuration = duration;
    if (m_endEvent)
        m_endEvent->CMidiTrackEvent::SetNotatedTime(
            ClampToInt32(int64_t(GetNotatedTimeInMeasure()) + m_notatedDuration));
}

bool CMidiDurationEvent::SetDurations(int32_t duration, int32_t notated) {
    SetDuration(duration);
    SetNotatedDuration(notated);
    return true;
}

bool CMidiDurationEvent::ResizeInMeasure(int32_t duration) {
    CMidiMeasure* measure = GetMeasure();
    CMidiDurationEndEvent* marker = m_endEvent;
    // An end exactly on the bar line still counts as inside: in a measure of length 1920, an event
    // at 960 may take 960 but not 961. All checks come before the first store, so a refusal
    // changes nothing.
    if (!measure || !marker || marker->GetMeasure() != measure || duration < 0 ||
        int64_t(GetTimeInMeasure()) + duration > measure->GetLength())
        return false;
    StoreDurations(duration, duration);
    marker->m_chainHead = nullptr;
    return measure->RefileEndEvent(marker, ClampToInt32(int64_t(GetTimeInMeasure()) + m_duration),
                                   ClampToInt32(int64_t(GetNotatedTimeInMeasure()) + m_notatedDuration));
}

void CMidiDurationEvent::SetTimeAndDuration(int32_t time, int32_t duration) {
    CMidiEvent::SetTime(time);
    // Time and duration are both stored before the marker is touched, so it moves once, straight
    // to the final end.
    m_duration = duration;
    UpdateEndEvent();
    PlaceEndEvent();
}

void CMidiDurationEvent::PlaceEndEvent() {
    CMidiDurationEndEvent* marker = m_endEvent;
    if (!marker)
        return;
    // The sum is formed in 64 bits, so a late time plus a long duration cannot overflow before it
    // is narrowed.
    marker->CMidiTrackEvent::SetTime(ClampToInt32(int64_t(GetTimeInMeasure()) + m_duration));
    marker->CMidiTrackEvent::SetNotatedTime(
        ClampToInt32(int64_t(GetNotatedTimeInMeasure()) + m_notatedDuration));
    if (CMidiMeasure* measure = marker->GetMeasure())
        measure->InsertEventSorted(marker, nullptr);
}

void CMidiDurationEvent::UpdateEndEvent() {
    // A duration of 0 still gets a marker; only a negative one means no end.
    if (!GetMeasure() || m_duration < 0) {
        DropEndEvent();
        return;
    }
    if (!m_endEvent)
        AttachEndEvent(CreateEndEvent());
}

std::unique_ptr<CMidiDurationEndEvent> CMidiDurationEvent::CreateEndEvent() const {
    // The new marker names this event, but m_endEvent stays unset until AttachEndEvent, so the
    // link is one-sided until then.
    auto marker = std::make_unique<CMidiDurationEndEvent>(NewObjectIdFromSequence(),
                                                          const_cast<CMidiDurationEvent*>(this));
    marker->CMidiTrackEvent::SetTime(ClampToInt32(int64_t(GetTimeInMeasure()) + m_duration));
    marker->CMidiTrackEvent::SetNotatedTime(
        ClampToInt32(int64_t(GetNotatedTimeInMeasure()) + m_notatedDuration));
    return marker;
}

void CMidiDurationEvent::AttachEndEvent(std::unique_ptr<CMidiDurationEndEvent> marker) {
    if (!marker) {
        DropEndEvent();
        return;
    }
    if (marker->GetMeasure()) {
        // Held by a measure already: that measure keeps owning it.
        AttachEndEvent(marker.release());
        return;
    }
    // Returning here destroys the marker, since the parameter still owns it.
    if (!GetMeasure())
        return; // a marker needs a measure; an event in none has no end
    if (m_endEvent && m_endEvent != marker.get())
        DropEndEvent();
    CMidiDurationEndEvent* attached = marker.get();
    // Both pointers and both times are set before the measure receives the marker, so it arrives
    // complete.
    attached->m_start = this;
    m_endEvent = attached;
    attached->CMidiTrackEvent::SetTime(ClampToInt32(int64_t(GetTimeInMeasure()) + m_duration));
    attached->CMidiTrackEvent::SetNotatedTime(
        ClampToInt32(int64_t(GetNotatedTimeInMeasure()) + m_notatedDuration));
    GetMeasure()->AddEvent(std::move(marker));
}

void CMidiDurationEvent::AttachEndEvent(CMidiDurationEndEvent* marker) {
    // Null only forgets the marker and leaves it in its measure, whereas a null unique_ptr in the
    // other overload drops it.
    if (!marker) {
        m_endEvent = nullptr;
        return;
    }
    if (m_endEvent && m_endEvent != marker)
        DropEndEvent();
    // The marker may belong to another event. That event's pointer is cleared, or its destructor
    // would delete a marker now used here.
    if (marker->m_start && marker->m_start != this && marker->m_start->m_endEvent == marker)
        marker->m_start->m_endEvent = nullptr;
    marker->m_start = this;
    m_endEvent = marker;
    PlaceEndEvent();
}

void CMidiDurationEvent::DropEndEvent() {
    CMidiDurationEndEvent* marker = m_endEvent;
    if (!marker)
        return;
    // The link is cut on both sides before the deletion, so the marker's destructor finds no start
    // event to update. The marker's own measure is asked, which works even when this event has
    // already left its measure.
    m_endEvent = nullptr;
    marker->m_start = nullptr;
    if (CMidiMeasure* measure = marker->GetMeasure())
        measure->DeleteEvent(marker);
}

std::unique_ptr<CMidiDurationEndEvent> CMidiDurationEvent::TakeEndEvent() {
    CMidiDurationEndEvent* marker = m_endEvent;
    if (!marker)
        return nullptr;
    m_endEvent = nullptr;
    marker->m_start = nullptr;
    marker->m_chainHead = nullptr;
    // The base-class owner is released and the same object is wrapped again as its real type,
    // which leaves exactly one owner.
    std::unique_ptr<CMidiTrackEvent> detached = marker->DetachFromMeasure();
    (void)detached.release();
    return std::unique_ptr<CMidiDurationEndEvent>(marker);
}

void CMidiDurationEvent::OnAttached() {
    UpdateEndEvent();
}

void CMidiDurationEvent::OnDetached(bool deleting) {
    // When the event is being deleted, its destructor drops the marker, so nothing is done here.
    if (!deleting)
        UpdateEndEvent();
}

CMidiDurationEndEvent::CMidiDurationEndEvent(int32_t id, CMidiDurationEvent* start)
    : CMidiTrackEvent(id, start ? start->GetEndStatus() : kStatusNoteOff), m_start(start) {}

namespace {

// Never destroyed: markers may still be dropped while static objects are destroyed at exit.
CMidiBlockPool& EndEventPool() {
    static auto* pool = new CMidiBlockPool(sizeof(CMidiDurationEndEvent));
    return *pool;
}

} // namespace

void* CMidiDurationEndEvent::operator new(size_t size) {
    return EndEventPool().Allocate(size);
}

// The destructor is virtual, so deleting a marker through a CMidiTrackEvent pointer also returns
// its block to this pool.
void CMidiDurationEndEvent::operator delete(void* block, size_t size) noexcept {
    EndEventPool().Release(block, size);
}

CMidiDurationEndEvent::~CMidiDurationEndEvent() {
    // A marker that was created but never attached names a start event whose pointer may hold a
    // different marker; that one must stay.
    if (m_start && m_start->m_endEvent == this)
        m_start->m_endEvent = nullptr;
    m_start = nullptr;
}

int CMidiDurationEndEvent::GetMessageCount() const {
    return m_start ? m_start->GetMessageCount() : 1;
}

uint32_t CMidiDurationEndEvent::GetStatus(int direction) const {
    // Direction 1 asks the start event for -1, its note-off form. Direction -1 asks for 1, so a
    // backward pass meets the start form at the marker.
    return m_start ? m_start->GetStatus(-direction) : GetStatusValue();
}

uint32_t CMidiDurationEndEvent::GetMessage(int index) const {
    return m_start ? m_start->GetMessage(-index) : 0;
}

bool CMidiDurationEndEvent::IsPlayable(bool excludeGenerated) const {
    // With a chain head set, the marker counts as playable even if its own piece does not, because
    // it has to end the note the head started.
    return m_start && (m_chainHead || m_start->IsPlayable(excludeGenerated));
}
