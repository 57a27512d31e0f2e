/*
 * Implements a column of measures, one slot per track, with its meter, its start tick and its
 * place in the part's chain of systems. Lengths come from the linked score column, or from the
 * meter when the system is free or unlinked, and RecomputeStartTicks adds them up along the chain,
 * so a changed length has to be followed by that call. ChangeTimeSignature hands a new meter to
 * the score column, to an undo operation or straight to SetSignatureFields, which spreads it over
 * the following systems and then settles the meter events. Slots and measures point at each other,
 * and both sides have to change together.
 */
#include "midi/model/MidiSystem.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "platform/Arithmetic.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/MidiEventOperation.h"
#include "score/undo/MidiStructureOperation.h"

CMidiSystem::CMidiSystem(int32_t id, CMidiPart* part) : CMidiObject(id), m_part(part) {
    m_slots.resize(size_t(part ? part->GetTrackCount() : 0), nullptr);
}

// The measures are not deleted, they just lose their back pointer, and that only while it still
// points here.
CMidiSystem::~CMidiSystem() {
    for (CMidiMeasure* measure : m_slots) {
        if (measure && measure->m_system == this)
            measure->m_system = nullptr;
    }
}

CSystem* CMidiSystem::GetScoreSystem() const {
    return dynamic_cast<CSystem*>(GetCounterpart());
}

// A system that its part does not list has no neighbours, whatever m_index holds.
CMidiSystem* CMidiSystem::GetNext() const {
    if (!m_part || m_part->GetSystemIndex(this) < 0)
        return nullptr;
    return m_part->GetSystem(m_index + 1);
}

CMidiSystem* CMidiSystem::GetPrevious() const {
    if (!m_part || m_part->GetSystemIndex(this) < 0)
        return nullptr;
    return m_part->GetSystem(m_index - 1);
}

CMidiMeasure* CMidiSystem::GetMeasure(int trackIndex) const {
    return trackIndex >= 0 && trackIndex < GetSlotCount() ? m_slots[size_t(trackIndex)] : nullptr;
}

CMidiMeasure* CMidiSystem::GetMeasureOf(const CMidiTrack* track) const {
    if (!track || !m_part)
        return nullptr;
    return GetMeasure(m_part->GetTrackIndex(track));
}

void CMidiSystem::SetMeasure(int trackIndex, CMidiMeasure* measure) {
    if (trackIndex < 0 || trackIndex >= GetSlotCount())
        return;
    CMidiMeasure* former = m_slots[size_t(trackIndex)];
    if (former == measure)
        return;
    // The slot is emptied before the search below, so a former measure found by GetSlotIndexOf
    // sits in another slot as well and keeps its back pointer.
    m_slots[size_t(trackIndex)] = nullptr;
    if (former && former->m_system == this && GetSlotIndexOf(former) < 0)
        former->m_system = nullptr;
    if (measure) {
        // The measure leaves its present system first, which may be this one when it changes
        // tracks. ReleaseMeasure clears every slot that holds it, so the new slot must be filled
        // after this call, not before.
        if (measure->m_system)
            measure->m_system->ReleaseMeasure(measure);
        measure->m_system = this;
    }
    m_slots[size_t(trackIndex)] = measure;
}

void CMidiSystem::InsertSlot(int trackIndex) {
    // An index outside the range goes to the nearer end: with 3 slots, 7 becomes 3 and appends.
    trackIndex = std::clamp(trackIndex, 0, GetSlotCount());
    m_slots.insert(m_slots.begin() + trackIndex, nullptr);
}

void CMidiSystem::RemoveSlot(int trackIndex) {
    if (trackIndex < 0 || trackIndex >= GetSlotCount())
        return;
    CMidiMeasure* measure = m_slots[size_t(trackIndex)];
    m_slots.erase(m_slots.begin() + trackIndex);
    if (measure && measure->m_system == this && GetSlotIndexOf(measure) < 0)
        measure->m_system = nullptr;
}

CMidiMeasure* CMidiSystem::FindMeasureById(int32_t id) const {
    for (CMidiMeasure* measure : m_slots) {
        if (measure && measure->GetId() == id)
            return measure;
    }
    return nullptr;
}

// Searches by pointer, so null finds the first empty slot; -1 when nothing matches.
int CMidiSystem::GetSlotIndexOf(const CMidiMeasure* measure) const {
    auto it = std::find(m_slots.begin(), m_slots.end(), measure);
    return it == m_slots.end() ? -1 : int(it - m_slots.begin());
}

void CMidiSystem::ReleaseMeasure(CMidiMeasure* measure) {
    for (CMidiMeasure*& slot : m_slots) {
        if (slot == measure)
            slot = nullptr;
    }
    if (measure && measure->m_system == this)
        measure->m_system = nullptr;
}

// ---- Neighbours

CMidiMeasure* CMidiSystem::GetNeighbourMeasure(const CMidiMeasure* measure, bool before) const {
    // Neighbours are the measures of the adjacent tracks in this same system, not those before or
    // after it in time. Beyond the first or last track GetMeasure's range check gives null.
    int slot = GetSlotIndexOf(measure);
    if (slot < 0)
        return nullptr;
    return GetMeasure(before ? slot - 1 : slot + 1);
}

// ---- Lengths

int32_t CMidiSystem::GetResolution() const {
    CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
    // The default resolution lets lengths be computed for a system that is not yet part of a Midi
    // object.
    return midi ? midi->GetResolution() : CMidi::kDefaultResolution;
}

int32_t CMidiSystem::GetSignatureMeasureLength() const {
    if (m_denominator == 0)
        return 0;
    // At 480 ticks per quarter, 6/8 gives 480 * 6 * 4 / 8 = 1440 ticks. The division comes last
    // and the product is 64 bits wide, so neither fractions nor large values are lost on the way.
    return ClampToInt32(int64_t(GetResolution()) * m_numerator * 4 / m_denominator);
}

int32_t CMidiSystem::GetMeasureLength() const {
    // A free system passes over its score column and lasts what its own meter says.
    if (!m_free) {
        if (const CSystem* score = GetScoreSystem()) {
            // The column lasts as long as its longest filled measure; a column with nothing in it yet lasts
            // its meter, so that it still takes its place in time.
            int32_t duration = score->GetActualLength();
            if (duration <= 0) {
                const CTimeSignatureChunk* meter = score->GetTimeSignature();
                duration = meter ? meter->GetMeasureDuration() : CTimeSignatureChunk::kWholeNote;
            }
            return DurationToTicks(duration);
        }
    }
    return GetSignatureMeasureLength();
}

int32_t CMidiSystem::GetLength() const {
    return ClampToInt32(int64_t(GetMeasureLength()) * m_measureCount);
}

int32_t CMidiSystem::GetEndTick() const {
    // The end is the stored start of the next system, so it is as current as the last
    // RecomputeStartTicks. The last system has no such neighbour and adds its own length to its
    // start.
    if (const CMidiSystem* next = GetNext())
        return next->m_startTick;
    return ClampToInt32(int64_t(m_startTick) + GetLength());
}

int32_t CMidiSystem::GetSignatureLength(int32_t ticksPerQuarter) const {
    if (m_denominator == 0)
        return 0;
    // The meter's length at the caller's resolution, over all measures of the system: two measures
    // of 3/4 at 96 ticks per quarter give 96 * 3 * 4 / 4 * 2 = 576. Rounding happens per measure,
    // before the count is applied.
    return ClampToInt32(int64_t(ticksPerQuarter) * m_numerator * 4 / m_denominator * m_measureCount);
}

int32_t CMidiSystem::GetBeatLength() const {
    if (!m_part || !m_part->GetMidi() || m_denominator == 0)
        return 0;
    // A beat is one note of the denominator: at 480 ticks per quarter, a denominator of 8 gives
    // 240.
    return ClampToInt32(int64_t(GetResolution()) * 4 / m_denominator);
}

int32_t CMidiSystem::DurationToTicks(int32_t duration) const {
    // The division drops the fraction, so a duration turned into ticks and back by TicksToDuration
    // can come out slightly shorter.
    return ClampToInt32(int64_t(duration) * GetResolution() / kUnitsPerQuarter);
}

int32_t CMidiSystem::TicksToDuration(int32_t ticks) const {
    int32_t resolution = GetResolution();
    if (resolution < 1)
        return 0;
    return ClampToInt32(int64_t(ticks) * kUnitsPerQuarter / resolution);
}

// With beats of 240 ticks, 500 ticks give 2 beats and a remainder of 20. Without a usable beat
// length everything stays in the remainder, which also avoids a division by zero.
int32_t CMidiSystem::SplitBeats(int32_t ticks, int32_t& remainder) const {
    int32_t beat = GetBeatLength();
    if (beat <= 0) {
        remainder = ticks;
        return 0;
    }
    remainder = ticks % beat;
    return ticks / beat;
}

// Clocks and thirty-seconds count too, so two 4/4 systems that differ just in these have different
// signatures.
bool CMidiSystem::HasSameSignature(const CMidiSystem* other) const {
    return other && other->m_numerator == m_numerator && other->m_denominator == m_denominator &&
           other->m_clocks == m_clocks && other->m_thirtySeconds == m_thirtySeconds;
}

// Splits a distance that begins at this system's start. Take two 4/4 systems of 1920 ticks, then a
// last one in 3/4 of 1440, with 480 ticks per quarter, and split 5800. The first run takes 3840
// and counts 2 systems, and 1960 moves on. The 3/4 run counts 1 system and leaves 520, which is 1
// beat and 40 ticks. The result is 3 systems, 1 beat, rest 40.
void CMidiSystem::SplitLength(int32_t ticks, int32_t& systems, int32_t& beats, int32_t& rest) const {
    systems = beats = rest = 0;
    // A walk over runs of systems with one signature: each run counts what falls into it, and the excess
    // moves on to the first system with another signature.
    const CMidiSystem* current = this;
    int64_t t = ticks;
    for (int guard = 0; current && guard <= CMidiPart::kMaxSystems; ++guard) {
        int64_t length = current->GetLength();
        int64_t excess = t - length;
        const CMidiSystem* next = current->GetNext();
        // Each system of the run is taken to be as long as the run's first one.
        while (excess > 0 && next && next->HasSameSignature(current)) {
            excess -= length;
            next = next->GetNext();
        }
        const CMidiSystem* differing = excess > 0 && next ? next : nullptr;
        // When the chain ends before the ticks do, the current run takes all that is left, as if
        // its systems went on.
        int64_t own = differing ? t - excess : t;
        // A run without length cannot be divided into systems or beats, so its share goes to the
        // rest.
        if (length > 0) {
            systems = ClampToInt32(systems + own / length);
            int64_t within = own % length;
            int32_t remainder = 0;
            beats = ClampToInt32(beats + current->SplitBeats(int32_t(within), remainder));
            rest = ClampToInt32(int64_t(rest) + remainder);
        } else {
            rest = ClampToInt32(rest + own);
        }
        if (!differing)
            break;
        t = excess;
        current = differing;
    }
}

// Turns systems, beats and ticks back into a distance, using each system's own length. For the
// example at SplitLength, 3 systems give 1920 + 1920 + 1440 = 5280, and 1 beat and 40 ticks bring
// it to 5800. A negative number of systems counts as 0, while beats and ticks are added with their
// sign.
int32_t CMidiSystem::JoinLength(int32_t systems, int32_t beats, int32_t ticks) const {
    int64_t sum = 0;
    const CMidiSystem* current = this;
    int64_t count = std::max(systems, 0);
    while (count > 0) {
        int64_t length = current->GetLength();
        const CMidiSystem* next = current->GetNext();
        if (!next) {
            // Past the last system its length goes on.
            sum += length * count;
            break;
        }
        sum += length;
        --count;
        current = next;
    }
    // The walk has stopped at the system in which the beats fall, so its denominator sets their
    // length; past the end that is the last system.
    sum += int64_t(beats) * current->GetBeatLength() + ticks;
    return ClampToInt32(sum);
}

// ---- Time and key signatures

void CMidiSystem::StoreSignature(int32_t numerator, int32_t denominator, int32_t clocks,
                                 int32_t thirtySeconds) {
    // Stores the fields and nothing else, so that SetSignatureFields can write a whole stretch of
    // systems before start ticks and events are brought up to date once.
    m_numerator = numerator;
    m_denominator = denominator;
    m_clocks = clocks;
    m_thirtySeconds = thirtySeconds;
}

// The meter event is looked up in the first measure alone. Null does not mean that the system has
// no meter: it may simply repeat the one before it.
CMidiTimeSignature* CMidiSystem::GetTimeSignatureEvent() const {
    CMidiMeasure* first = GetFirstMeasure();
    if (!first)
        return nullptr;
    return dynamic_cast<CMidiTimeSignature*>(
        first->FindNext(nullptr, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaTimeSignature));
}

// Tells where a meter coming down the chain has to stop: at an event in the system or at a score
// column that owns its meter.
bool CMidiSystem::HasOwnSignature() const {
    const CSystem* score = GetScoreSystem();
    return GetTimeSignatureEvent() || (score && score->OwnsTimeSignature());
}

// The order matters. The fields come first because the start ticks can depend on them, and the
// events come last because settling compares the fields of neighbouring systems.
void CMidiSystem::SetSignatureFields(int32_t numerator, int32_t denominator, int32_t clocks,
                                     int32_t thirtySeconds) {
    StoreSignature(numerator, denominator, clocks, thirtySeconds);
    const bool building = m_part && m_part->IsBuilding();
    CMidiSystem* next = GetNext();
    if (!building) {
        // If system 3 changes and system 6 has its own signature, 4 and 5 take the new meter and
        // next ends up at 6, the system settled at the end.
        for (; next && !next->HasOwnSignature(); next = next->GetNext())
            next->StoreSignature(numerator, denominator, clocks, thirtySeconds);
    }
    RecomputeStartTicks();
    SettleSignatureEvent();
    // The next system whose score column owns a meter may now say what this one says, or no longer: its
    // event follows the column (a meter that returns to the one before it leaves no event behind). A system
    // without a score column keeps its meter in its event alone, which stays.
    if (!building && next && next->GetScoreSystem())
        next->SettleSignatureEvent();
}

// Keeps the rule that a system holds a meter event when its meter differs from that of the system
// before it. The first system has nothing to repeat, so it gets an event whatever its meter is,
// provided there is a measure to hold it.
void CMidiSystem::SettleSignatureEvent() {
    CMidiSystem* previous = GetPrevious();
    const bool repeatsPrevious = previous && previous->HasSameSignature(this);
    CMidiTimeSignature* own = GetTimeSignatureEvent();
    // An event handing its own values over while read from a file stays: its reader still holds it.
    if (own && repeatsPrevious && !own->IsBeingRead()) {
        own->DeleteFromMeasure();
        return;
    }
    CMidiMeasure* first = GetFirstMeasure();
    if (first && !own && !repeatsPrevious) {
        CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
        first->AddEvent(std::make_unique<CMidiTimeSignature>(midi ? midi->NewObjectId() : 0));
    }
}

CMidiTimeSignature* CMidiSystem::ChangeTimeSignature(COperationTransaction* transaction, int32_t numerator,
                                                     int32_t denominator, int32_t clocks,
                                                     int32_t thirtySeconds) {
    CMidiTimeSignature* event = GetTimeSignatureEvent();
    // Equal values end the call only when the event exists; without one the call goes on, so that
    // settling can still add it.
    if (event && numerator == m_numerator && denominator == m_denominator && clocks == m_clocks &&
        thirtySeconds == m_thirtySeconds)
        return event;
    if (CSystem* score = GetScoreSystem()) {
        // The score column takes the meter with undo; this system follows through the link. Clocks and 32nds
        // are not kept by the score.
        score->SetTimeSignature(transaction, numerator, denominator);
        return GetTimeSignatureEvent();
    }
    if (IsRecording(transaction))
        transaction->Add(
            std::make_unique<COpMidiTimeSignatureChg>(this, numerator, denominator, clocks, thirtySeconds));
    else
        SetSignatureFields(numerator, denominator, clocks, thirtySeconds);
    // The event is looked up afresh because the change may have created or deleted it. Null is a
    // normal result when the new meter repeats the previous system's.
    return GetTimeSignatureEvent();
}

CMidiTimeSignature* CMidiSystem::ChangeTimeSignature(COperationTransaction* transaction, int32_t numerator,
                                                     int32_t denominator) {
    CMidiTimeSignature* event = GetTimeSignatureEvent();
    if (event && numerator == m_numerator && denominator == m_denominator)
        return event;
    // The clocks and thirty-seconds in force are passed on unchanged.
    return ChangeTimeSignature(transaction, numerator, denominator, m_clocks, m_thirtySeconds);
}

// Gives the key in force at the end of this system, which may come from an event in an earlier
// one. A caller that wants to change or delete the event must first check that its measure is this
// system's own.
CMidiMetaKeySignature* CMidiSystem::GetKeySignature(int trackIndex) const {
    CMidiTrack* track = m_part ? m_part->GetTrack(trackIndex) : nullptr;
    if (!track)
        return nullptr;
    int32_t end = GetEndTick();
    auto* found = dynamic_cast<CMidiMetaKeySignature*>(
        track->FindEventBefore(end, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaKeySignature));
    if (!found) {
        if (CMidiMeasure* own = GetMeasure(trackIndex))
            found = dynamic_cast<CMidiMetaKeySignature*>(
                own->FindNext(nullptr, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaKeySignature));
    }
    return found;
}

CMidiMetaKeySignature* CMidiSystem::GetFirstKeySignature() const {
    for (int i = 0; i < GetSlotCount(); ++i) {
        if (CMidiMetaKeySignature* key = GetKeySignature(i))
            return key;
    }
    return nullptr;
}

void CMidiSystem::SetKeySignature(int trackIndex, int32_t key, int32_t mode) {
    // The next system is settled only after a real change, because its own key event may now
    // repeat this one.
    if (WriteKeySignature(trackIndex, key, mode))
        SettleNextKeySignature(trackIndex);
}

// Returns whether the key was changed here. There are three ways to do it: delete this system's
// event when the earlier key already fits, change the event in place, or add a new one.
bool CMidiSystem::WriteKeySignature(int trackIndex, int32_t key, int32_t mode) {
    // Reduced to 0 or 1, so that the comparisons below match for any nonzero mode.
    mode = mode ? 1 : 0;
    CMidiMetaKeySignature* current = GetKeySignature(trackIndex);
    if (current && current->GetSharps() == key && current->GetMode() == mode)
        return false;
    CMidiSystem* previousSystem = GetPrevious();
    CMidiMetaKeySignature* previous = previousSystem ? previousSystem->GetKeySignature(trackIndex) : nullptr;
    CMidiMeasure* own = GetMeasure(trackIndex);
    // Two different events mean that the key changes in this system. If the previous key has 1
    // sharp, this one has 2 and 1 is asked for in the same mode, deleting the event brings the
    // earlier key back.
    if (current && previous && current != previous && previous->GetSharps() == key &&
        previous->GetMode() == mode) {
        // The previous system's key already says this: this system's own event is redundant.
        current->DeleteFromMeasure();
        return true;
    }
    // An inherited event must not be edited here, as that would change the key of the earlier
    // systems too.
    if (current && own && current->GetMeasure() == own) {
        current->SetSharps(key);
        current->SetMode(mode);
        return true;
    }
    // Without a measure in this track there is nothing to hold a new event.
    if (!own)
        return false;
    CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
    auto created = std::make_unique<CMidiMetaKeySignature>(midi ? midi->NewObjectId() : 0);
    created->SetSharps(key);
    created->SetMode(mode);
    return own->AddEvent(std::move(created));
}

void CMidiSystem::RemoveKeySignature(int trackIndex) {
    CMidiMetaKeySignature* current = GetKeySignature(trackIndex);
    CMidiMeasure* own = GetMeasure(trackIndex);
    // An inherited key is left alone, since its event belongs to an earlier system.
    if (current && own && current->GetMeasure() == own) {
        current->DeleteFromMeasure();
        SettleNextKeySignature(trackIndex);
    }
}

void CMidiSystem::SettleNextKeySignature(int trackIndex) {
    CMidiSystem* next = GetNext();
    CMidiMeasure* following = next ? next->GetMeasure(trackIndex) : nullptr;
    if (!following)
        return;
    CMidiMetaKeySignature* own = next->GetKeySignature(trackIndex);
    const CMidiMetaKeySignature* before = GetKeySignature(trackIndex);
    // GetKeySignature may return an inherited event for the next system, so the event is deleted
    // only if it lies in that system's own measure and says the same as the key in force here.
    if (own && own->GetMeasure() == following && before && own != before &&
        own->GetSharps() == before->GetSharps() && own->GetMode() == before->GetMode())
        own->DeleteFromMeasure();
    // Runs whether or not an event was deleted, because the next system may inherit the key that
    // has just changed.
    ApplyKeySignature(following->GetScoreMeasure(), following);
}

void CMidiSystem::ChangeKeySignature(COperationTransaction* transaction, int32_t key, int32_t mode) {
    for (int i = 0; i < GetSlotCount(); ++i) {
        if (CMidiMeasure* measure = GetMeasure(i))
            measure->SetKeySignatureWithUndo(transaction, key, mode != 0);
    }
}

CMidiTempo* CMidiSystem::SetTempo(COperationTransaction* transaction, int32_t microseconds) {
    CMidi* midi = m_part ? m_part->GetMidi() : nullptr;
    if (!midi)
        return nullptr;
    // Whatever event this search returns is changed itself; a new one is inserted at the start of
    // the first measure only when there is none.
    CMidiTempo* tempo = midi->FindTempoAt(ClampToInt32(int64_t(m_startTick) + 1));
    if (tempo) {
        tempo->ChangeTempo(transaction, microseconds);
        return tempo;
    }
    CMidiMeasure* first = GetFirstMeasure();
    if (!first)
        return nullptr;
    tempo = dynamic_cast<CMidiTempo*>(
        InsertMidiEvent(transaction, first, 0, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaTempo));
    // The insertion takes no tempo value, so the value follows as a second change in the same
    // transaction.
    if (tempo)
        tempo->ChangeTempo(transaction, microseconds);
    return tempo;
}

// ---- Other operations

void CMidiSystem::SetMeasureCount(int32_t count) {
    // At least 1, since a count of 0 would leave the system without length and put the next one on
    // the same start tick.
    m_measureCount = std::max(count, 1);
    RecomputeStartTicks();
}

void CMidiSystem::SetFree(bool free) {
    if (free == m_free)
        return;
    // The flag decides where GetMeasureLength takes its value from, so the start ticks of the
    // later systems may move.
    m_free = free;
    // A linked score system recomputes its event times through the score link, which comes with it.
    RecomputeStartTicks();
    RecomputeAllMeasures();
}

// All measures are marked before the single ApplyChanges call, so the part deals with them in one
// go.
void CMidiSystem::RecomputeAllMeasures() {
    for (CMidiMeasure* measure : m_slots) {
        if (measure)
            measure->MarkChanged(false);
    }
    if (m_part)
        m_part->ApplyChanges(true);
}

void CMidiSystem::RecomputeStartTicks() {
    // A system that its part does not list has no position to compute.
    if (!m_part || m_part->GetSystemIndex(this) < 0)
        return;
    // Playback stops before any start tick moves.
    m_part->StopIfPlaying();
    // During a whole build the systems are given their lengths in order: this system and the next one are
    // enough for what the build looks up, and the part's last pass does the rest.
    const bool building = m_part->IsBuilding();
    int count = 0;
    // The walk has to go forwards, since each start builds on the one just computed. A previous
    // system at 1920 with two measures of 1440 ticks gives 1920 + 1440 * 2 = 4800; the first
    // system starts at 0.
    for (CMidiSystem* system = this; system && !(building && count == 2);
         system = system->GetNext(), ++count) {
        const CMidiSystem* previous = system->GetPrevious();
        system->m_startTick =
            previous ? ClampToInt32(int64_t(previous->m_startTick) +
                                    int64_t(previous->GetMeasureLength()) * previous->m_measureCount)
                     : 0;
    }
    if (building)
        return;
    // A part that plays a score ends every track where its last system ends, so that a shorter bar at the
    // end does not leave silence after it.
    if (m_part->GetScorePart()) {
        for (int t = 0; t < m_part->GetTrackCount(); ++t)
            m_part->GetTrack(t)->SyncEndOfTrack();
    }
    // The drum patterns follow the new meters and bar positions.
    if (CMidiTrack* drums = m_part->GetDrumTrackIfAny())
        drums->FillDrumTrack(this);
}

// The result says whether any slot has events, the first one included, while the range leaves slot
// 0 out. With slots 0, 2 and 3 used the range is 2 to 3; with slot 0 alone the result is true and
// both ends are -1.
bool CMidiSystem::GetUsedRange(int* first, int* last) const {
    // Without slots the call ends here and leaves the caller's variables untouched.
    if (m_slots.empty())
        return false;
    auto used = [this](int i) { return m_slots[size_t(i)] && m_slots[size_t(i)]->GetEventCount() > 0; };
    bool any = false;
    for (int i = 0; i < GetSlotCount(); ++i)
        any = any || used(i);
    // If either pointer is null, just the yes or no is given.
    if (!first || !last)
        return any;
    *first = -1;
    *last = -1;
    for (int i = 1; i < GetSlotCount(); ++i) {
        if (used(i)) {
            *first = i;
            break;
        }
    }
    if (*first >= 0) {
        for (int i = GetSlotCount() - 1; i >= *first; --i) {
            if (used(i)) {
                *last = i;
                break;
            }
        }
    }
    return any;
}

void CMidiSystem::MoveFirstMeasureEvents(CMidiSystem* other) {
    CMidiMeasure* from = GetFirstMeasure();
    CMidiMeasure* to = other ? other->GetFirstMeasure() : nullptr;
    if (!from || !to || from == to)
        return;
    // Each round takes event 0 out of the measure, so the loop ends when the source is empty; an
    // index that counted up would skip events.
    while (from->GetEventCount() > 0) {
        CMidiTrackEvent* event = from->GetEvent(0);
        // End markers follow their notes; a marker whose note has gone is dropped.
        if (event->IsNoteOff()) {
            from->DeleteEvent(event);
            continue;
        }
        // RemoveEvent's result goes straight into AddEvent, so the event moves over instead of
        // being copied.
        to->AddEvent(from->RemoveEvent(event));
    }
}

// Multi-rests are kept by the score column alone: a system without one has none, and setting one
// there does nothing.
bool CMidiSystem::HasMultiRest() const {
    const CSystem* score = GetScoreSystem();
    return score && score->GetMultiRestCount() > 0;
}

void CMidiSystem::SetMultiRest(COperationTransaction* transaction, int32_t rest) {
    if (CSystem* score = GetScoreSystem())
        score->SetMultiRest(transaction, rest);
}

void CMidiSystem::ClearMultiRest(COperationTransaction* transaction) {
    // Checked first so that no change reaches the transaction when there is nothing to clear; it
    // also ensures that the score system exists.
    if (HasMultiRest())
        GetScoreSystem()->SetMultiRest(transaction, 0);
}

// Inserts a column at the index, clamped to the valid range, and returns it with a measure for
// each track. A part linked to the score leaves the work to the score's grid; otherwise the
// system, its meter and its measures are made here within one undo group, and a failed step marks
// the group as failed and returns null.
CMidiSystem* InsertMidiSystem(COperationTransaction* transaction, CMidiPart* part, int index) {
    if (!part)
        return nullptr;
    if (CPart* scorePart = part->GetScorePart()) {
        // A linked part inserts a score column; the score link makes its MIDI partner.
        CSystemManager* grid = scorePart->GetSystemManager();
        CSystem* column =
            grid ? grid->InsertSystem(transaction, std::clamp(index, 0, grid->GetSystemCount()), false)
                 : nullptr;
        return column ? column->GetMidiSystem() : nullptr;
    }
    CMidiUndoGroup group(transaction, 44174);
    index = std::clamp(index, 0, part->GetSystemCount());
    CMidi* midi = part->GetMidi();
    // The id is drawn before the insertion, so that the check below can tell the new system from
    // one that already stood at this index.
    int32_t id = transaction ? transaction->NewObjectId() : midi ? midi->NewObjectId() : 0;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpMidiSystemIns>(part, id, index));
    else
        part->InsertSystem(id, index, false);
    CMidiSystem* system = part->GetSystem(index);
    if (!system || system->GetId() != id) {
        group.Fail();
        return nullptr;
    }
    // The new system takes over the meter before it, so the bars keep their length and settling
    // adds no event for a repeated meter.
    if (CMidiSystem* previous = system->GetPrevious())
        system->ChangeTimeSignature(transaction, previous->GetNumerator(), previous->GetDenominator(),
                                    previous->GetClocksPerClick(), previous->GetThirtySecondsPerQuarter());
    for (int i = 0; i < part->GetTrackCount(); ++i) {
        CMidiTrack* track = part->GetTrack(i);
        // Only tracks whose slot is still empty get a measure.
        if (!system->GetMeasureOf(track) && !AddMeasureWithUndo(transaction, track, system)) {
            group.Fail();
            return nullptr;
        }
    }
    return system;
}
