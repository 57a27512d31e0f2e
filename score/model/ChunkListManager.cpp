/*
 * Filters a selection of score objects down to chords and rests, note heads or vertical events,
 * for code that lays a symbol over them. The usual path is collecting by tag, narrowing to a staff
 * or event, sorting, then reading the range or the ends of the list. The kinds share one route to
 * their place in the score: a note leads to its chord, a chord to its vertical event, and the
 * event to its measure, staff and system column. A chunk whose route breaks off fails the staff
 * filter and sorts first.
 */
#include "score/model/ChunkListManager.h"

#include <algorithm>
#include <utility>

#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"

namespace {

const uint32_t kVerticalEventTag = MakeTag("vert");

// Score order of a vertical event: the column of its measure, then its position; (-1, -1) without one.
std::pair<int32_t, int32_t> OrderKey(const CVerticalEventChunk* event) {
    if (!event)
        return {-1, -1};
    const CMeasure* measure = event->GetMeasure();
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    // Pairs compare column first, so (1, 900) comes before (2, 100). An event whose measure has no
    // system keeps its position but takes column -1.
    return {system ? system->GetColumnIndex() : -1, event->GetPosition()};
}

// False when the event, its measure or the staff is null, so narrowing to a null staff empties a
// list.
bool OnStaff(const CVerticalEventChunk* event, const CStaff* staff) {
    const CMeasure* measure = event ? event->GetMeasure() : nullptr;
    return measure && staff && measure->GetStaff() == staff;
}

const CVerticalEventChunk* EventOf(const CNoteChunk* note) {
    const CDurationChunk* chord = note ? note->GetStem() : nullptr;
    return chord ? chord->GetVerticalEvent() : nullptr;
}

// Widens the extent by the voice chunks of the event.
void AddExtent(const CVerticalEventChunk* event, int32_t& upper, int32_t& lower) {
    if (!event)
        return;
    // Takes in every voice of the event, including chunks that were never collected, such as the
    // rest beside a selected chord.
    for (int voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice) {
        if (const CDurationChunk* chunk = event->GetVoiceChunk(voice)) {
            upper = std::max(upper, chunk->GetUpperBound());
            lower = std::min(lower, chunk->GetLowerBound());
        }
    }
}

// Builds a new list so the survivors keep their order. Dropped chunks are only forgotten, not
// deleted, because the lists do not own them.
template <typename T, typename Keep> int KeepIf(std::vector<T*>& list, Keep keep) {
    std::vector<T*> kept;
    for (T* item : list) {
        if (keep(item))
            kept.push_back(item);
    }
    list = std::move(kept);
    return int(list.size());
}

} // namespace

// ---- Chords and rests
// -----------------------------------------------------------------------------------------

bool CDurationChunkListManager::Takes(uint32_t tag) const {
    return tag == CStemChunk::kTag || tag == CRestChunk::kTag || tag == CTabulatureStemChunk::kTag;
}

// Adds to what earlier calls collected and does not look for duplicates. Takes is virtual, so a
// derived manager narrows the kinds without its own loop.
int CDurationChunkListManager::Collect(const ScoreObjectList& objects) {
    int taken = 0;
    for (CScoreObject* object : objects) {
        if (!object || !Takes(object->GetTag()))
            continue;
        // The tag is only a number, so the cast confirms the class; an object that fails it is
        // neither stored nor counted.
        if (auto* chunk = dynamic_cast<CDurationChunk*>(object)) {
            m_chunks.push_back(chunk);
            ++taken;
        }
    }
    return taken;
}

int CDurationChunkListManager::KeepOnlyStaff(const CStaff* staff) {
    return KeepIf(m_chunks,
                  [staff](const CDurationChunk* chunk) { return OnStaff(chunk->GetVerticalEvent(), staff); });
}

// Chords of different voices in one event have equal keys and stay in collected order.
void CDurationChunkListManager::Sort() {
    std::stable_sort(m_chunks.begin(), m_chunks.end(), [](const CDurationChunk* a, const CDurationChunk* b) {
        return OrderKey(a->GetVerticalEvent()) < OrderKey(b->GetVerticalEvent());
    });
}

// An event reached through two of its chords is measured twice, which changes nothing in a maximum
// or minimum. Bounds 30/10 and 25/5 give upper 30 and lower 5.
void CDurationChunkListManager::GetVerticalExtent(int32_t& upper, int32_t& lower) const {
    upper = 0;
    lower = 0x7FFFFFFF;
    for (const CDurationChunk* chunk : m_chunks)
        AddExtent(chunk->GetVerticalEvent(), upper, lower);
}

bool CStemListManager::Takes(uint32_t tag) const {
    return tag == CStemChunk::kTag;
}

// ---- Note heads
// -----------------------------------------------------------------------------------------------

int CNoteChunkListManager::Collect(const ScoreObjectList& objects) {
    int taken = 0;
    for (CScoreObject* object : objects) {
        if (!object || object->GetTag() != CNoteChunk::kTag)
            continue;
        if (auto* note = dynamic_cast<CNoteChunk*>(object)) {
            m_notes.push_back(note);
            ++taken;
        }
    }
    return taken;
}

int CNoteChunkListManager::KeepOnlyStaff(const CStaff* staff) {
    return KeepIf(m_notes, [staff](const CNoteChunk* note) { return OnStaff(EventOf(note), staff); });
}

// A null event removes every note, including notes that have no event themselves.
int CNoteChunkListManager::KeepOnlyVerticalEvent(const CVerticalEventChunk* event) {
    return KeepIf(m_notes, [event](const CNoteChunk* note) { return event && EventOf(note) == event; });
}

void CNoteChunkListManager::Sort() {
    std::stable_sort(m_notes.begin(), m_notes.end(), [](const CNoteChunk* a, const CNoteChunk* b) {
        const auto keyA = OrderKey(EventOf(a));
        const auto keyB = OrderKey(EventOf(b));
        if (keyA != keyB)
            return keyA < keyB;
        // Within one event the notes run from the smallest position word to the greatest.
        return a->GetPositionWord() < b->GetPositionWord();
    });
}

// On an empty list lowest stays above highest, which tells a caller that there was no note.
void CNoteChunkListManager::GetPositionRange(int32_t& lowest, int32_t& highest) const {
    lowest = 0x7FFFFFFF;
    highest = 0;
    for (const CNoteChunk* note : m_notes) {
        lowest = std::min(lowest, note->GetPositionWord());
        highest = std::max(highest, note->GetPositionWord());
    }
}

// ---- Vertical events
// ------------------------------------------------------------------------------------------

int CVeListManager::Collect(const ScoreObjectList& objects) {
    int taken = 0;
    for (CScoreObject* object : objects) {
        if (!object || object->GetTag() != kVerticalEventTag)
            continue;
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(object)) {
            m_events.push_back(event);
            ++taken;
        }
    }
    return taken;
}

int CVeListManager::KeepOnlyStaff(const CStaff* staff) {
    return KeepIf(m_events, [staff](const CVerticalEventChunk* event) { return OnStaff(event, staff); });
}

void CVeListManager::Sort() {
    std::stable_sort(
        m_events.begin(), m_events.end(),
        [](const CVerticalEventChunk* a, const CVerticalEventChunk* b) { return OrderKey(a) < OrderKey(b); });
}

// Voices without a chunk add nothing, so events with no voice chunks leave the starting values as
// they are.
void CVeListManager::GetVerticalExtent(int32_t& upper, int32_t& lower) const {
    upper = 0;
    lower = 0x7FFFFFFF;
    for (const CVerticalEventChunk* event : m_events)
        AddExtent(event, upper, lower);
}
