/*
 * Builds, edits, removes and inserts channel pressure, key pressure and control change events, and
 * packs each into a short MIDI message. A value change tries three routes in order: through the
 * linked score object, else as an operation added to the transaction, else straight into the
 * fields. Removal likewise goes to the score chunk first and otherwise resets the values before
 * the base class takes the event out. Insertion either creates a score chunk and returns its
 * partner event, or adds a plain event and then sets its instrument and values through the same
 * change methods. For control changes the controller must be in place before the value, because it
 * decides how many bits are kept.
 */
#include "midi/model/MidiControlEvents.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiEventInsertion.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "score/model/ControlChange.h"
#include "score/model/MidiChunk.h"
#include "score/structure/Measure.h"
#include "score/undo/MidiEventOperation.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr uint32_t kLabelDeleteEvent = 44182;

// The transaction is asked first; without one the id comes from the CMidi reached over track and
// part, and a break in that chain gives 0. The measure itself must not be null.
int32_t NewId(COperationTransaction* transaction, CMidiMeasure* measure) {
    if (transaction)
        return transaction->NewObjectId();
    CMidiTrack* track = measure->GetTrack();
    CMidi* midi = track && track->GetPart() ? track->GetPart()->GetMidi() : nullptr;
    return midi ? midi->NewObjectId() : 0;
}

} // namespace

// The clone keeps this event's id, unlike InsertCopy, which creates a new event through the
// insertion path.
std::unique_ptr<CMidiTrackEvent> CMidiChannelPressure::Clone() const {
    auto clone = std::make_unique<CMidiChannelPressure>(GetId());
    clone->CopyTimes(*this);
    clone->SetPrimaryValue(GetPressure());
    clone->SetInstrument(GetInstrument());
    return clone;
}

uint32_t CMidiChannelPressure::GetMessage(int index) const {
    (void)index;
    // The status sits in the low byte and the pressure in the next: pressure 100 (0x64) adds
    // 0x6400. A channel pressure has one data byte, so nothing goes above bit 15.
    return GetStatus(1) + (uint32_t(GetPressure() & 0x7F) << 8);
}

namespace {
// An event whose partner is a MIDI-event chunk of the score is deleted through the score: the chunk deletes
// itself with undo and takes the event with it (this event is gone afterwards). False for other events.
bool RemoveThroughScore(CMidiSyncObject* event, COperationTransaction* transaction) {
    auto* chunk = dynamic_cast<CMidiChunk*>(event->GetCounterpart());
    if (!chunk)
        return false;
    // Callers return right after this without touching a member, since the event no longer exists.
    chunk->DeleteWithUndo(transaction, 0);
    return true;
}
} // namespace

bool CMidiChannelPressure::Remove(COperationTransaction* transaction) {
    // Spans the reset of the value and the removal, so that both belong to one undo step.
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    if (RemoveThroughScore(this, transaction))
        return true;
    // Recorded first, so that undoing the delete brings the pressure back.
    ChangePressure(transaction, 0);
    return CMidiEvent::Remove(transaction);
}

CMidiTrackEvent* CMidiChannelPressure::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                                  int32_t time) {
    // Because this is a full insertion, the copy becomes a score chunk with a partner event when
    // the target measure is linked to the score.
    return InsertChannelPressure(transaction, measure, GetInstrument(), time, GetPressure());
}

bool CMidiChannelPressure::ChangePressure(COperationTransaction* transaction, int32_t pressure) {
    // True means the pressure is as requested, not that something changed; an unchanged value adds
    // nothing to the undo history. Remove relies on this for an event whose pressure is already 0.
    if (pressure == GetPressure())
        return true;
    // A linked chunk records the change; the event follows through the link.
    if (auto* chunk = dynamic_cast<CChanPressureChunk*>(GetCounterpart())) {
        chunk->SetPressureWithUndo(transaction, pressure);
        return true;
    }
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiChannelPressureChg>(this, pressure));
    SetPrimaryValue(pressure);
    return true;
}

void CMidiKeyPressure::SetKey(int32_t key) {
    m_key = std::clamp(key, 0, 127);
}

std::unique_ptr<CMidiTrackEvent> CMidiKeyPressure::Clone() const {
    auto clone = std::make_unique<CMidiKeyPressure>(GetId());
    clone->CopyTimes(*this);
    clone->SetPrimaryValue(GetPressure());
    clone->SetKey(m_key);
    clone->SetInstrument(GetInstrument());
    return clone;
}

uint32_t CMidiKeyPressure::GetMessage(int index) const {
    (void)index;
    // The key takes the first data byte and the pressure moves up to the second: key 60 (0x3C)
    // with pressure 100 (0x64) adds 0x643C00 to the status.
    return GetStatus(1) + (uint32_t(m_key & 0x7F) << 8) + (uint32_t(GetPressure() & 0x7F) << 16);
}

bool CMidiKeyPressure::Remove(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    if (RemoveThroughScore(this, transaction))
        return true;
    // One operation resets pressure and key together, so undo restores both. That is why the
    // removal below calls CMidiEvent::Remove directly: the channel pressure version would record a
    // pressure change of its own. With both already 0 there is nothing to restore.
    if (IsRecording(transaction) && (GetPressure() != 0 || m_key != 0))
        transaction->Add(std::make_unique<COpMidiKeyPressureChg>(this, 0, 0));
    return CMidiEvent::Remove(transaction);
}

CMidiTrackEvent* CMidiKeyPressure::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                              int32_t time) {
    return InsertKeyPressure(transaction, measure, GetInstrument(), time, GetPressure(), m_key);
}

bool CMidiKeyPressure::ChangeKey(COperationTransaction* transaction, int32_t key) {
    if (key == m_key)
        return true;
    if (auto* chunk = dynamic_cast<CKeyPressureChunk*>(GetCounterpart())) {
        chunk->SetKeyWithUndo(transaction, key);
        return true;
    }
    // The operation sets pressure and key as a pair, so the current pressure is passed along to
    // keep it.
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiKeyPressureChg>(this, GetPressure(), key));
    SetKey(key);
    return true;
}

CMidiControlEvent::~CMidiControlEvent() {
    // Unregisters from the control, which would otherwise keep a pointer to a destroyed event.
    SetSource(nullptr, -1);
}

void CMidiControlEvent::SetValue(int32_t value) {
    // Excess bits are cut off, not clamped: 128 becomes 0 for controller 64 but stays 128 for
    // controller 7. Set the controller first, since the mask follows from it.
    m_value = IsFourteenBit(GetController()) ? (value & 0x3FFF) : (value & 0x7F);
}

void CMidiControlEvent::SetCoarse(int32_t value) {
    // Call this before SetFine, because it clears the low seven bits. For controller 7, coarse 100
    // gives 12800 and fine 5 then gives 12805; for a 7-bit controller the 0 stored here is
    // replaced by the fine value.
    m_value = IsFourteenBit(GetController()) ? ((value & 0x7F) << 7) : 0;
}

void CMidiControlEvent::SetFine(int32_t value) {
    // The mask 0x3F80 keeps the upper seven of the 14 bits while the lower seven are replaced.
    m_value = IsFourteenBit(GetController()) ? ((value & 0x7F) | (m_value & 0x3F80)) : (value & 0x7F);
}

void CMidiControlEvent::SetSource(IControlChange* source, int32_t index) {
    // Stored even when the source stays the same. Such a call skips the registration but still
    // fetches the controller and value again for the new index.
    m_controlIndex = index;
    if (source != m_control) {
        if (m_control)
            m_control->UnregisterEvent(this);
        m_control = source;
        if (m_control)
            m_control->RegisterEvent(this, index);
    }
    // The event plays what its source sends for the index: the controller first, since it sets the value's
    // resolution.
    if (m_control) {
        SetPrimaryValue(m_control->GetController());
        SetValue(m_control->GetEventValue(index));
    }
}

// The link to the control is not copied: the clone is not registered with it, and later edits of
// the clone do not pass through it.
std::unique_ptr<CMidiTrackEvent> CMidiControlEvent::Clone() const {
    auto clone = std::make_unique<CMidiControlEvent>(GetId());
    clone->CopyTimes(*this);
    // Must precede SetValue. A new event has the unset controller -1, which counts as 7-bit, so a
    // value of 8192 would be masked to 0.
    clone->SetPrimaryValue(GetController());
    clone->SetValue(m_value);
    clone->SetInstrument(GetInstrument());
    return clone;
}

uint32_t CMidiControlEvent::GetMessage(int index) const {
    if (index < 0)
        return 0;
    int32_t controller = GetController();
    uint32_t data1 = uint32_t(controller) & 0x7F;
    // A 14-bit value sends its high seven bits here, for index 0 or 1: controller 7 with value
    // 12805 gives data bytes 7 and 100.
    uint32_t data2 = IsFourteenBit(controller) ? uint32_t(m_value >> 7) & 0x7F : uint32_t(m_value) & 0x7F;
    // From index 2 on, a 14-bit controller sends its low seven bits on the controller 32 higher: 7
    // with value 12805 gives 39 and 5. A 7-bit controller repeats the same message for each index
    // from 0 up.
    if (index >= 2 && IsFourteenBit(controller)) {
        data1 = uint32_t(controller + 32) & 0x7F;
        data2 = uint32_t(m_value) & 0x7F;
    }
    return GetStatus(1) + (data1 << 8) + (data2 << 16);
}

int32_t CMidiControlEvent::GetChannel() const {
    if (m_control)
        return m_control->GetEventKind(m_controlIndex);
    // -1 stands for no channel, when there is neither a control nor an instrument.
    return GetInstrument() ? CMidiEvent::GetChannel() : -1;
}

bool CMidiControlEvent::Remove(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelDeleteEvent);
    // The test is on the control link, not on the counterpart as for the pressures. A control that
    // is no MIDI chunk falls through, and the event is removed by itself.
    if (auto* chunk = dynamic_cast<CMidiChunk*>(m_control)) {
        chunk->DeleteWithUndo(transaction, 0);
        return true;
    }
    // Only the value is reset; the controller is passed unchanged, so undo has just the value to
    // bring back.
    if (IsRecording(transaction) && m_value != 0)
        transaction->Add(std::make_unique<COpMidiControlChg>(this, GetController(), 0));
    return CMidiEvent::Remove(transaction);
}

bool CMidiControlEvent::ChangeTime(COperationTransaction* transaction, int32_t tick) {
    // Fetched up front because moving the control may delete this event, and the end of track must
    // still be updated afterwards.
    CMidiTrack* track = GetTrack();
    if (!m_control || !track)
        return CMidiEvent::ChangeTime(transaction, tick);
    if (tick == GetTime())
        return true;
    CMidiPart* part = track->GetPart();
    CMidiSystem* system = part ? part->FindSystemAt(tick, false) : nullptr;
    // Without a part, or with no system at the tick, the move is refused and nothing has been
    // changed yet.
    if (!system)
        return false;
    // The tick counts from the start of the piece, the control's position from the start of its
    // system: tick 2400 in a system starting at 1920 converts 480 ticks.
    m_control->MoveToTime(transaction, system, 0, system->TicksToDuration(tick - system->GetStartTick()));
    track->UpdateEndOfTrack(transaction, false);
    return true;
}

bool CMidiControlEvent::ChangeVoice(COperationTransaction* transaction, int32_t voice) {
    // The voice belongs to the score chunk, so a linked event changes it there; other events use
    // the general channel-voice handling.
    auto* chunk = dynamic_cast<CChunk*>(m_control);
    if (!chunk)
        return CMidiEvent::ChangeVoice(transaction, voice);
    chunk->SetVoiceWithUndo(transaction, voice);
    return true;
}

CMidiTrackEvent* CMidiControlEvent::InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                               int32_t time) {
    return InsertControlEvent(transaction, measure, GetInstrument(), time, GetController(), m_value);
}

bool CMidiControlEvent::ChangeControl(COperationTransaction* transaction, int32_t controller, int32_t value) {
    if (controller == GetController() && value == m_value)
        return true;
    if (m_control) {
        // A linked control sets the value of its event with undo; the event follows through the link. The
        // other controller symbols (pedals) decide their values themselves.
        auto* chunk = dynamic_cast<CControlEvChunk*>(m_control);
        if (!chunk)
            return false;
        chunk->ApplyToPlayback(transaction, m_controlIndex, value);
        return true;
    }
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiControlChg>(this, controller, value));
    // The controller goes first so that SetValue masks with the new controller's resolution, not
    // the old one's.
    SetPrimaryValue(controller);
    SetValue(value);
    return true;
}

// The event may end up in another measure than the one passed in, so callers should use the
// returned pointer and not search their own measure.
CMidiTrackEvent* InsertMidiEvent(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                                 uint32_t status, int32_t subtype) {
    if (!measure)
        return nullptr;
    // Recorded where the event will live, so that undo finds it there.
    measure = measure->GetConductorMeasureFor(status, subtype);
    // The end of track is placed by the track itself: no score edit to prepare, no end to re-place.
    bool endOfTrack = status == CMidiTrackEvent::kStatusMeta && subtype == CMidiTrackEvent::kMetaEndOfTrack;
    if (!endOfTrack)
        measure->PrepareEdit();
    // Drawn before the insertion because both branches need it, and because neither hands back the
    // event: the lookup by this id finds it.
    int32_t id = NewId(transaction, measure);
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpMidiEventIns>(measure, id, time, status, subtype));
    else
        InsertMidiEvent(measure, id, time, status, subtype);
    CMidiTrackEvent* event = measure->FindEventById(id);
    if (CMidiTrack* track = measure->GetTrack(); track && !endOfTrack)
        track->UpdateEndOfTrack(transaction, false);
    return event;
}

bool FindScoreTarget(COperationTransaction* transaction, CMidiMeasure* measure, CMidiInstrument* instrument,
                     int32_t time, ScoreTarget& target) {
    target.measure = measure ? measure->GetScoreMeasure() : nullptr;
    if (!target.measure)
        return false;
    target.voice = -1;
    // GetStaffLink writes the voice through the pointer, so -1 is restored when it reports no
    // link, whatever it may have written.
    if (instrument && instrument->GetStaffLink(&target.voice) == nullptr)
        target.voice = -1;
    const CMidiSystem* system = measure->GetSystem();
    // The time is already relative to the measure, so no start tick is subtracted here, unlike in
    // ChangeTime.
    target.time = system ? system->TicksToDuration(time) : 0;
    // No fallback to the CMidi's ids as in NewId: without a transaction the id stays 0, yet the
    // target still counts as found.
    target.id = transaction ? transaction->NewObjectId() : 0;
    return true;
}

CMidiChannelPressure* InsertChannelPressure(COperationTransaction* transaction, CMidiMeasure* measure,
                                            CMidiInstrument* instrument, int32_t time, int32_t pressure) {
    // The first callback serves a measure linked to the score, the second fills in a plain event
    // after it has been inserted.
    return InsertEventOrScoreChunk<CMidiChannelPressure>(
        transaction, measure, instrument, time, CMidiTrackEvent::kStatusChannelPressure, 0, true,
        [&](const ScoreTarget& target, CMidiChannelPressure*& partner) {
            CChanPressureChunk* chunk = InsertChanPressureChunk(transaction, target.measure, target.id,
                                                                target.time, target.voice, pressure);
            partner = chunk ? chunk->GetMidiChannelPressure() : nullptr;
            // Success depends on the chunk alone; the partner is reported separately and may be
            // null even then.
            return chunk != nullptr;
        },
        [&](CMidiChannelPressure* event) {
            event->ChangeInstrument(transaction, instrument);
            event->ChangePressure(transaction, pressure);
        });
}

CMidiKeyPressure* InsertKeyPressure(COperationTransaction* transaction, CMidiMeasure* measure,
                                    CMidiInstrument* instrument, int32_t time, int32_t pressure,
                                    int32_t key) {
    return InsertEventOrScoreChunk<CMidiKeyPressure>(
        transaction, measure, instrument, time, CMidiTrackEvent::kStatusKeyPressure, 0, true,
        [&](const ScoreTarget& target, CMidiKeyPressure*& partner) {
            CKeyPressureChunk* chunk = InsertKeyPressureChunk(transaction, target.measure, target.id,
                                                              target.time, target.voice, pressure, key);
            partner = chunk ? chunk->GetMidiKeyPressure() : nullptr;
            return chunk != nullptr;
        },
        [&](CMidiKeyPressure* event) {
            event->ChangeInstrument(transaction, instrument);
            // Key and pressure are two separate changes, each skipped when it already matches: a
            // new event starts with key 0, so inserting key 0 records no key change.
            event->ChangeKey(transaction, key);
            event->ChangePressure(transaction, pressure);
        });
}

CMidiControlEvent* InsertControlEvent(COperationTransaction* transaction, CMidiMeasure* measure,
                                      CMidiInstrument* instrument, int32_t time, int32_t controller,
                                      int32_t value) {
    return InsertEventOrScoreChunk<CMidiControlEvent>(
        transaction, measure, instrument, time, CMidiTrackEvent::kStatusControl, 0, true,
        [&](const ScoreTarget& target, CMidiControlEvent*& partner) {
            CControlEvChunk* chunk = InsertControlEvChunk(transaction, target.measure, target.id, target.time,
                                                          target.voice, controller, value);
            partner = chunk ? chunk->GetMidiControlEvent() : nullptr;
            return chunk != nullptr;
        },
        [&](CMidiControlEvent* event) {
            event->ChangeInstrument(transaction, instrument);
            // Controller and value go in together as one change, so the value is masked for the
            // controller it arrives with.
            event->ChangeControl(transaction, controller, value);
        });
}
