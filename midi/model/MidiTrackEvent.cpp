/*
 * Implements what is common to every event kind: the links upward, the two times, the list of view
 * records and the edits that move or delete it. Track, system and sequence are not stored but
 * reached through m_measure on each call, so a detached event answers null for all three.
 * ChangeTime and Remove add an undo operation when the transaction is recording and change the
 * track or measure directly otherwise; both then have the track update its end.
 */
#include "midi/model/MidiTrackEvent.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiViewRecord.h"
#include "platform/Arithmetic.h"
#include "score/model/MidiChunk.h"
#include "score/undo/MidiEventOperation.h"
#include "score/undo/OperationTransaction.h"

// Derived destructors have already run here, so whatever the group or a record calls back reaches
// a plain CMidiTrackEvent; virtual calls no longer resolve to the note or control version.
CMidiTrackEvent::~CMidiTrackEvent() {
    if (m_group)
        m_group->ReleaseEvent(this);
    m_group = nullptr;
    if (m_viewRecords) {
        // A record may remove itself while told: walk a copy.
        const auto records = std::move(*m_viewRecords);
        // The list goes before the calls: a record that calls RemoveViewRecord from
        // OnEventDestroyed then finds no list and returns at once.
        m_viewRecords.reset();
        for (const auto& [view, record] : records)
            record->OnEventDestroyed();
    }
}

CMidiViewRecord* CMidiTrackEvent::FindViewRecord(const void* view) const {
    if (m_viewRecords)
        for (const auto& [owner, record] : *m_viewRecords)
            if (owner == view)
                return record;
    return nullptr;
}

// A view has at most one entry: an existing one is overwritten in place, which lets FindViewRecord
// and RemoveViewRecord stop at the first match.
void CMidiTrackEvent::SetViewRecord(const void* view, CMidiViewRecord* record) {
    if (record == nullptr) {
        RemoveViewRecord(view);
        return;
    }
    if (!m_viewRecords)
        m_viewRecords = std::make_unique<std::vector<std::pair<const void*, CMidiViewRecord*>>>();
    for (auto& entry : *m_viewRecords)
        if (entry.first == view) {
            entry.second = record;
            return;
        }
    m_viewRecords->emplace_back(view, record);
}

void CMidiTrackEvent::RemoveViewRecord(const void* view) {
    if (!m_viewRecords)
        return;
    auto& records = *m_viewRecords;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].first == view) {
            records.erase(records.begin() + ptrdiff_t(i));
            break;
        }
    // An emptied list is freed, so events that are no longer shown cost one null pointer again.
    if (records.empty())
        m_viewRecords.reset();
}

CMidiTrack* CMidiTrackEvent::GetTrack() const {
    return m_measure ? m_measure->GetTrack() : nullptr;
}

CMidiSystem* CMidiTrackEvent::GetSystem() const {
    return m_measure ? m_measure->GetSystem() : nullptr;
}

CMidi* CMidiTrackEvent::GetMidi() const {
    CMidiTrack* track = GetTrack();
    CMidiPart* part = track ? track->GetPart() : nullptr;
    return part ? part->GetMidi() : nullptr;
}

int32_t CMidiTrackEvent::GetTime() const {
    CMidiSystem* system = GetSystem();
    // The sum is taken in 64 bits so that it cannot overflow before the clamp. With a system
    // starting at 1920 and m_time 240 the result is 2160.
    return system ? ClampToInt32(int64_t(system->GetStartTick()) + m_time) : m_time;
}

int32_t CMidiTrackEvent::GetNotatedTime() const {
    CMidiSystem* system = GetSystem();
    if (!m_measure)
        return 0;
    return ClampToInt32(int64_t(system ? system->GetStartTick() : 0) + m_notatedTime);
}

bool CMidiTrackEvent::SetTimes(int32_t time, int32_t notated) {
    SetTime(time);
    SetNotatedTime(notated);
    return true;
}

void CMidiTrackEvent::SetTime(int32_t time) {
    if (time == m_time)
        return;
    // The new time is stored first because the measure files the event by it.
    m_time = time;
    // The measure keeps its list in time order.
    if (m_measure)
        m_measure->InsertEventSorted(this, nullptr);
}

void CMidiTrackEvent::SetNotatedTime(int32_t time) {
    m_notatedTime = time;
}

int32_t CMidiTrackEvent::NewObjectIdFromSequence() const {
    CMidi* midi = GetMidi();
    return midi ? midi->NewObjectId() : 0;
}

bool CMidiTrackEvent::ChangeTime(COperationTransaction* transaction, int32_t tick) {
    CMidiTrack* track = GetTrack();
    if (!track)
        return false;
    // A move to the present tick succeeds without adding an undo operation or touching the end of
    // track.
    if (tick == GetTime())
        return true;
    if (auto* chunk = dynamic_cast<CMidiChunk*>(GetCounterpart())) {
        // A MIDI-event chunk moves in the score, to the column that plays at the tick; its event is rebuilt
        // there through the link (this event may be gone afterwards).
        CMidiPart* part = track->GetPart();
        CMidiSystem* system = part ? part->FindSystemAt(tick, false) : nullptr;
        if (!system)
            return false;
        // The chunk takes a position relative to its system: tick 2000 in a system starting at
        // 1920 passes 80 ticks to TicksToDuration.
        chunk->MoveToSystemTime(transaction, system, system->TicksToDuration(tick - system->GetStartTick()));
        // Uses the track fetched at the top; after the move, GetTrack() would read an event that
        // may no longer exist.
        track->UpdateEndOfTrack(transaction, false);
        return true;
    }
    bool done = IsRecording(transaction)
                    ? transaction->Add(std::make_unique<COpMidiEventTimeChg>(this, tick, false))
                    : track->MoveEvent(this, tick, false);
    track->UpdateEndOfTrack(transaction, false);
    return done;
}

bool CMidiTrackEvent::Remove(COperationTransaction* transaction) {
    CMidiTrack* track = GetTrack();
    if (!track)
        return false;
    // Without a recording transaction this destroys the event, so from here on only the locals may
    // be used.
    bool done = IsRecording(transaction) ? transaction->Add(std::make_unique<COpMidiEventDel>(this))
                                         : DeleteFromMeasure();
    track->UpdateEndOfTrack(transaction, false);
    return done;
}

// The caller becomes the owner: dropping the returned pointer destroys the event.
std::unique_ptr<CMidiTrackEvent> CMidiTrackEvent::DetachFromMeasure() {
    return m_measure ? m_measure->RemoveEvent(this) : nullptr;
}

bool CMidiTrackEvent::DeleteFromMeasure() {
    return m_measure && m_measure->DeleteEvent(this);
}
