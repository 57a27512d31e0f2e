#include "midi/model/MidiMeasure.h"

#include "midi/model/MidiScoreBuilder.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSmallList.h"
#include "midi/model/MidiStylesGroup.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "platform/Arithmetic.h"
#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/undo/MidiStructureOperation.h"

namespace {

// What a measure usually holds, for the lists its passes make: groups (a chord's articulations, a slur, a
// hairpin) and notes. Beyond these the lists move to the heap.
constexpr size_t kUsualGroupCount = 8;
constexpr size_t kUsualNoteCount = 32;
// The room a measure's event list takes with its first event.
constexpr size_t kFirstEventCapacity = 8;

constexpr uint32_t kLabelAddMeasure = 44176;
constexpr uint32_t kLabelRemoveMeasure = 44177;

// The list order of two events of one measure: time, then tier (MidiOrdering.h).
bool KeyBefore(const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
    if (a->GetTimeInMeasure() != b->GetTimeInMeasure())
        return a->GetTimeInMeasure() < b->GetTimeInMeasure();
    return MidiEventTier(a) < MidiEventTier(b);
}

// The first data value a search matches: the key of notes and key pressure, else the subtype.
int32_t DataOf(const CMidiTrackEvent* event) {
    if (const auto* note = dynamic_cast<const CMidiNote*>(event))
        return note->GetKey();
    if (const auto* pressure = dynamic_cast<const CMidiKeyPressure*>(event))
        return pressure->GetKey();
    return event->GetSubType();
}

int32_t TimeByMode(const CMidiTrackEvent* event, int mode) {
    return mode == 1 ? event->GetNotatedTimeInMeasure() : event->GetTimeInMeasure();
}

bool IsAutomaticProgramChange(const CMidiTrackEvent* event) {
    const auto* change = dynamic_cast<const CMidiProgramChange*>(event);
    return change && change->FollowsInstrument();
}

} // namespace

CMidiMeasure::CMidiMeasure(int32_t id) : CMidiRangeSelectionObject(id) {}

CMidiMeasure::~CMidiMeasure() {
    Clear();
    if (m_system)
        m_system->ReleaseMeasure(this);
}

CMeasure* CMidiMeasure::GetScoreMeasure() const {
    return dynamic_cast<CMeasure*>(GetCounterpart());
}

CMidiMeasure* CMidiMeasure::GetPrevious() const {
    return m_track ? m_track->GetMeasure(m_track->GetMeasureIndex(this) - 1) : nullptr;
}

CMidiMeasure* CMidiMeasure::GetNext() const {
    int index = m_track ? m_track->GetMeasureIndex(this) : -1;
    return index >= 0 ? m_track->GetMeasure(index + 1) : nullptr;
}

int32_t CMidiMeasure::GetLength() const {
    return m_system ? m_system->GetLength() : 0;
}

int32_t CMidiMeasure::GetTicksPerBeat() const {
    return m_system ? m_system->GetBeatLength() : 0;
}

int32_t CMidiMeasure::ScoreUnitsToTicks(int32_t value) const {
    return m_system ? m_system->DurationToTicks(value) : 0;
}

void CMidiMeasure::GetTimeSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                                    int32_t& thirtySeconds) const {
    numerator = m_system ? m_system->GetNumerator() : 4;
    denominator = m_system ? m_system->GetDenominator() : 4;
    clocks = m_system ? m_system->GetClocksPerClick() : 120;
    thirtySeconds = m_system ? m_system->GetThirtySecondsPerQuarter() : 8;
}

// ---- Key signature of the slot

CMidiMetaKeySignature* CMidiMeasure::GetKeySignatureEvent(bool fallback) const {
    if (!m_track || !m_system || !m_track->GetPart())
        return nullptr;
    CMidiMetaKeySignature* key = m_system->GetKeySignature(m_track->GetIndex());
    if (!key && fallback)
        key = m_system->GetKeySignature(0);
    return key;
}

void CMidiMeasure::SetKeySignatureValue(int32_t key, bool minor) {
    if (m_track && m_system && m_track->GetPart())
        m_system->SetKeySignature(m_track->GetIndex(), key, minor ? 1 : 0);
}

void CMidiMeasure::RemoveKeySignature() {
    if (m_track && m_system && m_track->GetPart())
        m_system->RemoveKeySignature(m_track->GetIndex());
}

bool CMidiMeasure::SetKeySignatureWithUndo(COperationTransaction* transaction, int32_t key, bool minor) {
    if (CMeasure* measure = GetScoreMeasure()) {
        // The score's key signature changes; its measures' MIDI partners take the new key through the link.
        const uint8_t kind = key > 0 ? CKeySignatureChunk::kSharps : key < 0 ? CKeySignatureChunk::kFlats : 0;
        const int32_t count = ClampToInt32(key < 0 ? -int64_t(key) : int64_t(key));
        return measure->SetKeySignature(transaction, count, kind, false) != nullptr;
    }
    auto* event = dynamic_cast<CMidiMetaKeySignature*>(
        FindNext(nullptr, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaKeySignature));
    if (!event)
        event = dynamic_cast<CMidiMetaKeySignature*>(InsertMidiEvent(
            transaction, this, 0, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaKeySignature));
    return event && event->ChangeKey(transaction, key, minor ? 1 : 0);
}

bool CMidiMeasure::SetRepeatLastWithUndo(COperationTransaction* transaction, bool on) {
    CMeasure* measure = GetScoreMeasure();
    return measure && measure->MakeRepeatLast(transaction, on);
}

bool CMidiMeasure::ReorderVoicesWithUndo(COperationTransaction* transaction) {
    CMeasure* measure = GetScoreMeasure();
    if (!measure)
        return false;
    measure->ReorderVoices(transaction, false, false);
    return true;
}

// ---- Events

size_t CMidiMeasure::SortedPosition(const CMidiTrackEvent* event, size_t from) const {
    size_t position = from;
    while (position < m_events.size() && !KeyBefore(event, m_events[position].get()))
        ++position;
    return position;
}

void CMidiMeasure::SettleSustain(int32_t time) {
    std::vector<size_t> places;
    for (size_t i = 0; i < m_events.size(); ++i) {
        if (m_events[i]->GetTimeInMeasure() == time && m_events[i]->IsSustainEvent())
            places.push_back(i);
    }
    if (places.size() < 2)
        return;
    std::vector<std::unique_ptr<CMidiTrackEvent>> sustain;
    for (size_t place : places)
        sustain.push_back(std::move(m_events[place]));
    std::stable_sort(sustain.begin(), sustain.end(), [](const auto& a, const auto& b) {
        return static_cast<const CMidiControlEvent*>(a.get())->GetValue() <
               static_cast<const CMidiControlEvent*>(b.get())->GetValue();
    });
    for (size_t i = 0; i < places.size(); ++i)
        m_events[places[i]] = std::move(sustain[i]);
}

CMidiMeasure* CMidiMeasure::GetConductorMeasureFor(uint32_t status, int32_t subtype) {
    // Tempo and time signature set the time of the whole system: they live in its first track. A measure
    // that follows a score measure keeps what the score puts there.
    const bool systemWide =
        status == CMidiTrackEvent::kStatusMeta &&
        (subtype == CMidiTrackEvent::kMetaTempo || subtype == CMidiTrackEvent::kMetaTimeSignature);
    if (!systemWide || !m_system || GetScoreMeasure())
        return this;
    CMidiMeasure* first = m_system->GetFirstMeasure();
    return first ? first : this;
}

bool CMidiMeasure::AddEvent(std::unique_ptr<CMidiTrackEvent> event) {
    if (!event)
        return false;
    if (event->m_measure) {
        // Listed by a measure already, which owns it: hand it back untouched instead of destroying it.
        (void)event.release();
        return false;
    }
    if (CMidiMeasure* conductor = GetConductorMeasureFor(event->GetStatusValue(), event->GetSubType());
        conductor != this)
        return conductor->AddEvent(std::move(event));
    CMidiTrackEvent* added = event.get();
    size_t position = SortedPosition(added, 0);
    // A measure of notes holds each with its end marker: room for a few at once spares the list's first
    // regrowths, which a whole-score build would otherwise pay in every measure.
    if (m_events.capacity() == 0)
        m_events.reserve(kFirstEventCapacity);
    m_events.insert(m_events.begin() + std::ptrdiff_t(position), std::move(event));
    added->m_measure = this;
    SettleSustain(added->GetTimeInMeasure());
    if (m_track)
        added->OnTrackUse(m_track, true);
    added->OnAttached();
    return true;
}

std::unique_ptr<CMidiTrackEvent> CMidiMeasure::RemoveEvent(CMidiTrackEvent* event) {
    int index = IndexOfEvent(event);
    if (index < 0)
        return nullptr;
    std::unique_ptr<CMidiTrackEvent> removed = std::move(m_events[size_t(index)]);
    m_events.erase(m_events.begin() + index);
    removed->m_measure = nullptr;
    // Taken out of the list first, so that the use bookkeeping (which may remove an automatic program change
    // of this measure) never finds it again.
    if (m_track)
        removed->OnTrackUse(m_track, false);
    removed->OnDetached(false);
    return removed;
}

bool CMidiMeasure::DeleteEvent(CMidiTrackEvent* event) {
    int index = IndexOfEvent(event);
    if (index < 0)
        return false;
    std::unique_ptr<CMidiTrackEvent> removed = std::move(m_events[size_t(index)]);
    m_events.erase(m_events.begin() + index);
    removed->m_measure = nullptr;
    if (m_track)
        removed->OnTrackUse(m_track, false);
    removed->OnDetached(true);
    removed.reset();
    return true;
}

void CMidiMeasure::InsertEventSorted(CMidiTrackEvent* event, CMidiTrackEvent* after) {
    int index = IndexOfEvent(event);
    if (index < 0)
        return;
    size_t from = 0;
    if (after) {
        int afterIndex = IndexOfEvent(after);
        if (afterIndex < 0) {
            std::unique_ptr<CMidiTrackEvent> moved = std::move(m_events[size_t(index)]);
            m_events.erase(m_events.begin() + index);
            m_events.push_back(std::move(moved));
            return;
        }
        from = size_t(afterIndex) + 1;
    }
    bool inPlace =
        size_t(index) >= from && (index == 0 || !KeyBefore(event, m_events[size_t(index) - 1].get())) &&
        (size_t(index) + 1 >= m_events.size() || !KeyBefore(m_events[size_t(index) + 1].get(), event));
    if (!inPlace) {
        std::unique_ptr<CMidiTrackEvent> moved = std::move(m_events[size_t(index)]);
        m_events.erase(m_events.begin() + index);
        if (size_t(index) < from)
            --from;
        size_t position = SortedPosition(event, std::min(from, m_events.size()));
        m_events.insert(m_events.begin() + std::ptrdiff_t(position), std::move(moved));
    }
    SettleSustain(event->GetTimeInMeasure());
    if (auto* duration = dynamic_cast<CMidiDurationEvent*>(event)) {
        CMidiDurationEndEvent* marker = duration->GetEndEvent();
        if (marker && marker->GetMeasure() == this)
            InsertEventSorted(marker, event);
    }
}

bool CMidiMeasure::RefileEndEvent(CMidiDurationEndEvent* marker, int32_t time, int32_t notatedTime) {
    const int index = IndexOfEvent(marker);
    if (index < 0)
        return false;
    marker->m_time = time;
    marker->m_notatedTime = notatedTime;
    // The scan passes over the marker itself (it never sorts before itself), so the place it finds lies one
    // further on when it lies after the marker's own.
    const auto from = std::ptrdiff_t(index);
    auto to = std::ptrdiff_t(SortedPosition(marker, 0));
    if (to > from)
        --to;
    const auto first = m_events.begin();
    if (to < from)
        std::rotate(first + to, first + from, first + from + 1);
    else if (to > from)
        std::rotate(first + from, first + from + 1, first + to + 1);
    return true;
}

void CMidiMeasure::Clear() {
    RemoveAllGroups();
    // Deleting a piece of a tie chain may give a neighbour in this measure a marker; every round removes one
    // note or marker for good, so the loop ends.
    while (!m_events.empty())
        DeleteEvent(m_events.back().get());
}

void CMidiMeasure::ClearWithUndo(COperationTransaction* transaction) {
    RemoveAllGroups();
    // End markers go with their notes; the end of track and the automatic program changes belong to the
    // track, which keeps them in step with the remaining events (removing them would only re-create them).
    // A tie chain that reaches into this measure from an earlier one is cut at this measure's start, with
    // undo, so that undoing the deletion gives the chain its length back once the measure is there again.
    std::vector<std::pair<CMidiNote*, int32_t>> cuts;
    for (const auto& event : m_events) {
        auto* piece = dynamic_cast<CMidiNote*>(event.get());
        if (!piece || !piece->GetTiedFrom() || piece->GetTiedFrom()->GetMeasure() == this)
            continue;
        CMidiNote* head = piece->GetFirstTiedNote();
        int64_t before = 0;
        for (CMidiNote* n = head; n && n != piece; n = n->GetTiedTo())
            before += n->GetDuration();
        cuts.emplace_back(head, ClampToInt32(before));
    }
    for (const auto& [head, length] : cuts)
        head->ChangeTiedDuration(transaction, length);
    // The key event of a measure linked to a score measure with a key signature stays: it plays the score
    // measure's key, which clearing the measure's content leaves in place.
    const CMeasure* scoreMeasure = GetScoreMeasure();
    const bool keepsKey = scoreMeasure && scoreMeasure->GetKeySignature();
    // Continuation pieces go with their chain's first note.
    auto removable = [this, keepsKey]() -> CMidiTrackEvent* {
        for (const auto& event : m_events) {
            if (event->IsNoteOff() || event->IsEndOfTrack() || IsAutomaticProgramChange(event.get()))
                continue;
            if (keepsKey && dynamic_cast<const CMidiMetaKeySignature*>(event.get()))
                continue;
            if (auto* piece = dynamic_cast<CMidiNote*>(event.get()); piece && piece->GetTiedFrom())
                continue;
            return event.get();
        }
        return nullptr;
    };
    while (CMidiTrackEvent* event = removable()) {
        if (event->GetGeneratingGroup()) {
            DeleteEvent(event);
            continue;
        }
        int32_t id = event->GetId();
        event->Remove(transaction);
        if (FindEventById(id) == event) {
            // The removal failed: drop the event directly rather than loop on it.
            DeleteEvent(event);
        }
    }
}

void CMidiMeasure::SortEvents(int mode) {
    // Measures are sorted after every recomputation and are nearly always in order already.
    if (IsInMidiEventOrder(m_events, mode == 1))
        return;
    std::vector<CMidiTrackEvent*> order;
    order.reserve(m_events.size());
    for (const auto& event : m_events)
        order.push_back(event.get());
    SortMidiEvents(order, mode == 1);
    // The owners are released and taken back in the new order; nothing can fail in between.
    for (auto& event : m_events)
        static_cast<void>(event.release());
    for (size_t i = 0; i < order.size(); ++i)
        m_events[i].reset(order[i]);
}

CMidiTrackEvent* CMidiMeasure::GetEvent(int i) const {
    return i >= 0 && i < GetEventCount() ? m_events[size_t(i)].get() : nullptr;
}

int CMidiMeasure::IndexOfEvent(const CMidiTrackEvent* event) const {
    if (!event)
        return -1;
    for (size_t i = 0; i < m_events.size(); ++i) {
        if (m_events[i].get() == event)
            return int(i);
    }
    return -1;
}

CMidiTrackEvent* CMidiMeasure::FindEventById(int32_t id) const {
    for (const auto& event : m_events) {
        if (event->GetId() == id)
            return event.get();
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::GetNextEvent(const CMidiTrackEvent* event) const {
    if (!event)
        return GetEvent(0);
    int index = IndexOfEvent(event);
    return index >= 0 ? GetEvent(index + 1) : nullptr;
}

CMidiTrackEvent* CMidiMeasure::GetPrevEvent(const CMidiTrackEvent* event) const {
    if (!event)
        return GetEvent(GetEventCount() - 1);
    int index = IndexOfEvent(event);
    return index > 0 ? GetEvent(index - 1) : nullptr;
}

bool CMidiMeasure::Matches(const CMidiTrackEvent* event, uint32_t status, int32_t data) {
    return event->GetStatusValue() == status && DataOf(event) == data;
}

CMidiTrackEvent* CMidiMeasure::FindNext(const CMidiTrackEvent* after, uint32_t status, int32_t data) const {
    int start = after ? IndexOfEvent(after) + 1 : 0;
    if (after && start == 0)
        return nullptr;
    for (int i = start; i < GetEventCount(); ++i) {
        if (Matches(m_events[size_t(i)].get(), status, data))
            return m_events[size_t(i)].get();
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindPrev(const CMidiTrackEvent* before, uint32_t status, int32_t data) const {
    int start = before ? IndexOfEvent(before) - 1 : GetEventCount() - 1;
    for (int i = start; i >= 0; --i) {
        if (Matches(m_events[size_t(i)].get(), status, data))
            return m_events[size_t(i)].get();
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindFirstAtOrAfter(int32_t tick, int mode) const {
    for (const auto& event : m_events) {
        if (TimeByMode(event.get(), mode) >= tick)
            return event.get();
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastBefore(int32_t tick, int mode) const {
    CMidiTrackEvent* found = nullptr;
    for (const auto& event : m_events) {
        if (TimeByMode(event.get(), mode) < tick)
            found = event.get();
    }
    return found;
}

CMidiTrackEvent* CMidiMeasure::FindFirstMatchAtOrAfter(int32_t tick, uint32_t status, int32_t data) const {
    for (const auto& event : m_events) {
        if (event->GetTimeInMeasure() >= tick && Matches(event.get(), status, data))
            return event.get();
    }
    return nullptr;
}

CMidiTrackEvent* CMidiMeasure::FindLastMatchBefore(int32_t tick, uint32_t status, int32_t data) const {
    CMidiTrackEvent* found = nullptr;
    for (const auto& event : m_events) {
        if (event->GetTimeInMeasure() >= tick)
            break;
        if (Matches(event.get(), status, data))
            found = event.get();
    }
    return found;
}

CMidiTrackEvent* CMidiMeasure::FindNoteOn(int32_t tick, int32_t key) const {
    for (const auto& event : m_events) {
        const auto* note = dynamic_cast<const CMidiNote*>(event.get());
        if (note && note->GetStatusValue() == CMidiTrackEvent::kStatusNoteOn &&
            note->GetTimeInMeasure() == tick && note->GetKey() == key)
            return event.get();
    }
    return nullptr;
}

bool CMidiMeasure::HasMarked() const {
    return IsMarked() ||
           std::any_of(m_events.begin(), m_events.end(), [](const auto& e) { return e->IsMarked(); });
}

bool CMidiMeasure::HasFlagged() const {
    return std::any_of(m_events.begin(), m_events.end(), [](const auto& e) { return e->IsFlagged(); });
}

void CMidiMeasure::ReleaseEventLinks() {
    for (const auto& event : m_events)
        event->ReleaseCounterpart();
}

void CMidiMeasure::ComputeKeyRange() {
    m_lowestKey = m_highestKey = -1;
    // A note without length is not drawn, so it takes no room in the range; the notes after it still do.
    for (const auto& event : m_events) {
        const auto* note = dynamic_cast<const CMidiNote*>(event.get());
        if (!note || note->GetStatusValue() != CMidiTrackEvent::kStatusNoteOn || note->GetDuration() <= 0)
            continue;
        m_lowestKey = m_lowestKey < 0 ? note->GetKey() : std::min(m_lowestKey, note->GetKey());
        m_highestKey = std::max(m_highestKey, note->GetKey());
    }
}

void CMidiMeasure::ComputeVoicesUsed() {
    m_voicesUsed.fill(false);
    for (const auto& event : m_events) {
        const auto* note = dynamic_cast<const CMidiNote*>(event.get());
        if (!note || note->GetStatusValue() != CMidiTrackEvent::kStatusNoteOn)
            continue;
        int32_t voice = note->GetVoice();
        if (voice >= 0 && voice < 4)
            m_voicesUsed[size_t(voice)] = true;
    }
}

void CMidiMeasure::CollectKeys(int64_t& sum, int32_t& count, uint8_t* table) const {
    for (const auto& event : m_events) {
        const auto* note = dynamic_cast<const CMidiNote*>(event.get());
        if (!note || note->GetStatusValue() != CMidiTrackEvent::kStatusNoteOn)
            continue;
        sum += note->GetKey();
        ++count;
        if (table)
            table[note->GetKey() & 0x7F] = 1;
    }
}

void CMidiMeasure::RegisterUse(CMidiTrackEvent* event, bool add) {
    if (m_track)
        event->OnTrackUse(m_track, add);
}

void CMidiMeasure::RegisterInstrumentUses() {
    // A snapshot: registering may add an automatic program change to this very measure, which registers
    // itself as it is added.
    std::vector<CMidiTrackEvent*> events;
    for (const auto& event : m_events)
        events.push_back(event.get());
    for (CMidiTrackEvent* event : events)
        RegisterUse(event, true);
}

void CMidiMeasure::UnregisterInstrumentUses() {
    std::vector<int32_t> ids;
    for (const auto& event : m_events)
        ids.push_back(event->GetId());
    for (size_t i = 0; i < ids.size(); ++i) {
        // Looked up again: unregistering may remove an automatic program change of this measure.
        if (i < m_events.size())
            RegisterUse(m_events[i].get(), false);
    }
}

// ---- Groups

CMidiNoteGroup* CMidiMeasure::GetGroup(int i) const {
    return i >= 0 && i < GetGroupCount() ? m_groups[size_t(i)] : nullptr;
}

bool CMidiMeasure::AddGroup(CMidiNoteGroup* group) {
    return group && group->RegisterMeasure(this);
}

bool CMidiMeasure::RemoveGroup(CMidiNoteGroup* group) {
    return group && group->UnregisterMeasure(this);
}

void CMidiMeasure::RemoveAllGroups() {
    while (!m_groups.empty()) {
        CMidiNoteGroup* group = m_groups.front();
        if (!RemoveGroup(group) && !m_groups.empty() && m_groups.front() == group)
            m_groups.erase(m_groups.begin());
    }
}

void CMidiMeasure::SortGroups() {
    SortNoteGroups(m_groups);
}

// ---- Recursive selection operations

void CMidiMeasure::SelectAll(bool self) {
    if (self)
        Select();
    for (const auto& event : m_events)
        event->Select();
}

void CMidiMeasure::DeselectAll(bool self) {
    for (const auto& event : m_events)
        event->Deselect();
    if (self)
        Deselect();
}

void CMidiMeasure::MarkTimeRange(int32_t start, int32_t end, uint32_t mask) {
    if (start < GetLength())
        SetMarkedRange(start, end);
    else
        SetMarkedRange(-1, -1);
    Mark();
    int32_t rangeStart = GetMarkedStart();
    int32_t rangeEnd = GetMarkedEnd();
    for (const auto& event : m_events) {
        int32_t time = event->GetTimeInMeasure();
        if (rangeStart >= 0 && time < rangeStart)
            continue;
        if (rangeEnd >= 0 && time > rangeEnd)
            break;
        bool pass = true;
        if (const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event.get())) {
            int32_t channel = channelEvent->GetChannel();
            pass = channel >= 0 && channel < 32 && (mask & (1u << channel)) != 0;
        }
        if (pass)
            event->Mark();
    }
}

void CMidiMeasure::MarkAll(bool self) {
    ClearMarkedRange();
    if (self)
        Mark();
    for (const auto& event : m_events)
        event->Mark();
}

void CMidiMeasure::UnmarkAll(bool self) {
    ClearMarkedRange();
    for (const auto& event : m_events)
        event->Unmark();
    if (self)
        Unmark();
}

void CMidiMeasure::SetFlaggedAll(bool value, bool self) {
    for (const auto& event : m_events)
        event->SetFlagged(value);
    if (self)
        SetFlagged(value);
}

void CMidiMeasure::FlagMarkedAll(bool self) {
    for (const auto& event : m_events)
        event->FlagMarked();
    if (self)
        FlagMarked();
}

// ---- Recomputation

void CMidiMeasure::MarkChanged(bool reapply) {
    CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
    if (!part)
        return;
    part->GetChangeSet().Add(this);
    if (reapply) {
        // The styles first: they may reach into the neighbouring measures.
        m_track->GetStylesGroup().ApplyToMeasure(this);
        const CMidiSmallList<CMidiNoteGroup*, kUsualGroupCount> groups(m_groups.begin(), m_groups.end());
        for (CMidiNoteGroup* group : groups)
            group->ApplyToMeasure(this);
    }
}

void CMidiMeasure::ApplyChanges(bool perform) {
    if (CMidiPart* part = m_track ? m_track->GetPart() : nullptr)
        part->ApplyChanges(perform);
}

void CMidiMeasure::Refresh(bool perform) {
    // Every event that is not generated and not a note-off is re-derived from its score chunk; an event
    // without a linked chunk (or a controller event without a linked control) stays as it is. The list is
    // copied first: re-deriving re-sorts the events.
    std::vector<CMidiTrackEvent*> events;
    events.reserve(m_events.size());
    for (const auto& event : m_events) {
        auto* control = dynamic_cast<CMidiControlEvent*>(event.get());
        if (!event->GetGeneratingGroup() && !dynamic_cast<CMidiDurationEndEvent*>(event.get()) &&
            (event->GetCounterpart() || (control && control->GetSource())))
            events.push_back(event.get());
    }
    for (CMidiTrackEvent* event : events) {
        if (IndexOfEvent(event) >= 0)
            RefreshEventFromChunk(event);
    }
    if (perform)
        Perform();
    else
        SortByTime();
}

void CMidiMeasure::Perform() {
    if (!m_track)
        return;
    // The styles' first pass, the groups in their order, the styles' second pass.
    CMidiStylesGroup& styles = m_track->GetStylesGroup();
    styles.PreApply(this);
    SortGroups();
    // A group's rule may make or drop groups of the measure: the pass goes over the list as it was.
    const CMidiSmallList<CMidiNoteGroup*, kUsualGroupCount> groups(m_groups.begin(), m_groups.end());
    for (CMidiNoteGroup* group : groups)
        group->Apply(this);
    styles.PostApply(this);
    if (!m_groups.empty()) {
        ResolveOverlaps();
        RemoveDuplicateTempos();
    }
    SortByTime();
}

void CMidiMeasure::ResolveOverlaps() {
    CMidiSmallList<int32_t, kUsualNoteCount> candidates;
    for (const auto& event : m_events) {
        const CMidiNote* note = event->AsMidiNote();
        if (!note || note->GetStatusValue() != CMidiTrackEvent::kStatusNoteOn)
            continue;
        if (note->GetTiedFrom() && note->GetTiedFrom()->GetMeasure() == this)
            continue;
        candidates.push_back(note->GetId());
    }
    // The last note per score voice and key: a measure holds a few, so a short list is searched.
    struct SLastNote {
        int32_t voice = 0;
        int32_t key = 0;
        CMidiNote* note = nullptr;
    };
    CMidiSmallList<SLastNote, kUsualNoteCount> last;
    auto lastOf = [&last](int32_t voice, int32_t key) -> CMidiNote*& {
        for (SLastNote& entry : last) {
            if (entry.voice == voice && entry.key == key)
                return entry.note;
        }
        last.push_back(SLastNote{voice, key, nullptr});
        return (last.end() - 1)->note;
    };
    auto destroy = [this](CMidiNote* note) {
        CMidiNote* previous = note->GetChainPrevious();
        CMidiNote* next = note->GetChainNext();
        DeleteEvent(note);
        if (previous)
            previous->SetChainNext(next);
    };
    for (int32_t id : candidates) {
        CMidiTrackEvent* found = FindEventById(id);
        CMidiNote* n = found ? found->AsMidiNote() : nullptr;
        if (!n || !n->GetInstrument())
            continue;
        int32_t voice = -1;
        if (!n->GetInstrument()->GetStaffLink(&voice) || voice < 0 || voice > 3)
            continue;
        int32_t key = n->GetKey();
        CMidiNote*& entry = lastOf(voice, key);
        CMidiNote* p = entry;
        if (p && IndexOfEvent(p) < 0)
            p = nullptr;
        int64_t t = n->GetTimeInMeasure();
        int64_t d = n->GetDuration();
        bool destroyed = false;
        if (p) {
            int64_t e = int64_t(p->GetTimeInMeasure()) + p->GetDuration();
            if (t < e) {
                if (n->GetGeneratingGroup()) {
                    if (!n->GetTiedFrom() && t + d - e > 0) {
                        n->SetTime(int32_t(e));
                        n->SetDuration(int32_t(t + d - e));
                    } else {
                        destroy(n);
                        destroyed = true;
                    }
                } else if (p->GetGeneratingGroup()) {
                    int64_t length = t - p->GetTimeInMeasure();
                    if (p->GetTiedTo() || length <= 0)
                        destroy(p);
                    else
                        p->SetDuration(int32_t(length));
                } else if (p->GetGroupCount() > 0 && !p->GetTiedTo()) {
                    int64_t length = t - p->GetTimeInMeasure();
                    if (length > 0)
                        p->SetDuration(int32_t(length));
                } else if (n->GetGroupCount() > 0 && !n->GetTiedFrom() && t + d > e) {
                    n->SetTime(int32_t(e));
                    n->SetDuration(int32_t(t + d - e));
                }
            }
        }
        entry = destroyed ? nullptr : n;
    }
}

void CMidiMeasure::RemoveDuplicateTempos() {
    std::vector<CMidiTempo*> tempos;
    for (const auto& event : m_events) {
        // Tempo events are meta events: the status answers for most events without a cast.
        if (event->GetStatusValue() != CMidiTrackEvent::kStatusMeta)
            continue;
        if (auto* tempo = dynamic_cast<CMidiTempo*>(event.get()))
            tempos.push_back(tempo);
    }
    std::vector<CMidiTempo*> doomed;
    for (size_t i = 0; i < tempos.size(); ++i) {
        bool lastOfRun =
            i + 1 == tempos.size() || tempos[i + 1]->GetTimeInMeasure() != tempos[i]->GetTimeInMeasure();
        if (!lastOfRun && tempos[i]->GetGeneratingGroup())
            doomed.push_back(tempos[i]);
    }
    for (CMidiTempo* tempo : doomed)
        DeleteEvent(tempo);
}

void CMidiMeasure::SplitEventsToTracks(const std::vector<CMidiTrack*>& tracksByChannel,
                                       CMidiTrack* defaultTrack) {
    CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
    if (!part || !m_system)
        return;
    auto byChannel = [&tracksByChannel, defaultTrack](int32_t channel) {
        if (channel >= 0 && size_t(channel) < tracksByChannel.size() && tracksByChannel[size_t(channel)])
            return tracksByChannel[size_t(channel)];
        return defaultTrack;
    };
    std::vector<int32_t> ids;
    for (const auto& event : m_events)
        ids.push_back(event->GetId());
    for (int32_t id : ids) {
        CMidiTrackEvent* event = FindEventById(id);
        if (!event || event->IsNoteOff() || event->IsEndOfTrack())
            continue;
        CMidiTrack* target = defaultTrack;
        if (const auto* channelEvent = dynamic_cast<const CMidiEvent*>(event)) {
            if (channelEvent->GetInstrument())
                target = byChannel(channelEvent->GetInstrument()->GetChannel());
        } else if (event->GetStatusValue() == CMidiTrackEvent::kStatusMeta) {
            int32_t type = event->GetSubType();
            if (type == CMidiTrackEvent::kMetaTempo || type == CMidiTrackEvent::kMetaTimeSignature) {
                target = part->GetTrack(0);
            } else if (type == CMidiTrackEvent::kMetaKeySignature) {
                target = part->GetTrack(0);
                const auto* key = static_cast<const CMidiMetaKeySignature*>(event);
                for (int i = 1; i < part->GetTrackCount(); ++i) {
                    if (part->GetTrack(i) != m_track)
                        m_system->SetKeySignature(i, key->GetSharps(), key->GetMode());
                }
            } else if (type == CMidiTrackEvent::kMetaInstrumentName) {
                const auto* name = static_cast<const CMidiInstrumentNameText*>(event);
                if (name->GetInstrument())
                    target = byChannel(name->GetInstrument()->GetChannel());
            }
        }
        CMidiMeasure* destination = target ? m_system->GetMeasureOf(target) : nullptr;
        if (!destination || destination == this)
            continue;
        // Re-looked up: moving an earlier event may have moved or replaced this one.
        event = FindEventById(id);
        if (event)
            destination->AddEvent(RemoveEvent(event));
    }
}

// ---- Undoable structure edits

bool CMidiMeasure::DeleteWithUndo(COperationTransaction* transaction) {
    CMidiTrack* track = m_track;
    if (!track)
        return false;
    CMidiUndoGroup group(transaction, kLabelRemoveMeasure);
    ClearWithUndo(transaction);
    // The track's end of track leaves with undo too, so that undoing the deletion puts it back; the track
    // then places a new one in its remaining measures.
    for (int i = GetEventCount() - 1; i >= 0; --i) {
        CMidiTrackEvent* event = GetEvent(i);
        if (event && event->IsEndOfTrack())
            event->Remove(transaction);
    }
    bool done = IsRecording(transaction) ? transaction->Add(std::make_unique<COpMidiMeasureDel>(this))
                                         : track->RemoveMeasure(this, false) != nullptr;
    track->UpdateEndOfTrack(transaction, false);
    return done;
}

CMidiMeasure* AddMeasureWithUndo(COperationTransaction* transaction, CMidiTrack* track, CMidiSystem* system) {
    if (!track || !system || !track->GetPart())
        return nullptr;
    CMidiUndoGroup group(transaction, kLabelAddMeasure);
    CMidi* midi = track->GetPart()->GetMidi();
    int32_t id = transaction ? transaction->NewObjectId() : midi ? midi->NewObjectId() : 0;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpMidiMeasureIns>(track, system, id));
    else
        InsertMidiMeasure(track, system, id);
    track->UpdateEndOfTrack(transaction, false);
    return system->GetMeasureOf(track);
}
