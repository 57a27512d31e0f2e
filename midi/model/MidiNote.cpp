/*
 * Keeps a note's key, velocities and voice, joins it to other notes, and edits it with or without
 * undo. Notes are joined in two ways: ties, whose lengths add up and share one end event on the
 * last note, and looser chain links, which carry instrument, selection and marking but no end
 * event. The link setters repair both sides at once, and tie changes then call UpdateEndEvent on
 * each note concerned. The Change methods record an operation when the transaction is recording
 * and otherwise apply the edit directly, while key, velocity and voice edits of a note linked to a
 * score head go through the score.
 */
#include "midi/model/MidiNote.h"

#include <algorithm>
#include <set>

#include "midi/model/Midi.h"
#include "midi/model/MidiBlockPool.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "platform/Arithmetic.h"
#include "score/model/NoteBaseChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/MidiEventOperation.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Walks along links never longer than this; links are symmetric, so a longer walk means a broken chain.
constexpr int kMaxLinkWalk = 1 << 20;

constexpr uint32_t kLabelInsertEvent = 44181;
constexpr uint32_t kLabelDeleteEvent = 44182;

bool IsLinkedToScoreNote(const CMidiNote* note) {
    return note->GetHead() != nullptr;
}

// Never destroyed: notes may still be dropped while static objects are destroyed at exit.
CMidiBlockPool& NotePool() {
    static auto* pool = new CMidiBlockPool(sizeof(CMidiNote));
    return *pool;
}

} // namespace

// Derived classes inherit this operator and may need more than the pool's block size, so the real
// size is passed on here and in operator delete.
void* CMidiNote::operator new(size_t size) {
    return NotePool().Allocate(size);
}

void CMidiNote::operator delete(void* block, size_t size) noexcept {
    NotePool().Release(block, size);
}

CMidiNote::CMidiNote(int32_t id, uint32_t status) : CMidiDurationEvent(id, status, kStatusNoteOff) {}

// Makes a separate note with the same values: ties, chain links, groups and instrument are not
// taken over, and the notated length starts at 0.
CMidiNote::CMidiNote(int32_t id, const CMidiNote& other)
    : CMidiDurationEvent(id, other.GetStatusValue(), other.GetEndStatus()) {
    m_key = other.m_key;
    m_velocity = other.m_velocity;
    m_notatedVelocity = other.m_notatedVelocity;
    m_releaseVelocity = other.m_releaseVelocity;
    m_notatedReleaseVelocity = other.m_notatedReleaseVelocity;
    CopyTimes(other);
    StoreDurations(other.GetDuration(), 0);
    // The voice the other note reports (its head's when it is linked): a piece split off a linked note at a
    // bar line stays in that voice when its measure is notated again.
    m_voice = other.GetVoice();
}

CMidiNote::CMidiNote(int32_t id, int32_t key, int32_t velocity, int32_t time, int32_t duration)
    : CMidiDurationEvent(id, kStatusNoteOn, kStatusNoteOff) {
    m_key = ClampMidiValue(key);
    m_velocity = m_notatedVelocity = m_releaseVelocity = m_notatedReleaseVelocity = ClampMidiValue(velocity);
    CMidiTrackEvent::SetTime(time);
    CMidiTrackEvent::SetNotatedTime(time);
    StoreDurations(duration, duration);
}

CMidiNote::~CMidiNote() {
    // Each RemoveGroup call shortens the list by one, which is what ends this loop.
    while (!m_groups.empty())
        RemoveGroup(m_groups.front());
    // The neighbours are remembered and the pointers cut on both sides first, because the end
    // event updates at the bottom walk the tie chain and must not reach this dying note.
    CMidiNote* previous = m_tiedFrom;
    CMidiNote* next = m_tiedTo;
    m_tiedFrom = m_tiedTo = nullptr;
    if (previous)
        previous->m_tiedTo = nullptr;
    if (next)
        next->m_tiedFrom = nullptr;
    if (m_chainPrevious)
        m_chainPrevious->m_chainNext = nullptr;
    if (m_chainNext)
        m_chainNext->m_chainPrevious = nullptr;
    m_chainPrevious = m_chainNext = nullptr;
    SetInstrumentUse(nullptr);
    // The neighbours' chains lost a piece: their ends follow.
    if (previous)
        previous->UpdateEndEvent();
    if (next)
        next->UpdateEndEvent();
}

// Calls fn on this note, then on the notes before it, then on those after it. At each note a tie
// is preferred, and a chain link is followed only where there is no tie and withChain is set. In a
// closed ring both walks go all the way round, so fn may see a note twice, and it must not change
// the links it is being walked along.
template <class F> void CMidiNote::ForEachLinked(bool withChain, F fn) {
    auto back = [withChain](CMidiNote* n) {
        return n->m_tiedFrom ? n->m_tiedFrom : withChain ? n->m_chainPrevious : nullptr;
    };
    auto forward = [withChain](CMidiNote* n) {
        return n->m_tiedTo ? n->m_tiedTo : withChain ? n->m_chainNext : nullptr;
    };
    fn(this);
    int steps = 0;
    for (CMidiNote* n = back(this); n && n != this && steps < kMaxLinkWalk; n = back(n), ++steps)
        fn(n);
    steps = 0;
    for (CMidiNote* n = forward(this); n && n != this && steps < kMaxLinkWalk; n = forward(n), ++steps)
        fn(n);
}

void CMidiNote::SetKey(int32_t key) {
    m_key = ClampMidiValue(key);
}

void CMidiNote::SetVelocity(int32_t velocity, int32_t notatedVelocity, bool wholeTieChain) {
    SetSoundingVelocity(velocity, wholeTieChain);
    SetNotatedVelocityValue(notatedVelocity, wholeTieChain);
}

void CMidiNote::SetReleaseVelocity(int32_t release, int32_t notatedRelease, bool wholeTieChain) {
    SetSoundingReleaseVelocity(release, wholeTieChain);
    SetNotatedReleaseVelocityValue(notatedRelease, wholeTieChain);
}

// The value is clamped before storing, so 200 becomes 127. With wholeTieChain the tied notes get
// it too, but notes joined only by chain links do not. The three setters that follow work the same
// way on their own fields.
void CMidiNote::SetSoundingVelocity(int32_t velocity, bool wholeTieChain) {
    velocity = ClampMidiValue(velocity);
    if (!wholeTieChain) {
        m_velocity = velocity;
        return;
    }
    ForEachLinked(false, [velocity](CMidiNote* n) { n->m_velocity = velocity; });
}

void CMidiNote::SetNotatedVelocityValue(int32_t velocity, bool wholeTieChain) {
    velocity = ClampMidiValue(velocity);
    if (!wholeTieChain) {
        m_notatedVelocity = velocity;
        return;
    }
    ForEachLinked(false, [velocity](CMidiNote* n) { n->m_notatedVelocity = velocity; });
}

void CMidiNote::SetSoundingReleaseVelocity(int32_t velocity, bool wholeTieChain) {
    velocity = ClampMidiValue(velocity);
    if (!wholeTieChain) {
        m_releaseVelocity = velocity;
        return;
    }
    ForEachLinked(false, [velocity](CMidiNote* n) { n->m_releaseVelocity = velocity; });
}

void CMidiNote::SetNotatedReleaseVelocityValue(int32_t velocity, bool wholeTieChain) {
    velocity = ClampMidiValue(velocity);
    if (!wholeTieChain) {
        m_notatedReleaseVelocity = velocity;
        return;
    }
    ForEachLinked(false, [velocity](CMidiNote* n) { n->m_notatedReleaseVelocity = velocity; });
}

// Takes over the other note's values but keeps this note's own notated length. The chain links are
// cut, while ties and groups stay as they are. The instrument is set on this note alone, without
// the spreading that SetInstrument does.
void CMidiNote::CopyFrom(const CMidiNote& other) {
    m_key = ClampMidiValue(other.m_key);
    m_velocity = ClampMidiValue(other.m_velocity);
    m_notatedVelocity = ClampMidiValue(other.m_notatedVelocity);
    m_releaseVelocity = ClampMidiValue(other.m_releaseVelocity);
    m_notatedReleaseVelocity = ClampMidiValue(other.m_notatedReleaseVelocity);
    CMidiTrackEvent::SetTime(other.GetTimeInMeasure());
    CMidiTrackEvent::SetNotatedTime(other.GetNotatedTimeInMeasure());
    StoreDurations(other.GetDuration(), GetNotatedDuration());
    m_voice = other.GetVoice();
    SetChainPrevious(nullptr);
    SetChainNext(nullptr);
    SetInstrumentUse(other.GetInstrument());
}

// While the note is linked the head's voice wins, and m_voice is only the fallback for an unlinked
// note.
int32_t CMidiNote::GetVoice() const {
    if (const auto* chunk = GetHead())
        return chunk->GetVoice();
    return m_voice;
}

void CMidiNote::LinkToNoteHead(CNoteBaseChunk* head) {
    if (!head) {
        // Must come before the counterpart is cleared: GetVoice still asks the old head here, so
        // the note keeps that voice once it is unlinked.
        m_voice = GetVoice();
        SetCounterpart(nullptr);
        return;
    }
    SetCounterpart(head);
    m_voice = head->GetVoice();
}

// Returns this note itself when nothing is tied before it, never null. In a closed ring the walk
// stops at the note whose m_tiedFrom is this one.
CMidiNote* CMidiNote::GetFirstTiedNote() {
    CMidiNote* note = this;
    for (int steps = 0; note->m_tiedFrom && note->m_tiedFrom != this && steps < kMaxLinkWalk; ++steps)
        note = note->m_tiedFrom;
    return note;
}

CMidiNote* CMidiNote::GetLastTiedNote() {
    CMidiNote* note = this;
    for (int steps = 0; note->m_tiedTo && note->m_tiedTo != this && steps < kMaxLinkWalk; ++steps)
        note = note->m_tiedTo;
    return note;
}

CMidiDurationEndEvent* CMidiNote::GetChainEndEvent() {
    return GetLastTiedNote()->GetEndEvent();
}

// Gives the same sum whichever note of the chain is asked, since it starts at the first: pieces of
// 480, 480 and 240 give 1200. The sum is kept in 64 bits and clamped at the end, so long chains
// cannot overflow, and a ring is counted once.
int32_t CMidiNote::GetTiedDuration(bool notated) {
    int64_t sum = 0;
    CMidiNote* first = GetFirstTiedNote();
    CMidiNote* note = first;
    for (int steps = 0; note && steps < kMaxLinkWalk; note = note->m_tiedTo, ++steps) {
        sum += notated ? note->GetNotatedDuration() : note->GetDuration();
        if (note->m_tiedTo == first)
            break;
    }
    return ClampToInt32(sum);
}

// A note has at most one tie on each side, so both former partners are released. With A tied to B
// and C tied to D, tying A to D leaves B without a predecessor and C without a successor. All
// pointers are settled before the first UpdateEndEvent, which walks them; C, now the last of its
// own chain, can then get an end event.
void CMidiNote::SetTiedTo(CMidiNote* note) {
    if (note == m_tiedTo || note == this)
        return;
    CMidiNote* old = m_tiedTo;
    CMidiNote* formerFrom = note ? note->m_tiedFrom : nullptr;
    if (old)
        old->m_tiedFrom = nullptr;
    if (formerFrom)
        formerFrom->m_tiedTo = nullptr;
    m_tiedTo = note;
    if (note)
        note->m_tiedFrom = this;
    UpdateEndEvent();
    if (old)
        old->UpdateEndEvent();
    if (formerFrom && formerFrom != this)
        formerFrom->UpdateEndEvent();
    if (note)
        note->UpdateEndEvent();
}

// Both branches go through SetTiedTo on the earlier note, so links and end events are repaired in
// one place.
void CMidiNote::SetTiedFrom(CMidiNote* note) {
    if (note)
        note->SetTiedTo(this);
    else if (m_tiedFrom)
        m_tiedFrom->SetTiedTo(nullptr);
}

// Displaces former partners on both sides as SetTiedTo does, but needs no end event update,
// because those follow ties only.
void CMidiNote::SetChainPrevious(CMidiNote* note) {
    if (note == m_chainPrevious || note == this)
        return;
    if (m_chainPrevious)
        m_chainPrevious->m_chainNext = nullptr;
    if (note && note->m_chainNext)
        note->m_chainNext->m_chainPrevious = nullptr;
    m_chainPrevious = note;
    if (note)
        note->m_chainNext = this;
}

void CMidiNote::SetChainNext(CMidiNote* note) {
    if (note)
        note->SetChainPrevious(this);
    else if (m_chainNext)
        m_chainNext->SetChainPrevious(nullptr);
}

CMidiNoteGroup* CMidiNote::GetGroup(int i) const {
    return i >= 0 && i < GetGroupCount() ? m_groups[size_t(i)] : nullptr;
}

CNoteBaseChunk* CMidiNote::GetHead() const {
    CScoreSyncObject* partner = GetCounterpart();
    return partner ? partner->AsNoteBase() : nullptr;
}

bool CMidiNote::HasGroup(const CMidiNoteGroup* group) const {
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

// Changes both sides of the membership and refuses null or a group already listed, so a group
// occurs once per note when added this way.
bool CMidiNote::AddGroup(CMidiNoteGroup* group) {
    if (!group || HasGroup(group))
        return false;
    ListGroup(group);
    group->AddNote(this);
    return true;
}

// Only the note's side: it neither looks for duplicates nor tells the group, so the caller must
// see to both.
void CMidiNote::ListGroup(CMidiNoteGroup* group) {
    m_groups.push_back(group);
}

bool CMidiNote::RemoveGroup(CMidiNoteGroup* group) {
    auto found = std::find(m_groups.begin(), m_groups.end(), group);
    if (found == m_groups.end())
        return false;
    // Erased before the group is told, so a call back into RemoveGroup for the same group finds
    // nothing and returns false.
    m_groups.erase(found);
    group->RemoveNote(this);
    return true;
}

// Kinds outside the glissando to styles range are always effective. Within it the order of listing
// decides: a group counts only if it is reached before one that blocks it. Class 5 blocks whatever
// follows, class 4 spares a glissando. After a class 4 group, a glissando is still effective, but
// a styles group is not. A group in the range that is not listed gives false.
bool CMidiNote::IsGroupEffective(const CMidiNoteGroup* group) const {
    if (!group)
        return false;
    int32_t kind = group->GetKind();
    if (kind < CMidiNoteGroup::KindGlissando || kind > CMidiNoteGroup::KindStyles)
        return true;
    for (const CMidiNoteGroup* earlier : m_groups) {
        if (earlier == group)
            return true;
        int32_t rank = CMidiNoteGroup::GetPrecedenceClass(earlier->GetKind());
        if (rank == 5 || (rank == 4 && kind != CMidiNoteGroup::KindGlissando))
            return false;
    }
    return false;
}

void CMidiNote::SetInstrumentUse(CMidiInstrument* instrument) {
    ExchangeInstrument(instrument);
}

void CMidiNote::SetInstrument(CMidiInstrument* instrument) {
    if (instrument == GetInstrument())
        return;
    // Tied and chained notes share one instrument, so all of them change before the channel
    // assignment is brought up to date.
    ForEachLinked(true, [instrument](CMidiNote* n) { n->SetInstrumentUse(instrument); });
    UpdateChannelAssignment();
}

// A note counts twice, as an event and as a note, and both counts must go up and down together.
// The instrument must not be null.
void CMidiNote::CountInstrumentUse(CMidiInstrument* instrument, bool add) {
    if (add) {
        instrument->AddEventUse();
        instrument->AddNoteUse();
    } else {
        instrument->RemoveEventUse();
        instrument->RemoveNoteUse();
    }
}

void CMidiNote::RegisterTrackUse(CMidiTrack* track, CMidiInstrument* instrument, bool add) {
    // The constructor accepts other statuses as well; those are registered as ordinary events.
    if (GetStatusValue() != kStatusNoteOn) {
        CMidiEvent::RegisterTrackUse(track, instrument, add);
        return;
    }
    if (add)
        track->AddNoteInstrumentUse(instrument);
    else
        track->RemoveNoteInstrumentUse(instrument);
}

// The clone has the same id but is always a note-on, and it has no ties, groups or score link. Its
// voice is the one reported now, stored as its own.
std::unique_ptr<CMidiTrackEvent> CMidiNote::Clone() const {
    auto clone = std::make_unique<CMidiNote>(GetId(), kStatusNoteOn);
    clone->CopyFrom(*this);
    return clone;
}

// A note that no group generated is its own head, even when it is tied. A generated one walks back
// over ties, and over chain links where there is no tie, to the first note.
CMidiTrackEvent* CMidiNote::GetChainHead() {
    if (!GetGeneratingGroup())
        return this;
    CMidiNote* note = this;
    for (int steps = 0; steps < kMaxLinkWalk; ++steps) {
        CMidiNote* previous = note->m_tiedFrom ? note->m_tiedFrom : note->m_chainPrevious;
        if (!previous || previous == this)
            break;
        note = previous;
    }
    return note;
}

bool CMidiNote::IsSelected() const {
    bool any = false;
    // The qualified base call asks each note for its own flag only; a plain IsSelected would start
    // the whole walk again from every note. The cast is needed because ForEachLinked is not const,
    // and the lambda changes no note.
    const_cast<CMidiNote*>(this)->ForEachLinked(
        true, [&any](CMidiNote* n) { any = any || n->CMidiObject::IsSelected(); });
    return any;
}

bool CMidiNote::IsMarked() const {
    bool any = false;
    const_cast<CMidiNote*>(this)->ForEachLinked(
        true, [&any](CMidiNote* n) { any = any || n->CMidiObject::IsMarked(); });
    return any;
}

uint32_t CMidiNote::GetStatus(int direction) const {
    uint32_t status = CMidiEvent::GetStatus(direction);
    // Clearing 0x10 and setting 0x80 turns a note-on into the note-off of the same channel: 0x93
    // becomes 0x83.
    if (direction <= 0)
        status = (status & ~0x10u) | 0x80u;
    return status;
}

uint32_t CMidiNote::GetMessage(int index) const {
    int32_t velocity = index < 0 ? m_releaseVelocity : m_velocity;
    // Packs status, key and velocity from the lowest byte up: status 0x90, key 60 and velocity 100
    // give 0x643C90.
    return GetStatus(index) | (uint32_t(m_key & 0x7F) << 8) | (uint32_t(velocity & 0x7F) << 16);
}

std::string CMidiNote::GetDescription() const {
    return FormatNoteName(m_key);
}

bool CMidiNote::IsPlayable(bool excludeGenerated) const {
    CMidiMeasure* measure = GetMeasure();
    // A note of length 0 is left out only when it lies exactly on its measure's end: in a measure
    // of 1920 ticks, one at 1920 is dropped and one at 960 is kept.
    bool sounding = GetDuration() != 0 || !measure || GetTimeInMeasure() != measure->GetLength();
    if (!excludeGenerated)
        return sounding;
    // The notation leaves out what a performance group generated, and the notes of hidden score heads: a
    // hidden chord is played but not written.
    const auto* head = GetHead();
    return sounding && !GetGeneratingGroup() && !(head && head->IsHidden());
}

// Keeps one end event per tie chain, on its last note, and may be called on any note of the chain.
// A note outside a measure holds none.
void CMidiNote::UpdateEndEvent() {
    if (!GetMeasure()) {
        DropEndEvent();
        return;
    }
    CMidiNote* last = GetLastTiedNote();
    int32_t tiedDuration = GetTiedDuration();
    // A note with a score head needs at least one tick to get an end event; other notes get one
    // even at length 0.
    bool wantsEnd = tiedDuration >= (IsLinkedToScoreNote(this) ? 1 : 0);
    bool isLast = last == this;
    // This note was the last and has since been tied onward, so its marker moves to the new last
    // note. It is dropped instead if that note already has one, lies in no measure, or the chain
    // is too short.
    if (GetEndEvent() && !isLast) {
        if (last->GetEndEvent() || !wantsEnd || !last->GetMeasure()) {
            DropEndEvent();
            return;
        }
        CMidiDurationEndEvent* marker = GetEndEvent();
        if (marker->GetMeasure() != last->GetMeasure()) {
            // Between measures the marker's ownership has to move, hence the unique_ptr; within
            // one measure the pointer is enough.
            std::unique_ptr<CMidiDurationEndEvent> taken = TakeEndEvent();
            last->AttachEndEvent(std::move(taken));
        } else {
            last->AttachEndEvent(marker);
        }
        return;
    }
    if (isLast && GetEndEvent() && !wantsEnd) {
        DropEndEvent();
        return;
    }
    if (wantsEnd && !last->GetEndEvent() && last->GetMeasure())
        last->AttachEndEvent(last->CreateEndEvent());
}

bool CMidiNote::Remove(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    if (IsRecording(transaction)) {
        // Length, key and velocity are brought to 0 by recorded edits before the event goes, the
        // reverse of InsertMidiNote, which inserts first and then fills in the values. One undo
        // group holds it all.
        ChangeTiedDuration(transaction, 0);
        ChangeKeyVelocity(transaction, 0, 0);
    }
    return CMidiEvent::Remove(transaction);
}

// The copy is requested as a single note with the whole chain's length, so 480 tied to 240 asks
// for 720.
CMidiTrackEvent* CMidiNote::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                       int32_t time) {
    return InsertCopyWithDuration(transaction, measure, time, GetTiedDuration());
}

CMidiNote* CMidiNote::InsertCopyWithDuration(COperationTransaction* transaction, CMidiMeasure* measure,
                                             int32_t time, int32_t duration) {
    CMidiNote* copy =
        InsertMidiNote(transaction, measure, GetInstrument(), time, duration, m_key, m_velocity);
    if (copy)
        copy->SetVoice(GetVoice());
    return copy;
}

// Works only through the score: the note needs a head on a chord in a vertical event, and the
// voice must be in range and different from the present one. A single head moving to an empty
// voice takes its chord along; otherwise only the head moves to a chord in the target voice.
bool CMidiNote::ChangeVoice(COperationTransaction* transaction, int32_t voice) {
    auto* head = dynamic_cast<CNoteChunk*>(GetCounterpart());
    auto* chord = head ? dynamic_cast<CStemChunk*>(head->GetStem()) : nullptr;
    CVerticalEventChunk* event = chord ? chord->GetVerticalEvent() : nullptr;
    if (!event || voice < 0 || voice >= CVerticalEventChunk::kVoiceCount || chord->GetVoice() == voice)
        return false;
    CMidiUndoGroup group(transaction, kLabelChangeVoice);
    // Read before InsertStemChunk, which may fill the slot. The dots are copied only if the voice
    // was empty, so a chord already there keeps its own.
    const bool slotEmpty = event->GetVoiceChunk(voice) == nullptr;
    if (slotEmpty && chord->GetNoteCount() < 2) {
        chord->SetVoiceWithUndo(transaction, voice);
        return true;
    }
    auto* target = dynamic_cast<CStemChunk*>(
        CStemChunk::InsertStemChunk(transaction, event, voice, chord->GetNoteValue()));
    if (!target)
        return false;
    if (slotEmpty)
        target->SetDotsWithUndo(transaction, chord->GetDots(), false);
    head->MoveToStemWithUndo(transaction, target);
    // The old chord is deleted when the moved head was its last one.
    if (chord->GetNoteCount() == 0)
        chord->DeleteWithUndo(transaction, 0);
    return true;
}

bool CMidiNote::ChangeKeyVelocity(COperationTransaction* transaction, int32_t key, int32_t velocity) {
    if (key == m_key && velocity == m_velocity)
        return true;
    if (auto* head = GetHead()) {
        // A linked note changes through its score note, whose operations record the edit; the note follows
        // when its measure is re-derived. The velocity goes to the whole tie chain, as the score plays it.
        const bool newKey = key != m_key;
        // Both comparisons are made before the score is touched, so the pitch edit cannot
        // influence whether the velocity is changed.
        const bool newVelocity = velocity != m_velocity;
        if (newKey)
            head->SetMidiPitch(key, transaction);
        if (newVelocity) {
            // Shared by both walks, so each head gets one velocity operation and a ring of ties
            // ends the loop.
            std::set<const CNoteBaseChunk*> visited{head};
            head->SetVelocityWithUndo(transaction, velocity);
            for (CNoteBaseChunk* next = head->GetTiedToNote(); next && visited.insert(next).second;
                 next = next->GetTiedToNote())
                next->SetVelocityWithUndo(transaction, velocity);
            for (CNoteBaseChunk* previous = head->GetTiedFromNote();
                 previous && visited.insert(previous).second; previous = previous->GetTiedFromNote())
                previous->SetVelocityWithUndo(transaction, velocity);
        }
        return true;
    }
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiNoteChg>(this, key, velocity));
    ApplyMidiNoteChange(this, key, velocity);
    return true;
}

bool CMidiNote::ChangeKey(COperationTransaction* transaction, int32_t key) {
    return ChangeKeyVelocity(transaction, key, m_velocity);
}

bool CMidiNote::ChangeVelocity(COperationTransaction* transaction, int32_t velocity) {
    return ChangeKeyVelocity(transaction, m_key, velocity);
}

// The length is that of the whole tie chain. A note without a track fails, and an unchanged length
// succeeds without recording anything.
bool CMidiNote::ChangeTiedDuration(COperationTransaction* transaction, int32_t duration) {
    CMidiTrack* track = GetTrack();
    if (!track)
        return false;
    if (duration == GetTiedDuration())
        return true;
    // The measure at the new end must exist before the length changes: a note at 1800 with length
    // 480 needs the one at tick 2280. The sum is made in 64 bits, and a negative length counts as
    // 0 here.
    if (!track->GetMeasureAtEnsure(transaction, ClampToInt32(int64_t(GetTime()) + std::max(duration, 0)),
                                   true))
        return false;
    bool done = IsRecording(transaction)
                    ? transaction->Add(std::make_unique<COpMidiEventDurationChg>(this, duration))
                    : track->SetNoteDuration(this, duration);
    // The end of track follows the note's new end.
    track->UpdateEndOfTrack(transaction, false);
    return done;
}

// Follows the same steps as ChangeTiedDuration, with the end measured from the new tick, and
// records start and length as one operation.
bool CMidiNote::ChangeTimeAndDuration(COperationTransaction* transaction, int32_t tick, int32_t duration) {
    CMidiTrack* track = GetTrack();
    if (!track)
        return false;
    if (tick == GetTime() && duration == GetTiedDuration())
        return true;
    if (!track->GetMeasureAtEnsure(transaction, ClampToInt32(int64_t(tick) + std::max(duration, 0)), true))
        return false;
    bool done = IsRecording(transaction)
                    ? transaction->Add(std::make_unique<COpMidiEventTimeDurationChg>(this, tick, duration))
                    : track->MoveNote(this, tick, duration);
    track->UpdateEndOfTrack(transaction, false);
    return done;
}

void CMidiNote::OnAttached() {
    CMidiDurationEvent::OnAttached();
    // Refresh may change this note's group list, so the loop runs over a copy.
    const CMidiSmallList<CMidiNoteGroup*, 4> groups(m_groups.begin(), m_groups.end());
    for (CMidiNoteGroup* group : groups)
        group->Refresh();
}

void CMidiNote::OnDetached(bool deleting) {
    // Groups are left only on deletion. A note that is merely detached keeps them, and OnAttached
    // refreshes them when it returns.
    if (deleting) {
        while (!m_groups.empty())
            RemoveGroup(m_groups.front());
    }
    CMidiDurationEvent::OnDetached(deleting);
}

std::string FormatPitchClassName(int32_t key) {
    key = ClampMidiValue(key);
    int pitch = key % 12;
    // Stepping over the missing key between E and F makes even numbers natural and odd ones sharp.
    // Key 61 gives 1, so C#; key 65 gives 5, raised to 6, so F; key 66 becomes 7, so F#.
    if (pitch > 4)
        ++pitch;
    std::string text(1, "CDEFGAB"[pitch / 2]);
    if (pitch % 2)
        text += '#';
    return text;
}

// Counts octaves from key 0, so 60 is "C-5" and 61 is "C#-5".
std::string FormatNoteName(int32_t key) {
    key = ClampMidiValue(key);
    return FormatPitchClassName(key) + "-" + std::to_string(key / 12);
}

int32_t ClampMidiValue(int32_t value) {
    return std::clamp(value, 0, 127);
}

// Inserts an empty note-on and then sets instrument, length, key and velocity through the Change
// methods, so each step can be recorded and the undo group joins them. Returns null if there is no
// measure or no note was inserted.
CMidiNote* InsertMidiNote(COperationTransaction* transaction, CMidiMeasure* measure,
                          CMidiInstrument* instrument, int32_t time, int32_t duration, int32_t key,
                          int32_t velocity) {
    if (!measure)
        return nullptr;
    CMidiUndoGroup group(transaction, kLabelInsertEvent);
    auto* note = dynamic_cast<CMidiNote*>(
        InsertMidiEvent(transaction, measure, time, CMidiTrackEvent::kStatusNoteOn, 0));
    if (!note)
        return nullptr;
    note->ChangeInstrument(transaction, instrument);
    note->ChangeTiedDuration(transaction, duration);
    note->ChangeKeyVelocity(transaction, key, velocity);
    return note;
}
