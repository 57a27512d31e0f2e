/*
 * Turns the per-measure event lists of tracks into time-ordered walks that run either way and can
 * follow repeats and jumps. A track iterator keeps its place as system, measure, cursor and the
 * system's start on the timeline; a flat iterator keeps a sorted row of them and works on the one
 * at the end facing the direction of travel. A seek stops one place short of the wanted event, so
 * a Step must follow before anything is delivered. After a Step the top iterator stands on the
 * event just delivered, while the others already stand on their pending ones.
 */
#include "midi/model/MidiIterators.h"

#include <algorithm>
#include <climits>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"
#include "score/structure/PlayOrder.h"

namespace {

constexpr int32_t kTimeNotated = 1;

// The result counts from the start of the event's measure. Callers add the start of the system
// being played, which lets a repeated measure reuse the same events at another place.
int32_t EventTime(const CMidiTrackEvent* event, int32_t kind) {
    return kind == kTimeNotated ? event->GetNotatedTimeInMeasure() : event->GetTimeInMeasure();
}

// Sums are formed in 64 bits and pinned here: 2147483647 + 10 stays 2147483647, where a 32-bit sum
// would overflow and upset the order of the iterators.
int32_t ClampTick(int64_t tick) {
    return int32_t(std::clamp<int64_t>(tick, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- tagMidiPosition ------------------------------------------------------------------------------------

void tagMidiPosition::Set(CMidiTrackEvent* newEvent, int32_t newNumber) {
    // Without a stored measure, GetTime and GetPart go through the event itself.
    measure = nullptr;
    event = newEvent;
    number = newNumber;
}

void tagMidiPosition::SetInMeasure(CMidiTrackEvent* newEvent, CMidiMeasure* newMeasure, int32_t newNumber) {
    event = newEvent;
    // The stored measure moves a repeated event to where it is played: an event at 120 in a
    // measure whose system starts at 0, repeated in a system starting at 1920, gives 2040 from
    // GetTime instead of 120.
    measure = !newEvent || newEvent->GetMeasure() != newMeasure ? newMeasure : nullptr;
    number = newNumber;
}

CMidiMeasure* tagMidiPosition::GetMeasure() const {
    if (measure)
        return measure;
    return event ? event->GetMeasure() : nullptr;
}

// Works on the part's own system timeline. The unfolded time of a play order is known only to the
// iterator, whose GetTime can give another tick for the same position.
int32_t tagMidiPosition::GetTime() const {
    if (measure) {
        const CMidiSystem* system = measure->GetSystem();
        const int64_t start = system ? system->GetStartTick() : 0;
        return ClampTick(start + (event ? event->GetTimeInMeasure() : 0));
    }
    return event ? event->GetTime() : 0;
}

CMidiPart* tagMidiPosition::GetPart() const {
    const CMidiTrack* track = measure ? measure->GetTrack() : event ? event->GetTrack() : nullptr;
    return track ? track->GetPart() : nullptr;
}

// ---- CMidiTrackIterator ---------------------------------------------------------------------------------

CMidiTrackIterator::CMidiTrackIterator(bool forward, CMidiTrack* track, CPlayOrder* playOrder)
    : m_track(track), m_playOrder(playOrder), m_forward(forward) {}

// The raw pointer is read before the move empties the parameter. This depends on m_playOrder being
// declared before m_ownedPlayOrder, as members are initialised in declaration order.
CMidiTrackIterator::CMidiTrackIterator(bool forward, CMidiTrack* track, std::unique_ptr<CPlayOrder> playOrder)
    : m_track(track), m_playOrder(playOrder.get()), m_ownedPlayOrder(std::move(playOrder)),
      m_forward(forward) {}

// Defined here because deleting through the owning pointer needs the complete CPlayOrder type,
// which the header only declares.
CMidiTrackIterator::~CMidiTrackIterator() = default;

CMidiSystem* CMidiTrackIterator::EntrySystem(int index) const {
    return m_playOrder ? m_playOrder->GetMidiSystemAt(index) : nullptr;
}

int32_t CMidiTrackIterator::EntryStart(int index) const {
    return m_playOrder ? ClampTick(m_playOrder->TickFromIndex(index)) : 0;
}

// The track's measure in the current system, which differs from m_measure when it repeats an
// earlier one: m_measure supplies the events, this one says where they are played.
CMidiMeasure* CMidiTrackIterator::OwnMeasure() const {
    return m_system ? m_system->GetMeasureOf(m_track) : nullptr;
}

// Leaves m_system, m_index and the before-start flag alone, so callers must have settled these
// themselves.
void CMidiTrackIterator::Unplace() {
    m_measure = nullptr;
    m_offset = 0;
    m_position.Clear();
}

// A cleared flag together with a null measure is what IsAtEnd tests.
void CMidiTrackIterator::SetAtEnd() {
    m_beforeStart = false;
    Unplace();
}

// Walks back over a chain of repeats: with measures 3 and 4 flagged and 2 not, both 3 and 4 play
// the events of 2.
CMidiMeasure* CMidiTrackIterator::FindPlayableMeasure(CMidiSystem* system) const {
    if (!system)
        return nullptr;
    CMidiMeasure* own = system->GetMeasureOf(m_track);
    if (!own || !own->GetRepeatLast())
        return own;
    for (int i = m_track->GetMeasureIndex(own) - 1; i >= 0; --i) {
        CMidiMeasure* earlier = m_track->GetMeasure(i);
        if (earlier && !earlier->GetRepeatLast())
            return earlier;
    }
    return own;
}

CMidiSystem* CMidiTrackIterator::GetPassedSystem() const {
    if (!m_system)
        return nullptr;
    if (m_playOrder)
        return m_forward ? (m_index > 0 ? EntrySystem(m_index - 1) : nullptr) : EntrySystem(m_index + 1);
    return m_forward ? m_system->GetPrevious() : m_system->GetNext();
}

// Moves on to the next measure with something to deliver and stands on its first event, or on the
// boundary after a jump. Returns false at once when the walk is already finished, so further steps
// at the end do no harm.
bool CMidiTrackIterator::EnterNextMeasure() {
    if ((!m_system || !m_measure) && !m_beforeStart)
        return false;
    m_jumped = false;
    CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
    for (;;) {
        CMidiSystem* previous = m_system;
        // Adding the length of the system being left keeps played time running on through jumps: a
        // start of 1920 and a length of 960 put the next system at 2880, whichever system that is.
        if (m_system)
            m_offset = ClampTick(int64_t(m_offset) + m_system->GetLength());
        // A walk that stands in a system goes on from it (also after a seek placed it in a system where this
        // track has no measure); otherwise it starts from the beginning.
        if (m_playOrder) {
            if (m_system) {
                ++m_index;
            } else {
                m_index = 0;
                m_offset = EntryStart(0);
            }
            m_system = EntrySystem(m_index);
            // With entries playing systems 1, 2, 1 the third is a jump, since system 1 does not
            // follow system 2 in the list. The flag is not reset inside the loop, so it outlasts
            // systems that are passed over.
            if (previous && m_system && previous->GetNext() != m_system)
                m_jumped = true;
        } else if (m_system) {
            m_system = m_system->GetNext();
        } else {
            m_system = part ? part->GetFirstSystem() : nullptr;
            if (m_system)
                m_offset = m_system->GetStartTick();
        }
        m_beforeStart = false;
        if (!m_system) {
            SetAtEnd();
            return false;
        }
        m_measure = FindPlayableMeasure(m_system);
        // A system where the track has no measure holds nothing of it: go on to the next one (a pending jump
        // is reported at the next measure).
        if (m_measure && (m_jumped || m_measure->GetEventCount() > 0))
            break;
    }
    // At a boundary the cursor already points at event 0 without having delivered it; the next
    // Step sees m_jumped and does not advance.
    m_cursor = 0;
    m_position.SetInMeasure(m_jumped ? nullptr : m_measure->GetEvent(0), OwnMeasure(), 1);
    return true;
}

// The mirror of EnterNextMeasure: an unstarted walk without a system begins at the last entry or
// system, and a measure is entered at its last event.
bool CMidiTrackIterator::EnterPreviousMeasure() {
    if ((!m_system || !m_measure) && !m_beforeStart)
        return false;
    m_jumped = false;
    CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
    for (;;) {
        CMidiSystem* previous = m_system;
        if (m_playOrder) {
            if (m_system) {
                --m_index;
                m_system = EntrySystem(m_index);
                // Backward, the length of the system being entered is subtracted, not that of the
                // one left: from 2880 into a system of length 960 gives 1920.
                if (m_system)
                    m_offset = ClampTick(int64_t(m_offset) - m_system->GetLength());
            } else {
                m_index = m_playOrder->GetCount() - 1;
                m_offset = EntryStart(m_index);
                m_system = EntrySystem(m_index);
            }
        } else {
            m_system = m_system ? m_system->GetPrevious() : part ? part->GetLastSystem() : nullptr;
            if (m_system)
                m_offset = m_system->GetStartTick();
        }
        // Only a play order can make these differ, because the other branch took GetPrevious
        // itself.
        if (previous && m_system && previous->GetPrevious() != m_system)
            m_jumped = true;
        m_beforeStart = false;
        if (!m_system) {
            SetAtEnd();
            return false;
        }
        m_measure = FindPlayableMeasure(m_system);
        if (m_measure && (m_jumped || m_measure->GetEventCount() > 0))
            break;
    }
    // At a boundary the cursor stays at the list's size, so the next Step delivers the last event.
    // Without a jump that event is delivered now, and the loop has made sure that there is one.
    m_cursor = m_measure->GetEventCount();
    if (!m_jumped)
        --m_cursor;
    m_position.SetInMeasure(m_jumped ? nullptr : m_measure->GetEvent(m_cursor), OwnMeasure(), 1);
    return true;
}

// Moves the cursor inside the walked measure and leaves the crossing of its edges to the two Enter
// methods. An iterator placed in a measure by a seek needs no branch of its own, as its cursor
// already lies one place before the wanted event in the direction of travel.
bool CMidiTrackIterator::Step() {
    if (m_forward) {
        if (!m_measure)
            return m_beforeStart && EnterNextMeasure();
        m_beforeStart = false;
        // A boundary has not used up the event under the cursor, so only a real event is stepped
        // over.
        if (!m_jumped)
            ++m_cursor;
        m_jumped = false;
        if (m_cursor < m_measure->GetEventCount()) {
            m_position.SetInMeasure(m_measure->GetEvent(m_cursor), OwnMeasure(), 1);
            return true;
        }
        return EnterNextMeasure();
    }
    if (!m_measure)
        return m_beforeStart && EnterPreviousMeasure();
    m_jumped = false;
    m_beforeStart = false;
    if (m_cursor <= 0)
        return EnterPreviousMeasure();
    // The cap makes a cursor at or past the end of the list yield the last event.
    m_cursor = std::min(m_cursor, m_measure->GetEventCount()) - 1;
    m_position.SetInMeasure(m_measure->GetEvent(m_cursor), OwnMeasure(), -1);
    return true;
}

void CMidiTrackIterator::SetDirection(bool forward) {
    if (forward != m_forward) {
        if (m_beforeStart) {
            m_system = nullptr;
            SetAtEnd();
        } else if (!m_measure) {
            // The null system makes the next step start from the far end: a forward walk that ran
            // out and is turned round delivers its last event first.
            m_beforeStart = true;
            m_system = nullptr;
        }
    }
    m_forward = forward;
}

int32_t CMidiTrackIterator::GetTime(int32_t kind) const {
    if (m_beforeStart)
        return m_forward ? INT32_MIN : INT32_MAX;
    // No event and no measure means finished. The extreme value sorts such an iterator away from
    // the top, behind those that still have events.
    if (!m_position.event && !m_measure)
        return m_forward ? INT32_MAX : INT32_MIN;
    if (m_position.event)
        return ClampTick(int64_t(m_offset) + EventTime(m_position.event, kind));
    // A boundary has the time of the edge through which the walk enters the system; backward that
    // is its end, so the start plus the length.
    if (m_forward || !m_system)
        return m_offset;
    return ClampTick(int64_t(m_offset) + m_system->GetLength());
}

// Finds the system on the walk's timeline and lets PlaceInSystem choose the place in it. The
// before-start flag stays set even when a place is found, so GetTime returns the extreme value
// until the first Step.
void CMidiTrackIterator::Seek(int32_t kind, int32_t tick) {
    m_beforeStart = true;
    m_jumped = false;
    m_system = nullptr;
    if (tick >= 0) {
        if (m_playOrder) {
            // Backward the tick itself is excluded, so a tick on an entry's start has to look in
            // the entry before: with entries starting at 0 and 1920, going back from 1920 looks up
            // 1919.
            m_index = m_playOrder->IndexFromTick(m_forward ? int64_t(tick) : int64_t(tick) - 1);
            m_system = EntrySystem(m_index);
        } else if (CMidiPart* part = m_track ? m_track->GetPart() : nullptr) {
            // Forward, a tick on a system's start belongs to the system before it: the placement there puts
            // the cursor behind that system's last event, so the next step crosses into the wanted one.
            m_system = part->FindSystemAt(tick, m_forward);
        }
    }
    if (!m_system) {
        Unplace();
        return;
    }
    m_offset = m_playOrder ? EntryStart(m_index) : m_system->GetStartTick();
    PlaceInSystem(kind, ClampTick(int64_t(tick) - m_offset));
}

void CMidiTrackIterator::SeekDirected(bool forward, int32_t kind, int32_t tick) {
    SetDirection(forward);
    Seek(kind, tick);
}

void CMidiTrackIterator::SeekTime(int32_t kind, int32_t tick) {
    m_beforeStart = true;
    m_jumped = false;
    m_system = nullptr;
    CMidiPart* part = m_track ? m_track->GetPart() : nullptr;
    CMidiSystem* system = tick >= 0 && part ? part->FindSystemAt(tick, m_forward) : nullptr;
    if (system && m_playOrder) {
        // The tick picked a system on the part's own timeline; this turns it into a play-order
        // entry. A negative index means that none was found, and the iterator stays unplaced.
        m_index = m_playOrder->FindNearestSystem(system->GetScoreSystem(), m_forward, !m_forward);
        system = m_index >= 0 ? system : nullptr;
    }
    if (!system) {
        Unplace();
        return;
    }
    // With a play order the entry found may play a neighbouring system: the walk stands in that one.
    m_system = m_playOrder ? EntrySystem(m_index) : system;
    if (!m_system) {
        Unplace();
        return;
    }
    m_offset = m_playOrder ? EntryStart(m_index) : m_system->GetStartTick();
    // In a neighbouring system the tick has no meaning, so the whole system must lie ahead:
    // forward no event is earlier than the smallest value, and backward PlaceInSystem treats the
    // largest value as lying after the system's events.
    const int32_t time = m_system == system ? ClampTick(int64_t(tick) - system->GetStartTick())
                         : m_forward        ? INT32_MIN
                                            : INT32_MAX;
    PlaceInSystem(kind, time);
}

void CMidiTrackIterator::SeekDirectedTime(bool forward, int32_t kind, int32_t tick) {
    SetDirection(forward);
    SeekTime(kind, tick);
}

// Puts the cursor on the event just behind the wanted one, seen in the direction of travel, so
// that the next Step lands on the wanted one.
void CMidiTrackIterator::PlaceInSystem(int32_t kind, int32_t time) {
    m_measure = FindPlayableMeasure(m_system);
    if (m_measure) {
        const int count = m_measure->GetEventCount();
        int found = -1;
        if (m_forward) {
            // With events at 0, 480 and 960, a forward seek to 480 stops at index 0 and the next
            // Step delivers 480. Strictly earlier keeps all events at the tick itself still to
            // come.
            for (int i = count - 1; i >= 0 && found < 0; --i) {
                if (EventTime(m_measure->GetEvent(i), kind) < time)
                    found = i;
            }
        } else {
            // With the same events, a backward seek to 480 stops at index 1 and the next Step
            // delivers the event at 0.
            for (int i = 0; i < count && found < 0; ++i) {
                if (EventTime(m_measure->GetEvent(i), kind) >= time)
                    found = i;
            }
        }
        if (found >= 0) {
            m_cursor = found;
            m_position.SetInMeasure(m_measure->GetEvent(found), OwnMeasure(), m_forward ? 1 : -1);
            return;
        }
    }
    m_position.Clear();
    if (m_measure && m_measure->GetEventCount() > 0) {
        // Nothing of this system lies on the wanted side: stand at the edge of the system behind, so that the
        // next step crosses into this one.
        if (m_playOrder) {
            m_index += m_forward ? -1 : 1;
            m_system = EntrySystem(m_index);
            m_offset = EntryStart(m_index);
        } else {
            m_system = m_forward ? m_system->GetPrevious() : m_system->GetNext();
            m_offset = m_system ? m_system->GetStartTick() : 0;
        }
        m_measure = FindPlayableMeasure(m_system);
    }
    // There is no system behind the first or beyond the last one. Dropping the place makes the
    // next step start from that end, which enters the same system.
    if (!m_system) {
        m_measure = nullptr;
        m_offset = 0;
        return;
    }
    // The edge facing the wanted system: past the last event forward, at the first event backward,
    // so that Step leaves the measure at once.
    m_cursor = m_forward && m_measure ? m_measure->GetEventCount() : 0;
}

// ---- CMidiIteratorLess ----------------------------------------------------------------------------------

bool CMidiIteratorLess::operator()(const CMidiTrackIterator* x, const CMidiTrackIterator* y) const {
    const int32_t timeX = x->GetTime(m_kind);
    const int32_t timeY = y->GetTime(m_kind);
    if (timeX != timeY)
        return timeX < timeY;
    const CMidiTrack* trackX = x->GetTrack();
    const CMidiTrack* trackY = y->GetTrack();
    const CMidiPart* partX = trackX ? trackX->GetPart() : nullptr;
    const CMidiPart* partY = trackY ? trackY->GetPart() : nullptr;
    if (partX && partX == partY && x->IsValid() && y->IsValid()) {
        if (x->GetPlayOrder()) {
            // A missing play order counts as index -1 and so sorts before any entry.
            const int indexY = y->GetPlayOrder() ? y->GetPlayOrderIndex() : -1;
            if (x->GetPlayOrderIndex() != indexY)
                return x->GetPlayOrderIndex() < indexY;
        } else if (x->GetSystem() && y->GetSystem() &&
                   x->GetSystem()->GetIndex() != y->GetSystem()->GetIndex()) {
            return x->GetSystem()->GetIndex() < y->GetSystem()->GetIndex();
        }
        // A boundary comes before events; two boundaries fall through to the track numbers, so that the
        // order stays strict.
        if (!x->GetEvent() && y->GetEvent())
            return true;
        if (x->GetEvent() && !y->GetEvent())
            return false;
    }
    // Track numbers settle the remaining ties, so simultaneous events come in track order forward
    // and in the reverse order backward, where the top is taken from the back.
    const int numberX = trackX ? trackX->GetGlobalNumber() : 0;
    const int numberY = trackY ? trackY->GetGlobalNumber() : 0;
    return numberX < numberY;
}

// ---- CMidiFlatIterator ----------------------------------------------------------------------------------

CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidi* midi, bool byPlayOrder)
    : m_buildsPlayOrders(byPlayOrder), m_forward(forward) {
    for (int p = 0; midi && p < midi->GetPartCount(); ++p) {
        CMidiPart* part = midi->GetPart(p);
        CPlayOrder* playOrder = PlayOrderFor(part);
        for (int t = 0; t < part->GetTrackCount(); ++t)
            m_iterators.push_back(
                std::make_unique<CMidiTrackIterator>(forward, part->GetTrack(t), playOrder));
    }
}

CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidiPart* part, CPlayOrder* playOrder)
    : m_forward(forward) {
    if (!part)
        return;
    const size_t index = size_t(std::max(part->GetPartIndex(), 0));
    m_playOrders.resize(index + 1, nullptr);
    m_partMet.resize(index + 1, false);
    // Recording the given order as met lets AddTrack find it through PlayOrderFor and share it
    // with a track that joins the part later.
    m_playOrders[index] = playOrder;
    m_partMet[index] = true;
    for (int t = 0; t < part->GetTrackCount(); ++t)
        m_iterators.push_back(std::make_unique<CMidiTrackIterator>(forward, part->GetTrack(t), playOrder));
}

// The delegated constructor only borrows the pointer; ownership moves into the list afterwards,
// which keeps the order alive as long as the track iterators that use it.
CMidiFlatIterator::CMidiFlatIterator(bool forward, CMidiPart* part, std::unique_ptr<CPlayOrder> playOrder)
    : CMidiFlatIterator(forward, part, playOrder.get()) {
    if (playOrder)
        m_ownedPlayOrders.push_back(std::move(playOrder));
}

CMidiFlatIterator::CMidiFlatIterator(bool forward, const std::vector<CMidiTrack*>& tracks, bool byPlayOrder)
    : m_buildsPlayOrders(byPlayOrder), m_forward(forward) {
    for (CMidiTrack* track : tracks) {
        if (!track)
            continue;
        CPlayOrder* playOrder = PlayOrderFor(track->GetPart());
        m_iterators.push_back(std::make_unique<CMidiTrackIterator>(forward, track, playOrder));
    }
}

CMidiFlatIterator::~CMidiFlatIterator() = default;

CPlayOrder* CMidiFlatIterator::PlayOrderFor(CMidiPart* part) {
    if (!part)
        return nullptr;
    const size_t index = size_t(std::max(part->GetPartIndex(), 0));
    if (m_playOrders.size() <= index) {
        m_playOrders.resize(index + 1, nullptr);
        m_partMet.resize(index + 1, false);
    }
    // The separate flag tells a part met without a play order from one not met yet, so
    // CreatePlayOrder is asked once per part even when it returns null.
    if (!m_partMet[index]) {
        m_partMet[index] = true;
        if (m_buildsPlayOrders) {
            if (std::unique_ptr<CPlayOrder> built = part->CreatePlayOrder()) {
                m_playOrders[index] = built.get();
                m_ownedPlayOrders.push_back(std::move(built));
            }
        }
    }
    return m_playOrders[index];
}

// The row is sorted ascending in both directions, so the next to deliver is at the front going
// forward and at the back going backward.
CMidiTrackIterator* CMidiFlatIterator::Top() const {
    if (m_iterators.empty())
        return nullptr;
    return m_forward ? m_iterators.front().get() : m_iterators.back().get();
}

void CMidiFlatIterator::SortAll() {
    const CMidiIteratorLess less(m_kind);
    std::stable_sort(m_iterators.begin(), m_iterators.end(),
                     [&less](const auto& x, const auto& y) { return less(x.get(), y.get()); });
}

// Needs the rest of the row sorted and at least one iterator, which Step checks, since the
// backward loop starts at count - 1. Going forward with times 480, 500 and 600, a top that steps
// to 550 swaps once, giving 500, 550, 600.
void CMidiFlatIterator::ResortTop() {
    const CMidiIteratorLess less(m_kind);
    const size_t count = m_iterators.size();
    if (m_forward) {
        for (size_t i = 0; i + 1 < count && less(m_iterators[i + 1].get(), m_iterators[i].get()); ++i)
            std::swap(m_iterators[i], m_iterators[i + 1]);
    } else {
        for (size_t i = count - 1; i > 0 && less(m_iterators[i].get(), m_iterators[i - 1].get()); --i)
            std::swap(m_iterators[i], m_iterators[i - 1]);
    }
}

void CMidiFlatIterator::CopyTop() {
    if (CMidiTrackIterator* top = Top())
        m_position = top->GetPosition();
    else
        m_position.Clear();
}

void CMidiFlatIterator::Seek(int32_t kind, int32_t tick) {
    // Kept for later, because Step and the re-sorts must compare the same kind of time that the
    // seek used.
    m_kind = kind;
    for (auto& iterator : m_iterators)
        iterator->Seek(kind, tick);
    SortAll();
    CopyTop();
}

void CMidiFlatIterator::SeekDirected(bool forward, int32_t kind, int32_t tick) {
    m_kind = kind;
    m_forward = forward;
    for (auto& iterator : m_iterators)
        iterator->SeekDirected(forward, kind, tick);
    SortAll();
    CopyTop();
}

void CMidiFlatIterator::SeekTime(int32_t kind, int32_t tick) {
    m_kind = kind;
    for (auto& iterator : m_iterators)
        iterator->SeekTime(kind, tick);
    SortAll();
    CopyTop();
}

bool CMidiFlatIterator::Step() {
    if (m_iterators.empty())
        return false;
    // An unstarted track iterator always sorts on top, so the first step after a seek starts them all.
    do {
        Top()->Step();
        ResortTop();
    } while (Top()->IsBeforeStart());
    CMidiTrackIterator* top = Top();
    // A copy, so a message number written into this position does not reach the track iterator's
    // own.
    m_position = top->GetPosition();
    if (!m_position.event && top->IsValid()) {
        // A jump boundary: the part's other tracks stand at theirs too; step them past it, so that the part
        // reports it once. Only iterators standing at a boundary move: one that stands on an event (a track
        // without a measure where the jump lands) keeps it.
        const CMidiPart* part = top->GetTrack() ? top->GetTrack()->GetPart() : nullptr;
        for (auto& iterator : m_iterators) {
            if (iterator.get() != top && iterator->GetTrack() && iterator->GetTrack()->GetPart() == part &&
                iterator->IsValid() && !iterator->GetEvent())
                iterator->Step();
        }
        if (m_iterators.size() >= 2) {
            const CMidiIteratorLess less(m_kind);
            // The delivered boundary is left out of the sort and stays on top, so that the next
            // Step moves on from it.
            auto first = m_forward ? m_iterators.begin() + 1 : m_iterators.begin();
            auto last = m_forward ? m_iterators.end() : m_iterators.end() - 1;
            std::stable_sort(first, last,
                             [&less](const auto& x, const auto& y) { return less(x.get(), y.get()); });
        }
    }
    return !top->IsAtEnd();
}

void CMidiFlatIterator::SetDirection(bool forward) {
    if (forward == m_forward)
        return;
    // Must be taken before m_forward changes, since Top depends on it.
    CMidiTrackIterator* oldTop = Top();
    for (auto& iterator : m_iterators) {
        iterator->SetDirection(forward);
        // Going forward with track A at 0 and 960 and B at 480, B has just delivered 480 while A
        // waits at 960. Turning steps A back to 0 and leaves B, so the next Step delivers 0.
        if (iterator.get() != oldTop)
            iterator->Step();
    }
    m_forward = forward;
    // Reversed first, so that among iterators the order cannot tell apart the old top stays on top. The
    // full order (not the times alone) keeps events of equal time coming in exactly the reverse of the
    // forward walk.
    std::reverse(m_iterators.begin(), m_iterators.end());
    SortAll();
}

CMidiSystem* CMidiFlatIterator::GetSystem() const {
    CMidiTrackIterator* top = Top();
    return top ? top->GetSystem() : nullptr;
}

int32_t CMidiFlatIterator::GetTime(int32_t kind) const {
    if (CMidiTrackIterator* top = Top())
        return top->GetTime(kind);
    return m_forward ? INT32_MAX : INT32_MIN;
}

bool CMidiFlatIterator::IsBeforeStart() const {
    CMidiTrackIterator* top = Top();
    return top && top->IsBeforeStart();
}

bool CMidiFlatIterator::IsAtEnd() const {
    CMidiTrackIterator* top = Top();
    return !top || top->IsAtEnd();
}

void CMidiFlatIterator::AddTrack(CMidiTrack* track) {
    if (!track)
        return;
    CPlayOrder* playOrder = PlayOrderFor(track->GetPart());
    // Read before the new iterator joins: once added, it is unstarted, sorts to the top and would
    // answer with the extreme value.
    const int32_t now = GetSoundingTime();
    auto iterator = std::make_unique<CMidiTrackIterator>(m_forward, track, playOrder);
    iterator->Seek(m_kind, now);
    m_iterators.push_back(std::move(iterator));
    SortAll();
    // The new iterator is on top and unstarted; Step starts it and sorts it in. In a walk under
    // way the old top is not stepped, so the current event stays current unless the new track has
    // an earlier one.
    if (!Top()->IsValid())
        Step();
    CopyTop();
}

void CMidiFlatIterator::SkipEvent(const CMidiTrackEvent* event) {
    // A null event must be turned away, because iterators at a boundary or without a place hold
    // null too and would all match.
    if (!event || m_iterators.empty())
        return;
    for (auto& iterator : m_iterators) {
        if (iterator->GetEvent() == event)
            iterator->Step();
    }
    SortAll();
    if (!Top()->IsValid())
        Step();
    // Replaces the stored position, which may still point to the skipped event. The event now on
    // top becomes the current one, and a following Step moves on from it.
    CopyTop();
}
