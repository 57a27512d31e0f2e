/*
 * Owns the measures of one MIDI track in order and keeps the systems' slots, the instrument use
 * counts, the automatic program changes and the end of track in step with them. Single measures
 * enter through FileMeasure and leave through RemoveMeasure, which renumber the list before they
 * settle the rest. Events are placed by absolute tick: the part supplies the system for the tick,
 * and the event gets a time relative to that system's start and goes into this track's measure
 * there. A note that crosses a measure's end is a chain of tied pieces, which SetNoteDuration lays
 * out.
 */
#include "midi/model/MidiTrack.h"

#include <algorithm>
#include <cstdio>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStyle.h"
#include "midi/model/MidiStylesGroup.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiUndoGroup.h"
#include "platform/Arithmetic.h"
#include "platform/StringTable.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/MidiEventOperation.h"
#include "score/undo/MidiStructureOperation.h"

namespace {

constexpr uint32_t kLabelAddTrack = 44170;
constexpr uint32_t kLabelRemoveTrack = 44171;
constexpr uint32_t kLabelCreateStaff = 44112;

// A track whose first measure changed (it left, or another came before it) keeps its automatic program
// changes in its first measure: a change that went with the old first measure is made again, and one left in
// a later measure is made again in the first.
void ReseatAutomaticProgramChanges(CMidiTrack& track) {
    CMidiMeasure* first = track.GetFirstMeasure();
    // The same condition as KeepsAutomaticProgramChanges: other tracks have no automatic changes
    // to look after.
    if (!first || !(track.GetStaff() || track.IsDrumTrack()))
        return;
    // The instruments are copied out first: making or deleting an automatic change alters the use
    // counts, because the change is itself a use, and that must not happen during a walk over the
    // map.
    std::vector<CMidiInstrument*> used;
    for (const auto& [instrument, count] : track.GetInstrumentUses())
        used.push_back(instrument);
    for (CMidiInstrument* instrument : used) {
        CMidiProgramChange* change = track.FindAutomaticProgramChange(instrument);
        if (change && change->GetMeasure() == first)
            continue;
        if (change)
            track.RemoveAutomaticProgramChange(instrument);
        // The count is read again after the removal. An instrument whose only use was the old
        // change has nothing left that needs a program, so no new change is made for it.
        if (track.GetInstrumentUseCount(instrument) > 0)
            track.EnsureAutomaticProgramChange(instrument);
    }
}

// Formats a string-table text with printf fields (the texts are the program's own).
std::string FormatText(uint32_t id, unsigned a, unsigned b, const std::string& name) {
    std::string format = LoadString(id);
    char buffer[512];
    int written = 0;
    // The id decides which arguments are passed, so each text must hold fields that match its case
    // in type and order: two numbers, two numbers and the name, one number, or one number and the
    // name.
    switch (id) {
    case 24756:
        written = std::snprintf(buffer, sizeof buffer, format.c_str(), a, b);
        break;
    case 24757:
        written = std::snprintf(buffer, sizeof buffer, format.c_str(), a, b, name.c_str());
        break;
    case 24758:
        written = std::snprintf(buffer, sizeof buffer, format.c_str(), a);
        break;
    default:
        written = std::snprintf(buffer, sizeof buffer, format.c_str(), a, name.c_str());
        break;
    }
    if (written < 0)
        return {};
    // snprintf returns the length of the full text without its terminator. A result of 511 still
    // fits the buffer; from 512 on the text was cut, so it is formatted again into a string with
    // one extra character for the terminator, which the resize then takes off.
    if (size_t(written) >= sizeof buffer) {
        std::string large(size_t(written) + 1, '\0');
        if (id == 24756)
            std::snprintf(large.data(), large.size(), format.c_str(), a, b);
        else if (id == 24757)
            std::snprintf(large.data(), large.size(), format.c_str(), a, b, name.c_str());
        else if (id == 24758)
            std::snprintf(large.data(), large.size(), format.c_str(), a);
        else
            std::snprintf(large.data(), large.size(), format.c_str(), a, name.c_str());
        large.resize(size_t(written));
        return large;
    }
    return std::string(buffer, size_t(written));
}

} // namespace

// Orders by object id, a null pointer counting as -1. The addresses decide only between equal ids,
// so that two different instruments do not count as the same key.
bool MidiInstrumentIdLess::operator()(const CMidiInstrument* a, const CMidiInstrument* b) const {
    int32_t idA = a ? a->GetId() : -1;
    int32_t idB = b ? b->GetId() : -1;
    if (idA != idB)
        return idA < idB;
    return std::less<const CMidiInstrument*>()(a, b);
}

CMidiTrack::CMidiTrack(int32_t id, CMidiPart* part, bool conductor)
    : CMidiRangeSelectionObject(id), m_part(part), m_conductor(conductor) {}

CMidiTrack::~CMidiTrack() {
    ClearMeasures();
}

// Null when there is no counterpart or it is not a staff. With a staff, the track's name is read
// from it and removing the track goes through the staff's own deletion.
CStaff* CMidiTrack::GetStaff() const {
    return dynamic_cast<CStaff*>(GetCounterpart());
}

bool CMidiTrack::IsDrumTrack() const {
    return m_part && m_part->GetDrumTrackIfAny() == this;
}

// The index is counted on from the part's first track number: with a first number of 5, the track
// at index 2 gets 7.
int CMidiTrack::GetGlobalNumber() const {
    return (m_part ? m_part->GetFirstTrackNumber() : 0) + m_index;
}

// A track can know its part before the part lists it. Until then AppendMeasure and InsertMeasure
// do not look for a system by position.
bool CMidiTrack::IsListed() const {
    return m_part && m_part->GetTrackIndex(this) >= 0;
}

CMidiMeasure* CMidiTrack::GetMeasure(int i) const {
    return i >= 0 && i < GetMeasureCount() ? m_measures[size_t(i)].get() : nullptr;
}

int CMidiTrack::GetMeasureIndex(const CMidiMeasure* measure) const {
    if (!measure || measure->GetTrack() != this)
        return -1;
    // Every measure knows its place, so that walks from measure to measure stay linear.
    int index = measure->m_indexInTrack;
    // The stored number is checked against the list, so a number that does not fit gives -1 and
    // not the place of another measure.
    return GetMeasure(index) == measure ? index : -1;
}

// Has to follow each insertion into or erasure from the list, starting at the first position that
// moved, because GetMeasureIndex relies on the stored numbers.
void CMidiTrack::RenumberMeasures(int from) {
    for (size_t i = size_t(std::max(from, 0)); i < m_measures.size(); ++i)
        m_measures[i]->m_indexInTrack = int(i);
}

CMidiMeasure* CMidiTrack::FindMeasureById(int32_t id) const {
    for (const auto& measure : m_measures) {
        if (measure->GetId() == id)
            return measure.get();
    }
    return nullptr;
}

CMidiMeasure* CMidiTrack::GetMeasureAt(int32_t tick, bool atEnd) const {
    CMidiSystem* system = m_part ? m_part->FindSystemAt(tick, atEnd) : nullptr;
    return system ? system->GetMeasureOf(this) : nullptr;
}

// Where GetMeasureAt only looks a system up, this asks the part to extend itself to the tick and
// hands the transaction on for that.
CMidiMeasure* CMidiTrack::GetMeasureAtEnsure(COperationTransaction* transaction, int32_t tick, bool atEnd) {
    CMidiSystem* system = m_part ? m_part->ExtendToTick(transaction, tick, atEnd) : nullptr;
    return system ? system->GetMeasureOf(this) : nullptr;
}

// ---- Measure list

bool CMidiTrack::AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    // The index -1 makes FileMeasure refuse the call, and it also deals there with a measure that
    // another track owns.
    if (!measure || measure->m_track)
        return FileMeasure(-1, std::move(measure), nullptr);
    if (!system && IsListed()) {
        // The new measure's position is the current count, and it pairs with the system at that
        // same index. If the part has no such system, one is inserted at its end with this track
        // as the exception, because this track's measure is the one about to be filed.
        system = m_part->GetSystem(GetMeasureCount());
        if (!system)
            system = m_part->InsertSystemExcept(this, m_part->NewObjectId(), m_part->GetSystemCount());
    }
    return FileMeasure(GetMeasureCount(), std::move(measure), system);
}

bool CMidiTrack::InsertMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > GetMeasureCount())
        return FileMeasure(-1, std::move(measure), nullptr);
    // Unlike AppendMeasure, this makes no system: where none stands at the index, the measure is
    // filed without a slot.
    if (!system && IsListed())
        system = m_part->GetSystem(index);
    return FileMeasure(index, std::move(measure), system);
}

// Takes the measure over when it returns true. A free measure refused for its index is destroyed
// with the parameter, while one that another track owns is let go of and stays with that track.
bool CMidiTrack::FileMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    if (!measure)
        return false;
    if (measure->m_track) {
        // Another track owns it: leave it there rather than destroy a listed measure.
        (void)measure.release();
        return false;
    }
    if (index < 0 || index > GetMeasureCount())
        return false;
    if (m_part)
        m_part->StopIfPlaying();
    CMidiMeasure* filed = measure.get();
    // Owner and number are set before the slot and the uses are touched, since GetMeasureIndex
    // answers -1 without them.
    filed->m_track = this;
    m_measures.insert(m_measures.begin() + index, std::move(measure));
    RenumberMeasures(index);
    if (system)
        system->SetMeasure(m_part ? m_part->GetTrackIndex(this) : -1, filed);
    // Has to come after the insertion: the first use of an instrument makes an automatic program
    // change, and that needs a first measure in the list to go into.
    filed->RegisterInstrumentUses();
    // Only a measure put before others can push the automatic changes out of first place; a single
    // measure has no later one to fetch them from.
    if (index == 0 && GetMeasureCount() > 1)
        ReseatAutomaticProgramChanges(*this);
    // A whole build files thousands of measures in a row: the end of track is made with the first and put in
    // place once they are all filed, instead of moving from measure to measure.
    if (!m_part || !m_part->IsBuilding() || GetMeasureCount() == 1)
        SyncEndOfTrack();
    FillDrumTrack(system);
    return true;
}

// Hands the measure to the caller with no track, no slot and no counted uses, or returns null when
// it is not in this track. With shiftSlots the later measures move up one system; without it the
// slot stays empty.
std::unique_ptr<CMidiMeasure> CMidiTrack::RemoveMeasure(CMidiMeasure* measure, bool shiftSlots) {
    int position = GetMeasureIndex(measure);
    if (position < 0)
        return nullptr;
    if (m_part)
        m_part->StopIfPlaying();
    // The end of track belongs to the track: it does not leave with the measure.
    for (int i = measure->GetEventCount() - 1; i >= 0; --i) {
        CMidiTrackEvent* event = measure->GetEvent(i);
        if (event && event->IsEndOfTrack())
            measure->DeleteEvent(event);
    }
    // The automatic program changes leave first, one by one: unregistered with the rest of the measure, the
    // last-use rule would find them still listed and delete them, taking their use away a second time.
    for (int i = measure->GetEventCount() - 1; i >= 0; --i) {
        auto* change = dynamic_cast<CMidiProgramChange*>(measure->GetEvent(i));
        if (change && change->FollowsInstrument())
            measure->DeleteEvent(change);
    }
    measure->UnregisterInstrumentUses();
    // The change set must not go on holding a measure that the caller may destroy.
    if (m_part)
        m_part->GetChangeSet().Remove(measure);
    // Moved out before the erase, which then destroys just an empty pointer.
    std::unique_ptr<CMidiMeasure> removed = std::move(m_measures[size_t(position)]);
    m_measures.erase(m_measures.begin() + position);
    RenumberMeasures(position);
    removed->m_indexInTrack = -1;

    // Kept in a local variable because the measure forgets its system in ReleaseMeasure, while the
    // shift below still has to start there.
    CMidiSystem* system = removed->m_system;
    int slot = m_part ? m_part->GetTrackIndex(this) : -1;
    if (system)
        system->ReleaseMeasure(removed.get());
    if (shiftSlots && system && slot >= 0) {
        // Each following system hands its measure of this track one system back.
        for (CMidiSystem* current = system; current; current = current->GetNext()) {
            // With measures A, B, C, D in four systems, removing B puts C into the second and D
            // into the third and leaves the fourth empty. SetMeasure takes a measure out of its
            // former slot, so going forward leaves none in two slots.
            CMidiSystem* next = current->GetNext();
            current->SetMeasure(slot, next ? next->GetMeasure(slot) : nullptr);
        }
    }
    // From here on the measure is free, which FileMeasure demands before a track can take it.
    removed->m_track = nullptr;
    // The first measure took its automatic program changes with it when they were deleted above;
    // they are made again in the measure that is now first.
    if (position == 0)
        ReseatAutomaticProgramChanges(*this);
    // If the end of track stood in the removed measure it was deleted above; in a score-linked
    // part this makes it again at the end of the new last system.
    SyncEndOfTrack();
    return removed;
}

void CMidiTrack::ClearMeasures() {
    // The list is emptied before the measures die, so that none is found in it half destroyed.
    std::vector<std::unique_ptr<CMidiMeasure>> measures = std::move(m_measures);
    m_measures.clear();
    for (auto& measure : measures) {
        if (m_part)
            m_part->GetChangeSet().Remove(measure.get());
        // Without an owner, a dying measure has no way back into this track.
        measure->m_track = nullptr;
    }
    measures.clear();
    // The counts are dropped as a whole once the measures are gone and not use by use, so that no
    // automatic program change is made or removed on the way.
    m_eventUses.clear();
    m_noteUses.clear();
}

// ---- Change set, sorting, queries

void CMidiTrack::ApplyChanges(bool perform) {
    if (m_part)
        m_part->ApplyChanges(perform);
}

void CMidiTrack::SortAllMeasures(int mode) {
    for (const auto& measure : m_measures)
        measure->SortEvents(mode);
}

bool CMidiTrack::HasMarked() const {
    return IsMarked() ||
           std::any_of(m_measures.begin(), m_measures.end(), [](const auto& m) { return m->HasMarked(); });
}

void CMidiTrack::ComputeKeyRange() {
    // -1 stands for no range. Measures without one are skipped, as their -1 would win the minimum:
    // ranges of 60 to 72, none, and 55 to 64 give 55 to 72.
    m_lowestKey = m_highestKey = -1;
    for (const auto& measure : m_measures) {
        measure->ComputeKeyRange();
        if (measure->GetLowestKey() < 0)
            continue;
        m_lowestKey =
            m_lowestKey < 0 ? measure->GetLowestKey() : std::min(m_lowestKey, measure->GetLowestKey());
        m_highestKey = std::max(m_highestKey, measure->GetHighestKey());
    }
}

// Finds the last match strictly before the tick; a caller that wants to include the tick passes
// tick + 1, as FindProgramChange does.
CMidiTrackEvent* CMidiTrack::FindEventBefore(int32_t tick, uint32_t status, int32_t subtype) const {
    if (m_measures.empty() || !m_part)
        return nullptr;
    CMidiSystem* system = m_part->FindSystemAt(tick, false);
    CMidiMeasure* measure = system ? system->GetMeasureOf(this) : nullptr;
    if (!measure) {
        // A tick on the end of the last system starts no further system, so the search is repeated
        // with the tick counted as belonging to the system that ends there.
        system = m_part->FindSystemAt(tick, true);
        measure = system ? system->GetMeasureOf(this) : nullptr;
    }
    if (!measure)
        return nullptr;
    int32_t relative = ClampToInt32(int64_t(tick) - system->GetStartTick());
    if (CMidiTrackEvent* found = measure->FindLastMatchBefore(relative, status, subtype))
        return found;
    // Earlier measures lie wholly before the tick, so the last match in each is enough and no time
    // has to be compared.
    for (int i = GetMeasureIndex(measure) - 1; i >= 0; --i) {
        if (CMidiTrackEvent* found = m_measures[size_t(i)]->FindPrev(nullptr, status, subtype))
            return found;
    }
    return nullptr;
}

// Starts from the last match strictly before the tick and goes forward, so that of several matches
// on the tick the first is returned. Without an earlier match the walk starts at the beginning of
// the track.
CMidiTrackEvent* CMidiTrack::FindEventAt(int32_t tick, uint32_t status, int32_t subtype) const {
    CMidiTrackEvent* before = FindEventBefore(tick, status, subtype);
    CMidiTrackEvent* event =
        before ? FindNextEventOfKind(before, status, subtype) : FindNextEventOfKind(nullptr, status, subtype);
    for (; event; event = FindNextEventOfKind(event, status, subtype)) {
        int32_t time = event->GetTime();
        if (time == tick)
            return event;
        // Later matches can only lie further on, since the walk follows the order of time.
        if (time > tick)
            break;
    }
    return nullptr;
}

// Null stands for the position behind the last event, so a walk can start with null and pass each
// result back in. An event that is not in this track gives null.
CMidiTrackEvent* CMidiTrack::FindPrevEvent(const CMidiTrackEvent* event) const {
    int index = event ? GetMeasureIndex(event->GetMeasure()) : GetMeasureCount() - 1;
    if (event && index < 0)
        return nullptr;
    if (event) {
        if (CMidiTrackEvent* previous = event->GetMeasure()->GetPrevEvent(event))
            return previous;
        --index;
    }
    // Empty measures yield nothing and are passed over.
    for (; index >= 0; --index) {
        if (CMidiTrackEvent* last = m_measures[size_t(index)]->GetPrevEvent(nullptr))
            return last;
    }
    return nullptr;
}

// The mirror of FindPrevEvent: null stands for the position before the first event, and the search
// runs on into the following measures.
CMidiTrackEvent* CMidiTrack::FindNextEvent(const CMidiTrackEvent* event) const {
    int index = event ? GetMeasureIndex(event->GetMeasure()) : 0;
    if (event && index < 0)
        return nullptr;
    if (event) {
        if (CMidiTrackEvent* next = event->GetMeasure()->GetNextEvent(event))
            return next;
        ++index;
    }
    for (; index < GetMeasureCount(); ++index) {
        if (CMidiTrackEvent* first = m_measures[size_t(index)]->GetNextEvent(nullptr))
            return first;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindPrevEventOfKind(const CMidiTrackEvent* event, uint32_t status,
                                                 int32_t subtype) const {
    for (CMidiTrackEvent* e = FindPrevEvent(event); e; e = FindPrevEvent(e)) {
        if (CMidiMeasure::Matches(e, status, subtype))
            return e;
    }
    return nullptr;
}

CMidiTrackEvent* CMidiTrack::FindNextEventOfKind(const CMidiTrackEvent* event, uint32_t status,
                                                 int32_t subtype) const {
    for (CMidiTrackEvent* e = FindNextEvent(event); e; e = FindNextEvent(e)) {
        if (CMidiMeasure::Matches(e, status, subtype))
            return e;
    }
    return nullptr;
}

CMidiProgramChange* CMidiTrack::FindProgramChange(int32_t tick, int32_t channel, int32_t device) const {
    // FindEventBefore excludes the tick it is given, so 1 is added to let a change exactly on the
    // tick count; the clamp keeps the largest tick from wrapping around.
    CMidiTrackEvent* event =
        FindEventBefore(ClampToInt32(int64_t(tick) + 1), CMidiTrackEvent::kStatusProgram, 0);
    for (; event; event = FindPrevEventOfKind(event, CMidiTrackEvent::kStatusProgram, 0)) {
        // The cast is unchecked and relies on events with the program status being
        // CMidiProgramChange objects.
        auto* change = static_cast<CMidiProgramChange*>(event);
        CMidiInstrument* instrument = change->GetInstrument();
        // Changes for another channel or device, or without an instrument, are passed over and the
        // search goes further back.
        if (instrument && instrument->GetChannel() == channel && instrument->GetDevice() == device)
            return change;
    }
    return nullptr;
}

CMidiInstrument* CMidiTrack::GetInstrumentAt(int32_t tick, int32_t channel, int32_t device) const {
    CMidiProgramChange* change = FindProgramChange(tick, channel, device);
    return change ? change->GetInstrument() : nullptr;
}

int32_t CMidiTrack::GetLastEventTime() const {
    for (int i = GetMeasureCount() - 1; i >= 0; --i) {
        CMidiMeasure* measure = m_measures[size_t(i)].get();
        // The end of track itself does not count as an event it must follow.
        for (int j = measure->GetEventCount() - 1; j >= 0; --j) {
            CMidiTrackEvent* event = measure->GetEvent(j);
            if (event->IsEndOfTrack())
                continue;
            // The first event met from the back decides, with the later of its sounding and
            // notated times. A track that holds nothing but its end gives 0.
            return std::max(event->GetTime(), event->GetNotatedTime());
        }
    }
    return 0;
}

// ---- Placement

bool CMidiTrack::MoveEvent(CMidiTrackEvent* event, int32_t tick, bool atEnd) {
    if (!event || !m_part)
        return false;
    // A note goes by way of MoveNote so that its tied chain is laid out again from the new start;
    // -1 keeps the chain's length.
    if (auto* note = dynamic_cast<CMidiNote*>(event))
        return MoveNote(note, tick, -1);
    return PlaceEventAt(event, tick, atEnd);
}

bool CMidiTrack::PlaceEvent(CMidiTrackEvent* event, int32_t tick) {
    // Unlike MoveEvent this makes no difference for notes: just the one event is placed, and the
    // later pieces of a chain stay where they are.
    return event && m_part && PlaceEventAt(event, tick, false);
}

// Three cases: the event already stands at the tick in this track, the tick lies in the event's
// own measure, or the event moves to another measure. The event must not be null and the track
// must have a part, which the callers see to.
bool CMidiTrack::PlaceEventAt(CMidiTrackEvent* event, int32_t tick, bool atEnd) {
    CMidiMeasure* current = event->GetMeasure();
    if (current && current->GetTrack() == this && event->GetTime() == tick)
        return true;
    if (current && current->GetTrack() == this && current->GetSystem()) {
        CMidiSystem* system = current->GetSystem();
        int64_t start = system->GetStartTick();
        int64_t end = start + current->GetLength();
        // With atEnd a tick on the system's start belongs to the previous system's end, as EnsureSystemAt
        // finds it: the undo of a move there must find the event where the move put it.
        const bool fromStart = atEnd ? start < tick : start <= tick;
        // For a measure from 1920 to 3840, atEnd keeps 3840 here and leaves 1920 to the previous
        // system; without atEnd 1920 stays here and 3840 goes on to the next system.
        if (fromStart && (tick < end || (atEnd && tick == end))) {
            int32_t relative = int32_t(tick - start);
            if (relative == event->GetTimeInMeasure())
                return false;
            event->SetTimes(relative, relative);
            // The measure owns the event already, so it is only put in order at its new time and
            // does not change hands.
            current->InsertEventSorted(event, nullptr);
            return true;
        }
    }
    // The target is found (and the part grown) before the event leaves its measure, so that a tick no
    // system can hold leaves the event where it was.
    CMidiSystem* system = m_part->EnsureSystemAt(tick, atEnd);
    CMidiMeasure* target = system ? system->GetMeasureOf(this) : nullptr;
    if (!target)
        return false;
    // RemoveEvent hands over ownership. If it yields nothing, the times are still untouched and
    // the move is given up.
    std::unique_ptr<CMidiTrackEvent> moved = current ? current->RemoveEvent(event) : nullptr;
    if (current && !moved)
        return false;
    int32_t relative = ClampToInt32(int64_t(tick) - system->GetStartTick());
    event->SetTimes(relative, relative);
    if (moved)
        return target->AddEvent(std::move(moved));
    // Reached only for an event that no measure owned: it has its new times, but there is no
    // ownership here that could be given to the target.
    return false;
}

bool CMidiTrack::MoveNote(CMidiNote* note, int32_t tick, int32_t duration) {
    if (!note || !m_part)
        return false;
    // A negative duration keeps the length of the whole chain, not just that of the first piece.
    if (duration < 0)
        duration = note->GetTiedDuration();
    CMidiMeasure* current = note->GetMeasure();
    // Both the start and the chain's length must already agree; a change in either one needs the
    // chain to be laid out again.
    if (current && current->GetTrack() == this && note->GetTime() == tick &&
        note->GetTiedDuration() == duration)
        return true;
    CMidiSystem* system = m_part->EnsureSystemAt(tick, false);
    CMidiMeasure* target = system ? system->GetMeasureOf(this) : nullptr;
    // Checked before the note is touched, so a tick without a target measure leaves the chain as
    // it was.
    if (!target)
        return false;
    int32_t relative = ClampToInt32(int64_t(tick) - system->GetStartTick());
    // Only the first piece is re-filed here.
    if (current == target) {
        note->SetTimes(relative, relative);
        target->InsertEventSorted(note, nullptr);
    } else {
        // The chain's marker stays with the chain while its first piece changes measure.
        CMidiNote* last = note->GetLastTiedNote();
        std::unique_ptr<CMidiDurationEndEvent> marker = last != note ? nullptr : note->TakeEndEvent();
        std::unique_ptr<CMidiTrackEvent> moved = current ? current->RemoveEvent(note) : nullptr;
        if (current && !moved)
            return false;
        note->SetTimes(relative, relative);
        target->AddEvent(std::move(moved));
        // Filing the note may have given it a marker already. Then the one taken off is dropped,
        // so that the note does not end up with two.
        if (marker && note->GetEndEvent())
            marker.reset();
        else if (marker)
            note->AttachEndEvent(std::move(marker));
    }
    // Later pieces still lie where the old start put them; this brings them into the measures
    // after the first piece and sets the lengths.
    return SetNoteDuration(note, duration);
}

// Lays the chain out again from its first piece, which must be in this track. Later pieces are
// reused where they exist, made where they are missing and deleted where the new duration no
// longer reaches. A negative duration asks for no more systems than the note's own start needs.
bool CMidiTrack::SetNoteDuration(CMidiNote* note, int32_t duration) {
    if (!note || !m_part || note->GetTrack() != this)
        return false;
    // A note without later pieces whose new end stays in its measure only moves its marker there: the steps
    // below would take the marker off and file it again at the same place. Performance groups ask this of
    // most notes they shorten or lengthen.
    if (!note->GetTiedTo() && note->ResizeInMeasure(duration))
        return true;
    // 1. Systems up to the note's new end.
    if (!m_part->EnsureSystemAt(ClampToInt32(int64_t(note->GetTime()) + std::max(duration, 0)), true))
        return false;
    // 2. The chain's marker comes off while the pieces change.
    std::unique_ptr<CMidiDurationEndEvent> marker = note->GetLastTiedNote()->TakeEndEvent();
    // 3.-5. Pieces of at most the room left in their measures.
    CMidiNote* piece = note;
    // What is still to be shared out among this piece and those after it.
    int64_t remaining = duration;
    auto roomIn = [](CMidiNote* n) {
        CMidiMeasure* measure = n->GetMeasure();
        int64_t length = measure ? measure->GetLength() : 0;
        if (length <= 0) {
            // A system of length 0 counts as one beat, and at least one tick.
            CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
            length = std::max<int64_t>(system ? system->GetBeatLength() : 0, 1);
        }
        // A piece that starts beyond the end of its measure gets a room of 0 and not a negative
        // one.
        return std::max<int64_t>(length - n->GetTimeInMeasure(), 0);
    };
    // While the chain's marker is off, a piece without a marker of its own only stores its durations:
    // SetDurations would make the chain a new marker here that step 7 drops again.
    auto setPieceDurations = [](CMidiNote* n, int32_t length) {
        if (n->GetEndEvent())
            n->SetDurations(length, length);
        else
            n->StoreDurations(length, length);
    };
    // In measures of 1920 ticks, a note at 1440 with a duration of 2880 has room for 480. The next
    // piece fills its measure with 1920, and the remaining 480 go to a third piece after the loop.
    int64_t room = roomIn(piece);
    // The guard ends the walk after kMaxSystems + 1 rounds at the latest, whatever the rooms come
    // to.
    for (int guard = 0; room < remaining && guard <= CMidiPart::kMaxSystems; ++guard) {
        CMidiMeasure* nextMeasure = piece->GetMeasure() ? piece->GetMeasure()->GetNext() : nullptr;
        // With no measure left to go on in, the current piece takes the whole remainder after the
        // loop, even beyond the end of its measure.
        if (!nextMeasure)
            break;
        // This piece is filled up to its measure's end before the chain goes on.
        setPieceDurations(piece, int32_t(room));
        CMidiNote* next = piece->GetTiedTo();
        if (!next) {
            CMidi* midi = m_part->GetMidi();
            // The new piece is built from the one before it and starts at the beginning of its
            // measure. Its length stays 0 until the next round or the step after the loop sets it.
            auto created = std::make_unique<CMidiNote>(midi ? midi->NewObjectId() : 0, *piece);
            created->SetTimes(0, 0);
            created->StoreDurations(0, 0);
            next = created.get();
            nextMeasure->AddEvent(std::move(created));
            // The piece joins a chain that uses this instrument already: only its own use is counted.
            next->SetInstrumentUse(piece->GetInstrument());
            piece->SetTiedTo(next);
        } else {
            // An existing piece is kept as the same object and moved only when it is not in the
            // measure that follows. Either way it starts at 0, since a later piece continues from
            // the measure's beginning.
            if (next->GetMeasure() != nextMeasure) {
                std::unique_ptr<CMidiTrackEvent> moved =
                    next->GetMeasure() ? next->DetachFromMeasure() : nullptr;
                next->SetTimes(0, 0);
                if (moved)
                    nextMeasure->AddEvent(std::move(moved));
            } else {
                next->SetTimes(0, 0);
            }
        }
        remaining -= room;
        piece = next;
        room = roomIn(piece);
    }
    // The last piece gets what is left, which fits its room unless the loop ended early.
    setPieceDurations(piece, ClampToInt32(remaining));
    // 6. Pieces beyond the new end go.
    while (CMidiNote* surplus = piece->GetLastTiedNote()) {
        // Pieces are deleted from the tail, so that the chain stays linked up to this one; when it
        // is its own last piece, nothing is left over.
        if (surplus == piece)
            break;
        surplus->DeleteFromMeasure();
    }
    // 7. The last piece takes the chain's marker back; a chain of several pieces names its first note.
    CMidiNote* last = piece;
    // The marker taken off in step 2 goes back on as the same object. A reused piece may have one
    // of its own, which has to go first. Where the chain had none, the last piece brings its end
    // up to date itself.
    if (marker) {
        if (last->GetEndEvent())
            last->DropEndEvent();
        last->AttachEndEvent(std::move(marker));
    } else {
        last->UpdateEndEvent();
    }
    // The marker keeps both its times at the last piece's end (AttachEndEvent put them there), so that the
    // notated values end the chain where it ends, as the sounding ones do.
    if (CMidiDurationEndEvent* end = last->GetEndEvent(); end && last != note)
        end->SetChainHeadNote(note);
    return true;
}

// Files the events again after the resolution has changed. Their absolute ticks keep their numbers
// while the measure boundaries move. At 120 ticks per quarter, an event 120 into the second 4/4
// measure stands at 480 + 120 = 600; at 480 per quarter the first measure is 1920 long, so the
// event lands in that one, at 600.
void CMidiTrack::RedistributeEvents(int32_t oldTicksPerQuarter) {
    bool scoreLinkedPart = m_part && m_part->GetScorePart();
    // Tracks that follow the score are only queued: their measures are recomputed, not shifted
    // event by event.
    if (GetStaff() || (scoreLinkedPart && (IsDrumTrack() || m_conductor))) {
        for (const auto& measure : m_measures)
            measure->MarkChanged(false);
        return;
    }
    struct Placed {
        CMidiTrackEvent* event;
        int64_t tick;
    };
    // Positions are collected in full before the first event moves, because placing events alters
    // the measures this loop walks through.
    std::vector<Placed> collected;
    int64_t offset = 0;
    for (const auto& measure : m_measures) {
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            CMidiTrackEvent* event = measure->GetEvent(i);
            // Note-offs and later tied pieces are left out, as MoveNote lays out the whole chain
            // and its marker from the first note.
            if (event->IsNoteOff())
                continue;
            if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->GetTiedFrom())
                continue;
            collected.push_back({event, offset + event->GetTimeInMeasure()});
        }
        // The old start of each measure is summed from lengths at the old resolution, so it does
        // not depend on the start ticks the systems hold by now.
        if (CMidiSystem* system = measure->GetSystem())
            offset += system->GetSignatureLength(oldTicksPerQuarter);
    }
    for (const Placed& placed : collected) {
        int32_t tick = ClampToInt32(placed.tick);
        // Nudged first, so that a re-placement at an unchanged number is never skipped as done.
        if (dynamic_cast<CMidiTimeSignature*>(placed.event)) {
            // A time signature belongs to its system's start, whatever the resolution: it stays in its
            // measure, filed again in turn so that events of its tick keep their order.
            CMidiMeasure* own = placed.event->GetMeasure();
            if (std::unique_ptr<CMidiTrackEvent> taken = own ? own->RemoveEvent(placed.event) : nullptr)
                own->AddEvent(std::move(taken));
        } else if (auto* note = dynamic_cast<CMidiNote*>(placed.event)) {
            // Read before the move and passed on explicitly, so that the chain keeps its length in
            // ticks.
            int32_t duration = note->GetTiedDuration();
            note->CMidiTrackEvent::SetTime(note->GetTimeInMeasure() + 1);
            MoveNote(note, tick, duration);
        } else {
            // The qualified call goes straight to the base class and bypasses an override of
            // SetTime in the event's own class.
            placed.event->CMidiTrackEvent::SetTime(placed.event->GetTimeInMeasure() + 1);
            // The end of track is placed with atEnd, so that on a boundary it closes the earlier
            // system and does not ask for another one after it.
            PlaceEventAt(placed.event, tick, placed.event->IsEndOfTrack());
        }
    }
}

void CMidiTrack::SplitEventsToTracks(const std::vector<CMidiTrack*>& tracksByChannel,
                                     CMidiTrack* defaultTrack) {
    // The measures are collected first, so that the loop does not depend on the track's list
    // staying unchanged while events are moved between tracks.
    std::vector<CMidiMeasure*> measures;
    for (const auto& measure : m_measures)
        measures.push_back(measure.get());
    for (CMidiMeasure* measure : measures)
        measure->SplitEventsToTracks(tracksByChannel, defaultTrack);
}

// ---- End of track

CMidiMetaEOT* CMidiTrack::GetEndOfTrack() const {
    // Searched from the back, where the event normally stands, so the usual case ends after a few
    // steps.
    for (int i = GetMeasureCount() - 1; i >= 0; --i) {
        CMidiMeasure* measure = m_measures[size_t(i)].get();
        for (int j = measure->GetEventCount() - 1; j >= 0; --j) {
            if (auto* end = dynamic_cast<CMidiMetaEOT*>(measure->GetEvent(j)))
                return end;
        }
    }
    return nullptr;
}

// Works without a transaction; UpdateEndOfTrack is the undoable way. An existing event is moved
// and not replaced, so it keeps its id.
void CMidiTrack::SetEndOfTrack(int32_t tick) {
    CMidiMetaEOT* end = GetEndOfTrack();
    if (!end) {
        CMidiMeasure* measure = GetMeasureAt(tick, true);
        // A tick that no system holds falls back to the last measure. The relative time may then
        // lie beyond that measure's length.
        if (!measure)
            measure = GetLastMeasure();
        if (!measure || !measure->GetSystem())
            return;
        CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
        auto created = std::make_unique<CMidiMetaEOT>(midi ? midi->NewObjectId() : 0);
        int32_t relative = ClampToInt32(int64_t(tick) - measure->GetSystem()->GetStartTick());
        created->SetTimes(relative, relative);
        end = created.get();
        measure->AddEvent(std::move(created));
    }
    // A newly made event already stands at the tick and the call returns at once; the work is done
    // for an event that existed before.
    PlaceEventAt(end, tick, true);
}

// In a score-linked part the end belongs at the end of the last measure's system. Elsewhere it
// goes to the last event, and with toSystemEnd on to the end of that event's system: with systems
// of 1920 ticks, a last event at 2000 gives 3840.
CMidiMetaEOT* CMidiTrack::UpdateEndOfTrack(COperationTransaction* transaction, bool toSystemEnd) {
    if (!m_part || m_measures.empty())
        return GetEndOfTrack();
    CMidiMetaEOT* end = GetEndOfTrack();
    int32_t tick = 0;
    if (m_part->GetScorePart()) {
        CMidiMeasure* last = GetLastMeasure();
        tick = last && last->GetSystem() ? last->GetSystem()->GetEndTick() : 0;
    } else {
        tick = GetLastEventTime();
        if (toSystemEnd) {
            if (CMidiSystem* system = m_part->FindSystemAt(tick, true))
                tick = system->GetEndTick();
        }
    }
    if (end) {
        if (end->GetTime() != tick)
            end->ChangeTime(transaction, tick);
        // Looked up again after the change, so that the result does not rest on the pointer held
        // from before.
        return GetEndOfTrack();
    }
    CMidiMeasure* measure = GetMeasureAt(tick, true);
    // There is no event to fall back on at this point, so a tick without a measure gives null.
    if (!measure || !measure->GetSystem())
        return nullptr;
    int32_t relative = ClampToInt32(int64_t(tick) - measure->GetSystem()->GetStartTick());
    CMidiUndoGroup group(transaction, 44181);
    return dynamic_cast<CMidiMetaEOT*>(InsertMidiEvent(
        transaction, measure, relative, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaEndOfTrack));
}

// Holds the end of track at the end of the last system, without a transaction, and only in
// score-linked parts. In other parts the event stays where it was put.
void CMidiTrack::SyncEndOfTrack() {
    if (m_part && !m_part->GetScorePart())
        return;
    CMidiMeasure* last = GetLastMeasure();
    if (last && last->GetSystem() && m_part)
        SetEndOfTrack(last->GetSystem()->GetEndTick());
}

// ---- Instrument use

int32_t CMidiTrack::GetInstrumentUseCount(const CMidiInstrument* instrument) const {
    // The cast is there only because the map's keys are pointers to non-const; the lookup does not
    // change the instrument.
    auto found = m_eventUses.find(const_cast<CMidiInstrument*>(instrument));
    return found == m_eventUses.end() ? 0 : found->second;
}

int32_t CMidiTrack::GetNoteInstrumentUseCount(const CMidiInstrument* instrument) const {
    auto found = m_noteUses.find(const_cast<CMidiInstrument*>(instrument));
    return found == m_noteUses.end() ? 0 : found->second;
}

void CMidiTrack::AddInstrumentUse(CMidiInstrument* instrument) {
    if (!instrument)
        return;
    // The count is raised before the automatic change is made. When that change registers its own
    // use, the count goes from 1 to 2 and the step is not repeated. One note and its automatic
    // change thus make a count of 2.
    if (++m_eventUses[instrument] == 1)
        EnsureAutomaticProgramChange(instrument);
}

void CMidiTrack::RemoveInstrumentUse(CMidiInstrument* instrument) {
    auto found = m_eventUses.find(instrument);
    if (found == m_eventUses.end())
        return;
    // With one note and its automatic change the count is 2. When the note goes, 1 remains and the
    // change is deleted; its own use then goes as well, which brings the count to 0 and erases the
    // entry.
    int32_t remaining = std::max(found->second - 1, 0);
    if (remaining == 0)
        m_eventUses.erase(found);
    else
        found->second = remaining;
    // The automatic program change counts as one use: with nothing else left it goes too.
    if (remaining <= 1)
        RemoveAutomaticProgramChange(instrument);
}

// A note counts in both maps: among all uses, which steer the automatic program change, and among
// the note uses, which decide when the views are told. The views hear only of an instrument's
// first note.
void CMidiTrack::AddNoteInstrumentUse(CMidiInstrument* instrument) {
    if (!instrument)
        return;
    AddInstrumentUse(instrument);
    if (++m_noteUses[instrument] <= 1)
        SendNoteInstrumentsHint();
}

void CMidiTrack::RemoveNoteInstrumentUse(CMidiInstrument* instrument) {
    if (!instrument)
        return;
    RemoveInstrumentUse(instrument);
    auto found = m_noteUses.find(instrument);
    if (found == m_noteUses.end())
        return;
    // The views are told again once the last note with the instrument is gone, not at each note
    // before it.
    if (--found->second <= 0) {
        m_noteUses.erase(found);
        SendNoteInstrumentsHint();
    }
}

void CMidiTrack::SendNoteInstrumentsHint() const {
    if (CMidi* midi = m_part ? m_part->GetMidi() : nullptr)
        midi->UpdateViews(kHintNoteInstruments, nullptr);
}

bool CMidiTrack::KeepsAutomaticProgramChanges() const {
    return (GetStaff() || IsDrumTrack()) && GetFirstMeasure();
}

// A program change for the same instrument that does not follow it is passed over, so it neither
// stands in for the automatic one nor gets deleted as such.
CMidiProgramChange* CMidiTrack::FindAutomaticProgramChange(const CMidiInstrument* instrument) const {
    for (const auto& measure : m_measures) {
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* change = dynamic_cast<CMidiProgramChange*>(measure->GetEvent(i));
            if (change && change->FollowsInstrument() && change->GetInstrument() == instrument)
                return change;
        }
    }
    return nullptr;
}

void CMidiTrack::EnsureAutomaticProgramChange(CMidiInstrument* instrument) {
    // One change per instrument: an existing one in a later measure counts too, which is why
    // ReseatAutomaticProgramChanges removes that one before it calls here.
    if (!instrument || !KeepsAutomaticProgramChanges() || FindAutomaticProgramChange(instrument))
        return;
    CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
    int32_t id = 0;
    // A change made again after its removal takes its former id back, so that a lookup by that id
    // finds it, unless another event in the track holds the id by now. The note of the id is
    // erased in both cases, so it is used once at most.
    if (auto retired = m_retiredAutomaticIds.find(instrument->GetId());
        retired != m_retiredAutomaticIds.end()) {
        bool taken = std::any_of(m_measures.begin(), m_measures.end(),
                                 [&](const auto& m) { return m->FindEventById(retired->second) != nullptr; });
        if (!taken)
            id = retired->second;
        m_retiredAutomaticIds.erase(retired);
    }
    if (id == 0 && midi)
        id = midi->NewObjectId();
    auto change = std::make_unique<CMidiProgramChange>(id);
    change->SetUpdatesInstrument(true);
    change->SetProgram(instrument->GetProgram());
    CMidiProgramChange* added = change.get();
    // The instrument is set only after filing, when the event has a track on which its use can be
    // counted. If AddEvent refuses the event, the pointer must not be used, as the event went with
    // its owner.
    if (GetFirstMeasure()->AddEvent(std::move(change)))
        added->SetInstrument(instrument);
}

void CMidiTrack::RemoveAutomaticProgramChange(CMidiInstrument* instrument) {
    if (!instrument || !(GetStaff() || IsDrumTrack()))
        return;
    if (CMidiProgramChange* change = FindAutomaticProgramChange(instrument)) {
        // Remembered under the instrument's id for EnsureAutomaticProgramChange. An id of 0 means
        // that none was given out, so there is nothing to keep.
        if (change->GetId() != 0)
            m_retiredAutomaticIds[instrument->GetId()] = change->GetId();
        change->DeleteFromMeasure();
    }
}

// Tries the sources in turn: the first program change with an instrument, the first note-on with
// one, the staff's voice slot 0, and last the first instrument in the use map. Null only when all
// four yield nothing.
CMidiInstrument* CMidiTrack::GetDefaultInstrument() const {
    for (const auto& measure : m_measures) {
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* change = dynamic_cast<CMidiProgramChange*>(measure->GetEvent(i));
            if (change && change->GetInstrument())
                return change->GetInstrument();
        }
    }
    for (const auto& measure : m_measures) {
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
            if (note && note->GetStatusValue() == CMidiTrackEvent::kStatusNoteOn && note->GetInstrument())
                return note->GetInstrument();
        }
    }
    if (CStaff* staff = GetStaff()) {
        if (CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(0))
            return instrument;
    }
    return m_eventUses.empty() ? nullptr : m_eventUses.begin()->first;
}

// ---- Names

std::string CMidiTrack::GetName() const {
    if (CStaff* staff = GetStaff())
        return staff->GetName();
    return m_name;
}

void CMidiTrack::SetNameRaw(const std::string& name) {
    m_name = name;
    // An equal name is not written back, which keeps staff and track from passing the same text to
    // and fro.
    if (CStaff* staff = GetStaff(); staff && staff->GetOwnName() != name)
        staff->SetNameText(name);
}

void CMidiTrack::SyncNameFromEvent() {
    for (const auto& measure : m_measures) {
        // The first name event in measure order decides; later ones are ignored.
        if (auto* text = dynamic_cast<CMidiTrackNameText*>(
                measure->FindNext(nullptr, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaTrackName))) {
            SetNameRaw(text->GetText());
            return;
        }
    }
    // Without a name event the name becomes empty, and the linked staff's own name with it.
    SetNameRaw({});
}

bool CMidiTrack::SetName(COperationTransaction* transaction, const std::string& name) {
    if (CStaff* staff = GetStaff()) {
        // The staff takes the text as name and abbreviation; the track follows through the link.
        staff->SetNames(transaction, name, name);
        return true;
    }
    CMidiTrackEvent* found =
        FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaTrackName);
    auto* text = dynamic_cast<CMidiTrackNameText*>(found);
    if (!text) {
        CMidiMeasure* first = GetFirstMeasure();
        // A track without measures has no place for a name event, so the name is refused.
        if (!first)
            return false;
        // The event is made first and gets its text afterwards through ChangeText, the same path
        // that an existing event takes.
        text = dynamic_cast<CMidiTrackNameText*>(InsertMidiEvent(
            transaction, first, 0, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaTrackName));
        if (!text)
            return false;
    }
    bool done = text->ChangeText(transaction, name);
    // GetName reads this field and not the event, so both have to be written.
    SetNameRaw(name);
    return done;
}

std::string CMidiTrack::GetDisplayName(bool shortForm) const {
    // The index is shown as it is, so the track at index 3 gets number 3; an unlisted track at -1
    // shows 0.
    unsigned number = unsigned(std::max(m_index, 0));
    std::string name = GetName();
    CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
    // The part is named only in the long form and only when the sequence has at least two parts.
    // Its number starts at 1, unlike the track's: index 3 in the second part gives 2 and 3.
    if (shortForm || !midi || midi->GetPartCount() < 2)
        return name.empty() ? FormatText(24758, number, 0, name) : FormatText(24759, number, 0, name);
    unsigned part = unsigned(m_part->GetPartIndex() + 1);
    return name.empty() ? FormatText(24756, part, number, name) : FormatText(24757, part, number, name);
}

// ---- Recursive selection operations

void CMidiTrack::SelectAll(bool self) {
    // The flag says whether the containers themselves are selected too, and it is handed on to the
    // measures.
    if (self)
        Select();
    for (const auto& measure : m_measures)
        measure->SelectAll(self);
}

void CMidiTrack::DeselectAll(bool self) {
    for (const auto& measure : m_measures)
        measure->DeselectAll(self);
    if (self)
        Deselect();
}

void CMidiTrack::MarkTimeRange(int32_t start, int32_t end, uint32_t mask) {
    int32_t partEnd = m_part ? m_part->GetEndTick() : 0;
    // A start at or past the part's end gives -1 for both limits, which the loop below treats as
    // no limit on either side.
    if (start >= partEnd)
        SetMarkedRange(-1, -1);
    else
        SetMarkedRange(start, end);
    Mark();
    // Read back from the object, so that the measures follow the range that was actually stored.
    int32_t rangeStart = GetMarkedStart();
    int32_t rangeEnd = GetMarkedEnd();
    for (const auto& measure : m_measures) {
        CMidiSystem* system = measure->GetSystem();
        if (!system)
            continue;
        int32_t s = system->GetStartTick();
        if (rangeStart >= 0 && system->GetEndTick() <= rangeStart)
            continue;
        // Systems follow one another in time, so the later measures cannot reach back into the
        // range.
        if (rangeEnd >= 0 && s >= rangeEnd)
            break;
        // The limits are made relative to each system's start and are not cut to its length. For
        // the range 1000 to 2500 and measures of 1920, the first measure gets 1000 to 2500 and the
        // second -920 to 580.
        measure->MarkTimeRange(rangeStart < 0 ? -1 : ClampToInt32(int64_t(rangeStart) - s),
                               rangeEnd < 0 ? -1 : ClampToInt32(int64_t(rangeEnd) - s), mask);
    }
}

void CMidiTrack::MarkAll(bool self) {
    // Marking the whole track replaces an earlier time range, which would otherwise still limit
    // the mark.
    ClearMarkedRange();
    if (self)
        Mark();
    for (const auto& measure : m_measures)
        measure->MarkAll(self);
}

void CMidiTrack::UnmarkAll(bool self) {
    ClearMarkedRange();
    for (const auto& measure : m_measures)
        measure->UnmarkAll(self);
    if (self)
        Unmark();
}

void CMidiTrack::SetFlaggedAll(bool value, bool self) {
    for (const auto& measure : m_measures)
        measure->SetFlaggedAll(value, self);
    if (self)
        SetFlagged(value);
}

void CMidiTrack::FlagMarkedAll(bool self) {
    for (const auto& measure : m_measures)
        measure->FlagMarkedAll(self);
    if (self)
        FlagMarked();
}

// ---- Undoable track edits

bool CMidiTrack::RemoveMidiTrack(COperationTransaction* transaction) {
    if (CStaff* staff = GetStaff()) {
        // The staff's own delete; the score link takes the track out with it.
        CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
        // The sequence was fetched beforehand because the deletion can take this track with it;
        // after this line the code uses locals only.
        const bool deleted = staff->Delete(transaction);
        if (deleted && midi)
            midi->RelayoutScore();
        return deleted;
    }
    if (!m_part)
        return false;
    CMidiUndoGroup group(transaction, kLabelRemoveTrack);
    // The measures go from last to first, so the remaining indices stay valid, and an undo in
    // reverse order brings them back from first to last.
    for (int i = GetMeasureCount() - 1; i >= 0; --i)
        m_measures[size_t(i)]->DeleteWithUndo(transaction);
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiTrackDel>(this));
    // Without recording, the track is destroyed when this pointer goes out of scope, so callers
    // must not use it after a successful return.
    std::unique_ptr<CMidiTrack> removed = m_part->RemoveTrack(this);
    return removed != nullptr;
}

CMidiTrack* AddMidiTrack(COperationTransaction* transaction, CMidiPart* part, int index,
                         const std::string& name) {
    if (!part)
        return nullptr;
    if (CPart* scorePart = part->GetScorePart()) {
        // A linked part adds a regular staff where its regular staff index - 1 stands (track 1 is staff 0),
        // or at the end; the score link makes its track.
        CSystemManager* grid = scorePart->GetSystemManager();
        if (!grid)
            return nullptr;
        // The default is a new staff at the end, which also covers an index of 0, as no regular
        // staff has the number -1.
        int row = grid->GetStaffCount();
        for (int r = 0, regular = 0; r < grid->GetStaffCount(); ++r) {
            const CStaff* staff = grid->GetStaff(r);
            // The counter goes up only for regular staves, since the test before it stops at the
            // others. With rows regular, ossia, regular, an index of 2 looks for regular staff 1
            // and finds it in row 2.
            if (staff && staff->GetOssiaKind() == 0 && regular++ == index - 1) {
                row = r;
                break;
            }
        }
        CMidiUndoGroup group(transaction, kLabelCreateStaff);
        CStaff* staff = scorePart->AddStaff(transaction, row, 0, nullptr);
        if (!staff) {
            group.Fail();
            return nullptr;
        }
        staff->SetNames(transaction, name, name);
        return staff->GetMidiTrack();
    }
    CMidiUndoGroup group(transaction, kLabelAddTrack);
    // An index out of range is moved to the nearest end and not refused.
    index = std::clamp(index, 0, part->GetTrackCount());
    CMidi* midi = part->GetMidi();
    // The id is fixed before the insertion, so that the recorded operation creates the track under
    // it and the lookup below can find it.
    int32_t id = transaction ? transaction->NewObjectId() : midi ? midi->NewObjectId() : 0;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpMidiTrackIns>(part, id, index, name));
    else
        InsertMidiTrack(part, id, index, name);
    CMidiTrack* track = part->FindTrackById(id);
    if (!track) {
        group.Fail();
        return nullptr;
    }
    for (int i = 0; i < part->GetSystemCount(); ++i) {
        CMidiSystem* system = part->GetSystem(i);
        // Systems that already hold a measure for the new track are left alone; the others get
        // one, so that afterwards the track has a measure in each system.
        if (!system->GetMeasureOf(track) && !AddMeasureWithUndo(transaction, track, system)) {
            group.Fail();
            return nullptr;
        }
    }
    return track;
}

// ---- Styles

CMidiStylesGroup& CMidiTrack::GetStylesGroup() {
    // Made on first request, so tracks without styles carry no group.
    if (!m_styles)
        m_styles = std::make_unique<CMidiStylesGroup>();
    return *m_styles;
}

void CMidiTrack::ApplyStyle(CMidiStyle* style) {
    GetStylesGroup().AddStyle(style);
    RefreshStyles();
}

void CMidiTrack::RemoveStyle(int32_t kind) {
    // What the style generated has to be collapsed while the style still exists; after RemoveStyle
    // there would be nothing left to do it with.
    if (CMidiStyle* style = GetStylesGroup().FindStyle(kind))
        style->CollapseGeneratedInTrack(this);
    GetStylesGroup().RemoveStyle(kind);
    RefreshStyles();
}

void CMidiTrack::RefreshStyles() {
    // All measures are queued first and the part is then recomputed in one go.
    for (const auto& measure : m_measures)
        measure->MarkChanged(false);
    if (m_part)
        m_part->ApplyChanges(true);
}
