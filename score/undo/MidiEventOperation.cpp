/*
 * Carries out and reverses edits of single MIDI events. A constructor taking a live event records
 * its path and old state, Execute finds the event again by id and applies the new state, and
 * CreateInverse builds an operation with the two exchanged. Insertion and deletion are each
 * other's inverse, while the two moves also note where the event ended up, so their inverse should
 * be built after the run. Value changes share one template base and differ in ApplyValue. An
 * insertion built from a measure takes no sequence from it, so SetDocument or SetMidi must come
 * before its Execute.
 */
#include "score/undo/MidiEventOperation.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/NoteBaseChunk.h"

// The cast gives null for a null event as well as for another kind, so Execute of a value change
// needs just one test. The body is visible in this source file alone: a value change for a new
// kind of event needs its own instantiation line below, or the program does not link.
template <class TEvent> TEvent* AsMidiEventKind(CMidiTrackEvent* event) {
    return dynamic_cast<TEvent*>(event);
}

// The kinds the value changes take: the header's template bodies call these without the event classes.
template CMidiChannelPressure* AsMidiEventKind<CMidiChannelPressure>(CMidiTrackEvent*);
template CMidiControlEvent* AsMidiEventKind<CMidiControlEvent>(CMidiTrackEvent*);
template CMidiEvent* AsMidiEventKind<CMidiEvent>(CMidiTrackEvent*);
template CMidiInstrumentNameText* AsMidiEventKind<CMidiInstrumentNameText>(CMidiTrackEvent*);
template CMidiKeyPressure* AsMidiEventKind<CMidiKeyPressure>(CMidiTrackEvent*);
template CMidiMetaData* AsMidiEventKind<CMidiMetaData>(CMidiTrackEvent*);
template CMidiMetaKeySignature* AsMidiEventKind<CMidiMetaKeySignature>(CMidiTrackEvent*);
template CMidiMetaNumber* AsMidiEventKind<CMidiMetaNumber>(CMidiTrackEvent*);
template CMidiMetaSMPTE* AsMidiEventKind<CMidiMetaSMPTE>(CMidiTrackEvent*);
template CMidiMetaText* AsMidiEventKind<CMidiMetaText>(CMidiTrackEvent*);
template CMidiNote* AsMidiEventKind<CMidiNote>(CMidiTrackEvent*);
template CMidiPitchBend* AsMidiEventKind<CMidiPitchBend>(CMidiTrackEvent*);
template CMidiProgramChange* AsMidiEventKind<CMidiProgramChange>(CMidiTrackEvent*);
template CMidiSysExEvent* AsMidiEventKind<CMidiSysExEvent>(CMidiTrackEvent*);
template CMidiTempo* AsMidiEventKind<CMidiTempo>(CMidiTrackEvent*);

// Kept out of the header because it calls members of the event, whose class is merely declared
// there. The derived constructors in this file instantiate it. They read the old value before this
// runs, so an undo restores the value from the time of construction, not from the time of Execute.
// The event must not be null.
template <class TDerived, class TEvent, class TValue>
CMidiEventValueOperation<TDerived, TEvent, TValue>::CMidiEventValueOperation(CMidiTrackEvent* event,
                                                                             TValue oldValue, TValue newValue)
    : m_oldValue(std::move(oldValue)), m_newValue(std::move(newValue)) {
    SetPathFromMeasure(event->GetMeasure(), OwnPath());
    // SetPathFromMeasure does not write the event entry, so it is filled here.
    OwnPath().ids[PathEvent] = event->GetId();
    SetMidi(event->GetMidi());
}

namespace {

// The path of an event in its measure.
CMidiAtomOperation::Path EventPath(CMidiAtomOperation& operation, CMidiTrackEvent* event) {
    // A fresh path has null objects, so assigning it to an operation brings no pointers along.
    CMidiAtomOperation::Path path;
    operation.SetPathFromMeasure(event->GetMeasure(), path);
    path.ids[CMidiAtomOperation::PathEvent] = event->GetId();
    return path;
}

// The event's subtype as a deletion keeps it.
int32_t SubTypeOf(const CMidiTrackEvent* event) {
    // For system common events the kind takes the place of the subtype. The number returned here
    // is what CreateMidiEvent receives when the deletion is undone.
    if (const auto* common = dynamic_cast<const CMidiSysCommon*>(event))
        return common->GetKind();
    return event->GetSubType();
}

} // namespace

// ---- Plain functions

bool InsertMidiEvent(CMidiMeasure* measure, int32_t id, int32_t time, uint32_t status, int32_t subtype) {
    // An id of 0 skips the duplicate test. Any other id must be new to the measure, since later
    // operations find the event by it.
    if (!measure || (id != 0 && measure->FindEventById(id)))
        return false;
    std::unique_ptr<CMidiTrackEvent> event = CreateMidiEvent(id, status, subtype);
    if (!event)
        return false;
    // The times are set while the event is still owned here; the next line hands ownership to
    // AddEvent and leaves this pointer empty.
    event->SetTimes(time, time);
    return measure->AddEvent(std::move(event));
}

bool SetMidiEventInstrument(CMidiEvent* event, CMidiInstrument* instrument) {
    if (!event)
        return false;
    event->SetInstrument(instrument);
    return true;
}

bool SetInstrumentNameTextInstrument(CMidiInstrumentNameText* event, CMidiInstrument* instrument) {
    if (!event)
        return false;
    event->SetInstrument(instrument);
    return true;
}

bool ResolveMidiInstrument(CMidi* midi, int32_t id, CMidiInstrument** instrument) {
    CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
    if (!list)
        return false;
    // The output is not written for id 0, so callers start it at null to get "no instrument".
    if (id == 0)
        return true;
    // Unlike id 0, an unknown id does overwrite the output, with null, and returns false. A null
    // output pointer is allowed when a caller just wants to know whether the id exists.
    CMidiInstrument* found = list->FindById(id);
    if (instrument)
        *instrument = found;
    return found != nullptr;
}

// An event has its channel through its instrument, so changing the channel means giving it another
// instrument. The inverse works by channel too: it looks up the first instrument on the old
// channel.
bool SetMidiEventChannel(CMidi* midi, CMidiEvent* event, int32_t channel) {
    CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
    if (!event || !list)
        return false;
    // Keeps the low four bits, giving a channel from 0 to 15: 18 (0x12) becomes 2. The creation
    // below masks the same way, so lookup and creation agree on the channel.
    CMidiInstrument* instrument = list->FindByChannel(channel & 0x0F);
    if (!instrument)
        instrument = midi->CreateChannelInstrument(channel & 0x0F);
    if (!instrument)
        return false;
    event->SetInstrument(instrument);
    return true;
}

// The velocity goes to the given note alone, while the key may spread along its ties, because tied
// notes sound as one pitch.
void ApplyMidiNoteChange(CMidiNote* note, int32_t key, int32_t velocity) {
    note->SetKey(key);
    note->SetVelocity(velocity, velocity, true);
    // A note with a head stops here, and its tied notes keep their keys.
    if (note->GetHead())
        return;
    CMidiNote* first = note->GetFirstTiedNote();
    // Starts at the first note of the chain, so notes before the given one are reached too.
    for (CMidiNote* tied = first; tied; tied = tied->GetTiedTo()) {
        tied->SetKey(key);
        // Ends the walk when the ties form a ring. With A tied to B, B to C and C back to A, the
        // keys of A, B and C are set and the loop stops at C instead of running forever.
        if (tied->GetTiedTo() == first)
            break;
    }
}

// ---- Insertion and deletion

COpMidiEventIns::COpMidiEventIns(CMidiMeasure* measure, int32_t id, int32_t time, uint32_t status,
                                 int32_t subtype)
    : m_time(time), m_status(status), m_subtype(subtype) {
    // Resolution must stop at the measure: the event does not exist yet, and at the default depth
    // of 4 the search for its id would fail the whole path.
    SetDepth(3);
    SetPathFromMeasure(measure, OwnPath());
    OwnPath().ids[PathEvent] = id;
}

// Used when a deletion is inverted. The ids are copied without the found objects, and the event
// entry holds the id the new event will get.
COpMidiEventIns::COpMidiEventIns(const Path& path, int32_t time, uint32_t status, int32_t subtype)
    : m_time(time), m_status(status), m_subtype(subtype) {
    SetDepth(3);
    OwnPath().ids = path.ids;
}

// The path already names the event, and the deletion keeps the default depth of 4, so it finds the
// event made under that id. Release velocities are not passed on, since the deletion reads them
// from the note when it runs.
std::unique_ptr<COperation> COpMidiEventIns::CreateInverse() const {
    auto inverse = std::make_unique<COpMidiEventDel>(GetPath(), m_time, m_status, m_subtype);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiEventIns::Execute() {
    // A path with empty entries resolves successfully, so the measure has to be tested as well.
    if (!ResolveOwnPath() || !GetTargetMeasure())
        return false;
    int32_t id = GetPath().ids[PathEvent];
    if (!InsertMidiEvent(GetTargetMeasure(), id, m_time, m_status, m_subtype))
        return false;
    // The note is looked up again by id because InsertMidiEvent reports success without returning
    // the event.
    if (m_hasRelease) {
        if (auto* note = dynamic_cast<CMidiNote*>(GetTargetMeasure()->FindEventById(id)))
            note->SetReleaseVelocity(m_release, m_notatedRelease, false);
    }
    return true;
}

void COpMidiEventIns::SetReleaseVelocities(int32_t release, int32_t notatedRelease) {
    // The flag tells recorded velocities from none, since 0 may be a recorded value.
    m_hasRelease = true;
    m_release = release;
    m_notatedRelease = notatedRelease;
}

COpMidiEventDel::COpMidiEventDel(CMidiTrackEvent* event)
    : m_time(event->GetTimeInMeasure()), m_status(event->GetStatusValue()), m_subtype(SubTypeOf(event)) {
    // Path, sequence and values are all taken now, while the event is alive. The time kept is the
    // one within the measure, as an insertion expects, and not the absolute tick that the moves
    // use.
    OwnPath() = EventPath(*this, event);
    SetMidi(event->GetMidi());
    KeepReleaseVelocities(event);
}

// Events other than notes leave the flag unset, and the inverse then sets no release velocities.
void COpMidiEventDel::KeepReleaseVelocities(const CMidiTrackEvent* event) {
    if (auto* note = dynamic_cast<const CMidiNote*>(event)) {
        m_hasRelease = true;
        m_release = note->GetReleaseVelocity();
        m_notatedRelease = note->GetNotatedReleaseVelocity();
    }
}

// Made as the inverse of an insertion. It knows no release velocities until Execute reads them
// from the note.
COpMidiEventDel::COpMidiEventDel(const Path& path, int32_t time, uint32_t status, int32_t subtype)
    : m_time(time), m_status(status), m_subtype(subtype) {
    OwnPath().ids = path.ids;
}

std::unique_ptr<COperation> COpMidiEventDel::CreateInverse() const {
    auto inverse = std::make_unique<COpMidiEventIns>(GetPath(), m_time, m_status, m_subtype);
    inverse->SetMidi(GetMidi());
    if (m_hasRelease)
        inverse->SetReleaseVelocities(m_release, m_notatedRelease);
    return inverse;
}

bool COpMidiEventDel::Execute() {
    if (!ResolveOwnPath() || !GetTargetEvent())
        return false;
    // Must come before the deletion, which destroys the event. Reading again here also picks up
    // release velocities changed since construction.
    KeepReleaseVelocities(GetTargetEvent());
    return GetTargetEvent()->DeleteFromMeasure();
}

// ---- Moves

COpMidiEventTimeChg::COpMidiEventTimeChg(CMidiTrackEvent* event, int32_t tick, bool atEnd)
    : m_oldTick(event->GetTime()), m_newTick(tick), m_atEnd(atEnd) {
    OwnPath() = EventPath(*this, event);
    SetMidi(event->GetMidi());
}

COpMidiEventTimeChg::COpMidiEventTimeChg(const Path& path, int32_t oldTick, int32_t newTick, bool atEnd)
    : m_oldTick(oldTick), m_newTick(newTick), m_atEnd(atEnd) {
    OwnPath().ids = path.ids;
}

std::unique_ptr<COperation> COpMidiEventTimeChg::CreateInverse() const {
    // After a run the event may sit in another measure, so the inverse starts from the path noted
    // there. Before any run the event entry of m_newPath is 0 and the own path is used. If an
    // event moves from tick 960 in measure id 12 to tick 1920 in measure id 13, the inverse looks
    // in 13 and moves it from 1920 back to 960.
    const Path& path = m_newPath.ids[PathEvent] != 0 ? m_newPath : GetPath();
    auto inverse = std::make_unique<COpMidiEventTimeChg>(path, m_newTick, m_oldTick, m_atEnd);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiEventTimeChg::Execute() {
    // The track is needed besides the event, because the track performs the move.
    if (!ResolveOwnPath() || !GetTargetEvent() || !GetTargetTrack())
        return false;
    CMidiTrackEvent* event = GetTargetEvent();
    CMidiTrack* track = GetTargetTrack();
    // A false from MoveEvent counts as failure only if the event is not at the wanted tick; an
    // event already there lets the operation succeed. The own path is left as it was, so a redo
    // looks for the event at its old place.
    if (!track->MoveEvent(event, m_newTick, m_atEnd) && event->GetTime() != m_newTick)
        return false;
    // The event may have changed measure and system: the inverse finds it there.
    m_newPath = EventPath(*this, event);
    return true;
}

COpMidiEventTimeDurationChg::COpMidiEventTimeDurationChg(CMidiNote* note, int32_t tick, int32_t duration)
    : m_oldValue(note->GetTime(), note->GetTiedDuration()), m_newValue(tick, duration) {
    // Both pairs hold the absolute tick first and the duration second. The old duration is the
    // tied one, matching the chain length that MoveNote sets.
    OwnPath() = EventPath(*this, note);
    SetMidi(note->GetMidi());
}

COpMidiEventTimeDurationChg::COpMidiEventTimeDurationChg(const Path& path,
                                                         std::pair<int32_t, int32_t> oldValue,
                                                         std::pair<int32_t, int32_t> newValue)
    : m_oldValue(oldValue), m_newValue(newValue) {
    OwnPath().ids = path.ids;
}

std::unique_ptr<COperation> COpMidiEventTimeDurationChg::CreateInverse() const {
    // As with a plain move, the note is sought where the last run left it, or at the own path if
    // there was no run.
    const Path& path = m_newPath.ids[PathEvent] != 0 ? m_newPath : GetPath();
    auto inverse = std::make_unique<COpMidiEventTimeDurationChg>(path, m_newValue, m_oldValue);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiEventTimeDurationChg::Execute() {
    if (!ResolveOwnPath() || !GetTargetTrack())
        return false;
    auto* note = dynamic_cast<CMidiNote*>(GetTargetEvent());
    // Here a false from MoveNote is always a failure, and m_newPath then keeps its earlier
    // content. A target that is not a note also ends here.
    if (!note || !GetTargetTrack()->MoveNote(note, m_newValue.first, m_newValue.second))
        return false;
    m_newPath = EventPath(*this, note);
    return true;
}

// Records the tied duration, so the inverse restores the length of the whole chain and not that of
// a single note.
COpMidiEventDurationChg::COpMidiEventDurationChg(CMidiNote* note, int32_t duration)
    : CMidiEventValueOperation(note, note->GetTiedDuration(), duration) {}

// The track comes from the note itself and not from the path; a note without a track fails.
bool COpMidiEventDurationChg::ApplyValue(CMidiNote& note, const int32_t& duration) {
    CMidiTrack* track = note.GetTrack();
    return track && track->SetNoteDuration(&note, duration);
}

// ---- Channel and instrument

namespace {

// An event without an instrument is recorded as being on channel 0.
int32_t ChannelOf(const CMidiEvent* event) {
    return event->GetInstrument() ? event->GetInstrument()->GetChannel() : 0;
}

// Instruments are kept by id for the same reason as events: a pointer could outlive the object. 0
// stands for none, matching ResolveMidiInstrument.
int32_t IdOf(const CMidiInstrument* instrument) {
    return instrument ? instrument->GetId() : 0;
}

} // namespace

COpMidiEventChanChg::COpMidiEventChanChg(CMidiEvent* event, int32_t channel)
    : CMidiEventValueOperation(event, ChannelOf(event), channel) {}

// Needs the sequence, both to search its instrument list and to create an instrument if the
// channel has none.
bool COpMidiEventChanChg::ApplyValue(CMidiEvent& event, const int32_t& channel) {
    return SetMidiEventChannel(GetMidi(), &event, channel);
}

COpMidiEventInstrChg::COpMidiEventInstrChg(CMidiEvent* event, CMidiInstrument* instrument)
    : CMidiEventValueOperation(event, IdOf(event->GetInstrument()), IdOf(instrument)) {}

bool COpMidiEventInstrChg::ApplyValue(CMidiEvent& event, const int32_t& instrumentId) {
    // Starts at null because ResolveMidiInstrument writes nothing for id 0.
    CMidiInstrument* instrument = nullptr;
    // A missing instrument leaves the event without one, as an id of 0 does.
    if (!ResolveMidiInstrument(GetMidi(), instrumentId, &instrument) && !GetMidi())
        return false;
    return SetMidiEventInstrument(&event, instrument);
}

// In both pairs the key is first and the velocity second. One old velocity is enough for the
// inverse, because ApplyMidiNoteChange gives the velocity to this note alone.
COpMidiNoteChg::COpMidiNoteChg(CMidiNote* note, int32_t key, int32_t velocity)
    : CMidiEventValueOperation(note, {note->GetKey(), note->GetVelocity()}, {key, velocity}) {}

bool COpMidiNoteChg::ApplyValue(CMidiNote& note, const std::pair<int32_t, int32_t>& value) {
    ApplyMidiNoteChange(&note, value.first, value.second);
    return true;
}

// ---- Values of the event kinds

COpMidiControlChg::COpMidiControlChg(CMidiControlEvent* event, int32_t controller, int32_t value)
    : CMidiEventValueOperation(event, {event->GetController(), event->GetValue()}, {controller, value}) {}

bool COpMidiControlChg::ApplyValue(CMidiControlEvent& event, const std::pair<int32_t, int32_t>& value) {
    // For a control event the primary value is the controller. Both fields must be set before the
    // event is sorted in again below, since its place can depend on them.
    event.SetPrimaryValue(value.first);
    event.SetValue(value.second);
    // Sustain events take their places by value.
    if (CMidiMeasure* measure = event.GetMeasure())
        measure->InsertEventSorted(&event, nullptr);
    return true;
}

COpMidiChannelPressureChg::COpMidiChannelPressureChg(CMidiChannelPressure* event, int32_t pressure)
    : CMidiEventValueOperation(event, event->GetPressure(), pressure) {}

// For channel pressure the primary value is the pressure itself.
bool COpMidiChannelPressureChg::ApplyValue(CMidiChannelPressure& event, const int32_t& pressure) {
    event.SetPrimaryValue(pressure);
    return true;
}

COpMidiKeyPressureChg::COpMidiKeyPressureChg(CMidiKeyPressure* event, int32_t pressure, int32_t key)
    : CMidiEventValueOperation(event, {event->GetPressure(), event->GetKey()}, {pressure, key}) {}

// The pressure comes first in the pair and the key second, the reverse of a note change, where the
// key leads.
bool COpMidiKeyPressureChg::ApplyValue(CMidiKeyPressure& event, const std::pair<int32_t, int32_t>& value) {
    event.SetPrimaryValue(value.first);
    event.SetKey(value.second);
    return true;
}

COpMidiPitchBendChg::COpMidiPitchBendChg(CMidiPitchBend* event, int32_t bend)
    : CMidiEventValueOperation(event, event->GetBend(), bend) {}

// The bend is passed on as given, without a range check here.
bool COpMidiPitchBendChg::ApplyValue(CMidiPitchBend& event, const int32_t& bend) {
    event.SetPrimaryValue(bend);
    return true;
}

COpMidiPChChg::COpMidiPChChg(CMidiProgramChange* event, int32_t program, bool followsInstrument)
    : CMidiEventValueOperation(event, {event->GetProgram(), event->FollowsInstrument() ? 1 : 0},
                               {program, followsInstrument ? 1 : 0}) {}

// The pair carries the flag as 1 or 0: program 5 that follows the instrument is {5, 1}. The flag
// is set first, so the event already has its new setting when SetProgram runs.
bool COpMidiPChChg::ApplyValue(CMidiProgramChange& event, const std::pair<int32_t, int32_t>& value) {
    event.SetUpdatesInstrument(value.second != 0);
    event.SetProgram(value.first);
    return true;
}

// The operation holds full copies of the old and the new bytes, so undo does not depend on the
// event's own buffer.
COpMidiSysExChg::COpMidiSysExChg(CMidiSysExEvent* event, std::vector<uint8_t> data)
    : CMidiEventValueOperation(event, event->GetData(), std::move(data)) {}

bool COpMidiSysExChg::ApplyValue(CMidiSysExEvent& event, const std::vector<uint8_t>& data) {
    event.SetData(data);
    return true;
}

COpMidiMetaDataChg::COpMidiMetaDataChg(CMidiMetaData* event, std::vector<uint8_t> data)
    : CMidiEventValueOperation(event, event->GetData(), std::move(data)) {}

// Replaces the data as a whole; a change of length needs no special handling, since each value is
// a complete vector.
bool COpMidiMetaDataChg::ApplyValue(CMidiMetaData& event, const std::vector<uint8_t>& data) {
    event.SetData(data);
    return true;
}

COpMidiMetaNumberChg::COpMidiMetaNumberChg(CMidiMetaNumber* event, int32_t number)
    : CMidiEventValueOperation(event, event->GetNumber(), number) {}

// The number is stored unchanged, so any limit on it has to be kept by the caller or by SetNumber.
bool COpMidiMetaNumberChg::ApplyValue(CMidiMetaNumber& event, const int32_t& number) {
    event.SetNumber(number);
    return true;
}

COpMidiTextChg::COpMidiTextChg(CMidiMetaText* event, std::string text)
    : CMidiEventValueOperation(event, event->GetText(), std::move(text)) {}

bool COpMidiTextChg::ApplyValue(CMidiMetaText& event, const std::string& text) {
    event.SetText(text);
    // The track takes its name from its track-name text.
    if (event.GetMetaType() == CMidiTrackEvent::kMetaTrackName) {
        // Runs after SetText so that the track picks up the new text. The inverse passes through
        // here as well, which brings the old track name back on undo. An event without a track
        // just keeps its text.
        if (CMidiTrack* track = event.GetTrack())
            track->SyncNameFromEvent();
    }
    return true;
}

COpMidiTextInstrChg::COpMidiTextInstrChg(CMidiInstrumentNameText* event, CMidiInstrument* instrument)
    : CMidiEventValueOperation(event, IdOf(event->GetInstrument()), IdOf(instrument)) {}

// Works like the instrument change of a channel event: id 0 or an unknown id leaves the text
// without an instrument, and a missing sequence is what makes it fail.
bool COpMidiTextInstrChg::ApplyValue(CMidiInstrumentNameText& event, const int32_t& instrumentId) {
    CMidiInstrument* instrument = nullptr;
    if (!ResolveMidiInstrument(GetMidi(), instrumentId, &instrument) && !GetMidi())
        return false;
    return SetInstrumentNameTextInstrument(&event, instrument);
}

COpMidiTempoChg::COpMidiTempoChg(CMidiTempo* event, int32_t microseconds)
    : CMidiEventValueOperation(event, event->GetTempo(), microseconds) {}

// The tempo is a length of time, not a rate, so a larger number means slower music.
bool COpMidiTempoChg::ApplyValue(CMidiTempo& event, const int32_t& microseconds) {
    event.SetTempo(microseconds);
    return true;
}

COpMidiKeySignatureChg::COpMidiKeySignatureChg(CMidiMetaKeySignature* event, int32_t sharps, int32_t mode)
    : CMidiEventValueOperation(event, {event->GetSharps(), event->GetMode()}, {sharps, mode}) {}

// First is the number of sharps, second the mode, in the order the constructor fills both pairs.
bool COpMidiKeySignatureChg::ApplyValue(CMidiMetaKeySignature& event,
                                        const std::pair<int32_t, int32_t>& value) {
    event.SetSharps(value.first);
    event.SetMode(value.second);
    return true;
}

COpMidiSMPTEChg::COpMidiSMPTEChg(CMidiMetaSMPTE* event, uint32_t word, uint8_t fraction)
    : CMidiEventValueOperation(event, {event->GetOffsetWord(), event->GetOffsetByte()}, {word, fraction}) {}

// The fraction is widened to 32 bits in the pair and narrowed back here without loss, as it came
// from a byte. In the word, 1 hour, 2 minutes, 3 seconds and 4 frames are 0x01020304.
bool COpMidiSMPTEChg::ApplyValue(CMidiMetaSMPTE& event, const std::pair<uint32_t, uint32_t>& value) {
    event.SetOffset(value.first, uint8_t(value.second));
    return true;
}

// ---- Time signature

COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiSystem* system, int32_t numerator, int32_t denominator,
                                                 int32_t clocks, int32_t thirtySeconds)
    : m_newValue{numerator, denominator, clocks, thirtySeconds} {
    // The target is the system itself, so resolution stops there. The part has to be in the path
    // as well, because ResolvePath begins with it and finds nothing when that entry is empty.
    SetDepth(1);
    SetPathFromSystem(system, OwnPath(), true);
    // With a null system the old values keep their defaults and the path stays empty, so Execute
    // finds no system and returns false.
    if (system) {
        m_oldValue = {system->GetNumerator(), system->GetDenominator(), system->GetClocksPerClick(),
                      system->GetThirtySecondsPerQuarter()};
        if (system->GetPart())
            SetMidi(system->GetPart()->GetMidi());
    }
}

COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiTimeSignature* event, int32_t numerator,
                                                 int32_t denominator, int32_t clocks, int32_t thirtySeconds)
    : m_newValue{numerator, denominator, clocks, thirtySeconds} {
    // This form keeps the default depth of 4 and names the event, whose system is looked up at
    // each run. The old values are read from the event.
    OwnPath() = EventPath(*this, event);
    event->GetSignature(m_oldValue[0], m_oldValue[1], m_oldValue[2], m_oldValue[3]);
    SetMidi(event->GetMidi());
}

COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(const Path& path, int32_t depth, Values oldValue,
                                                 Values newValue)
    : m_oldValue(oldValue), m_newValue(newValue) {
    // The depth is handed over with the path, so the inverse resolves exactly as far as the
    // operation it reverses: 1 for the system form, 4 for the event form.
    SetDepth(depth);
    OwnPath().ids = path.ids;
}

std::unique_ptr<COperation> COpMidiTimeSignatureChg::CreateInverse() const {
    auto inverse = std::make_unique<COpMidiTimeSignatureChg>(GetPath(), GetDepth(), m_newValue, m_oldValue);
    inverse->SetMidi(GetMidi());
    return inverse;
}

bool COpMidiTimeSignatureChg::Execute() {
    if (!ResolveOwnPath())
        return false;
    CMidiSystem* system = GetTargetSystem();
    // When an event was found, the system it belongs to now takes precedence over the one named in
    // the path.
    if (GetTargetEvent())
        system = GetTargetEvent()->GetSystem();
    if (!system)
        return false;
    // The four values go in as numerator, denominator, clocks and thirty-seconds, the order in
    // which the constructors store them. Both forms write to the system here, even when the target
    // was named by an event.
    system->SetSignatureFields(m_newValue[0], m_newValue[1], m_newValue[2], m_newValue[3]);
    return true;
}
