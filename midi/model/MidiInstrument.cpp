/*
 * Resolves one instrument's sound settings, edits them and passes them to the device manager.
 * Program and transposition can hold a marker (255 and 100) instead of a value, so what sounds is
 * read through GetProgram, GetEffectiveProgram and GetTransposition, never from the fields. The
 * Refresh methods rebuild pan, volume and current program from a track's events,
 * ReadDeviceSettings takes them from the channel record, and SendSetup packs the result into
 * messages. The undoable edits open an undo group, then add an operation when the transaction
 * records or act directly when it does not.
 */
#include "midi/model/MidiInstrument.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/TimerLibrary.h"
#include "score/instruments/InstrumentTable.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Staff.h"
#include "score/undo/MidiStructureOperation.h"

namespace {

constexpr uint32_t kLabelChangeInstrument = 44144;
constexpr uint32_t kLabelChangeController = 44147;
constexpr uint32_t kLabelInsertInstrument = 44179;
constexpr uint32_t kLabelDeleteInstrument = 44180;
// Program setting 160: how score-linked MIDI data is coloured (low two bits: 1 voice colours, 2 the colours
// of the score's instrument table).
constexpr int32_t kSettingColorMode = 160;
// Used when no program settings exist. The value 3 matches neither mode 1 nor mode 2, so a linked
// instrument then gets colour 0.
constexpr uint32_t kDefaultColorMode = 3;

} // namespace

CMidiInstrument::~CMidiInstrument() {
    // An instrument that goes away while its channel is open leaves the device manager, which must not keep
    // a pointer to it.
    if (CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny()) {
        // Repeats because one removal need not clear every registration; the loop ends only when
        // IsRegistered answers false.
        while (manager->IsRegistered(this))
            manager->RemoveInstrument(this);
    }
    // The slot is cleared only while it still names this instrument. Another one may have taken
    // the voice since, and clearing the slot then would unlink the newcomer.
    if (m_staff && m_voice >= 0 && m_staff->GetVoiceInstrumentSlot(m_voice) == this)
        m_staff->SetVoiceInstrument(nullptr, m_voice);
    m_staff = nullptr;
}

// Null for an instrument without a list, such as a clone; ChangeControllerWithUndo then gives up
// with false.
CMidi* CMidiInstrument::GetMidi() const {
    return m_list ? m_list->GetMidi() : nullptr;
}

void CMidiInstrument::LinkToStaff(CStaff* staff, int32_t voice) {
    if (staff == m_staff && voice == m_voice)
        return;
    // Both fields are stored before the staff is told, so that a call back with the same staff and
    // voice would end at the check above instead of recursing.
    m_staff = staff;
    m_voice = voice;
    if (staff)
        staff->SetVoiceInstrument(this, voice);
}

// The staff entry's values come from the score's instrument table, which is not in the tree yet: until it
// is, a linked instrument without a value of its own answers the unlinked defaults (program 0, no
// transposition, not percussion).
uint8_t CMidiInstrument::GetProgram() const {
    // The marker 255 is never returned: it reads as 0, with or without a linked staff.
    return HasOwnProgram() ? m_program : 0;
}

void CMidiInstrument::SetProgram(uint8_t program) {
    m_program = program;
    CMidiTrack* track = m_staff ? m_staff->GetMidiTrack() : nullptr;
    // The event receives the resolved program, not the argument: SetProgram(255) stores the marker
    // here but writes 0 into the automatic program change.
    if (CMidiProgramChange* change = track ? track->FindAutomaticProgramChange(this) : nullptr)
        change->SetProgram(GetProgram());
}

// With an own program of 40 and no current program the answer is 40. After a program change to 73
// it is 73, until the current program is set back to 255.
uint8_t CMidiInstrument::GetEffectiveProgram() const {
    return m_currentProgram != kProgramFromEntry ? m_currentProgram : GetProgram();
}

// Passing 255 drops the override, and the manager then receives the instrument's own program again
// rather than the marker.
void CMidiInstrument::SetCurrentProgram(uint8_t program) {
    m_currentProgram = program;
    if (CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny())
        manager->SetChannelProgram(GetEffectiveProgram(), this);
}

namespace {

// The transposition of the instrument entry the staff uses; 0 without staff or entry.
int32_t EntryTransposition(const CStaff* staff) {
    const CInstrumentTable* table = staff ? staff->GetInstrumentTable() : nullptr;
    return table ? table->GetTransposition(staff->GetInstrumentIndex()) : 0;
}

} // namespace

// The marker is resolved at each call, so a linked instrument without its own value follows later
// changes of its staff's entry.
int32_t CMidiInstrument::GetTransposition() const {
    return HasOwnTransposition() ? m_transposition : EntryTransposition(m_staff);
}

void CMidiInstrument::SetTransposition(int32_t semitones) {
    // A linked instrument given its entry's value follows the entry again.
    const int32_t entryTransposition = EntryTransposition(m_staff);
    // With an entry at -2, setting -2 stores 100 and still reads back as -2; setting 0 stores 0.
    // The m_staff test matters because a null staff also yields 0: without it, an unlinked
    // instrument given 0 would store the marker and take on an entry's value once linked.
    m_transposition = m_staff && semitones == entryTransposition ? kTranspositionFromEntry : semitones;
    // The channel takes the transposition that sounds, never the "follow the entry" mark.
    if (CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny())
        manager->SetChannelTransposition(GetTransposition(), this);
}

bool CMidiInstrument::IsPercussion() const {
    return m_staff ? false : m_percussion;
}

std::string CMidiInstrument::GetName() const {
    return m_staff ? m_staff->GetName() : m_name;
}

void CMidiInstrument::SetName(const std::string& name) {
    // Kept even for a linked instrument, whose GetName answers from the staff; this name shows
    // again when the link is gone.
    m_name = name;
    if (m_staff && m_staff->GetOwnName() != name)
        m_staff->SetNameText(name);
}

// Voices and channels overlap as numbers: voice 2 and channel 2 both give 2, so a caller that must
// tell them apart has to check the staff link.
int32_t CMidiInstrument::GetVoiceOrChannel() const {
    return m_staff ? m_voice : int32_t(m_channel);
}

uint32_t CMidiInstrument::GetColor() const {
    if (m_staff) {
        const IPropertiesOwner* settings = GetMidiProgramSettings();
        // Only the low two bits choose the mode, so a stored 6 counts as 2. Mode 1 can only come
        // from real settings, because the fallback is 3, so GetVoiceColor is not handed a null
        // settings pointer.
        const uint32_t mode =
            (settings ? settings->GetSettingDword(kSettingColorMode) : kDefaultColorMode) & 3;
        if (mode == 1)
            return GetVoiceColor(settings, m_voice);
        if (mode == 2) {
            const CInstrumentTable* table = m_staff->GetInstrumentTable();
            return table ? table->GetColour(m_staff->GetInstrumentIndex()) : 0;
        }
        return 0;
    }
    // An unlinked instrument is coloured by its channel alone; its device plays no part.
    const CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny();
    return manager ? manager->GetChannelColor(m_channel) : 0;
}

// The manager gets the clamped value, so 200 arrives as 127. The by-hand mark stays until
// RefreshPan clears it or SetVoiceSettings replaces it, and SendMuteSolo reports it meanwhile.
void CMidiInstrument::SetPan(int32_t pan) {
    m_pan = std::clamp(pan, 0, 127);
    m_panSetByHand = true;
    if (CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny())
        manager->SetChannelPan(m_pan, this);
}

void CMidiInstrument::SetVolume(int32_t volume) {
    m_volume = std::clamp(volume, 0, 127);
    m_volumeSetByHand = true;
    if (CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny())
        manager->SetChannelVolume(m_volume, this);
}

bool CMidiInstrument::IsSameOutput(const CMidiInstrument* other) const {
    return !other || (other->m_channel == m_channel && other->m_device == m_device);
}

// A solo overrides the own mute flag in both directions. With the solo on device 0, channel 3, a
// muted instrument on that output counts as audible, and an unmuted one on channel 4 counts as
// muted.
bool CMidiInstrument::IsMuted() const {
    if (m_list && m_list->GetSolo())
        return !m_list->GetSolo()->IsSameOutput(this);
    return m_mute;
}

bool CMidiInstrument::IsSolo() const {
    return m_list && m_list->GetSolo() && m_list->GetSolo()->IsSameOutput(this);
}

void CMidiInstrument::SetMute(bool on) {
    m_mute = on;
    if (!m_list)
        return;
    for (int i = 0; i < m_list->GetCount(); ++i) {
        CMidiInstrument* other = m_list->GetAt(i);
        // The flag is written directly on the others. Calling their SetMute would come back to
        // this instrument and recurse without end.
        if (other != this && IsSameOutput(other))
            other->m_mute = on;
    }
}

// The list has one solo, so switching it on replaces an earlier one. Switching it off also works
// from another instrument on the solo's output, but does nothing from a different output.
void CMidiInstrument::SetSolo(bool on) {
    if (!m_list)
        return;
    if (on)
        m_list->SetSolo(this);
    else if (IsSolo())
        m_list->SetSolo(nullptr);
}

// The changed flag is what makes CMidiInstrumentList::UpdateChannelAssignment assign channels
// again. Raising it only on the first use keeps a second or hundredth event from causing a new
// assignment.
void CMidiInstrument::AddEventUse() {
    if (++m_eventUses == 1)
        m_changed = true;
}

void CMidiInstrument::RemoveEventUse() {
    // Surplus removals are ignored, so the count stays at zero or above and the next AddEventUse
    // is again seen as the first use.
    if (m_eventUses <= 0)
        return;
    if (--m_eventUses == 0)
        m_changed = true;
}

// Notes are counted apart from events. The list's DeleteIdle and SendSetupAll look at the event
// count, not at this one.
void CMidiInstrument::AddNoteUse() {
    if (++m_noteUses == 1)
        m_changed = true;
}

void CMidiInstrument::RemoveNoteUse() {
    if (m_noteUses <= 0)
        return;
    if (--m_noteUses == 0)
        m_changed = true;
}

CMidiInstrument::SVoiceSettings CMidiInstrument::GetVoiceSettings() const {
    SVoiceSettings settings;
    settings.device = m_device;
    settings.channel = m_channel;
    settings.useNativePlayer = m_useNativePlayer;
    // The raw field is taken, marker included, so restoring the record leaves the instrument
    // following its staff entry if it did so before.
    settings.transposition = m_transposition;
    settings.volume = m_volume;
    settings.volumeSetByHand = m_volumeSetByHand;
    settings.pan = m_pan;
    settings.panSetByHand = m_panSetByHand;
    settings.mute = m_mute;
    return settings;
}

// Only the fields change. Unlike SetPan, SetVolume and SetTransposition, this tells the device
// manager nothing and does not clamp.
void CMidiInstrument::SetVoiceSettings(const SVoiceSettings& settings) {
    m_device = settings.device;
    m_channel = settings.channel;
    m_useNativePlayer = settings.useNativePlayer;
    m_transposition = settings.transposition;
    m_volume = settings.volume;
    m_volumeSetByHand = settings.volumeSetByHand;
    m_pan = settings.pan;
    m_panSetByHand = settings.panSetByHand;
    m_mute = settings.mute;
}

// Markers are copied as they are, so the receiver resolves them against its own staff. Pan,
// volume, mute, name, link and use counts keep their values.
void CMidiInstrument::CopySettings(const CMidiInstrument& other) {
    m_program = other.m_program;
    m_channel = other.m_channel;
    m_device = other.m_device;
    m_transposition = other.m_transposition;
    m_useNativePlayer = other.m_useNativePlayer;
    m_percussion = other.m_percussion;
}

std::unique_ptr<CMidiInstrument> CMidiInstrument::Clone() const {
    auto clone = std::make_unique<CMidiInstrument>(GetId(), nullptr);
    // The clone has no staff to look an entry up in, so markers are replaced by what they mean
    // now: an own transposition of 100 over an entry of -2 becomes -2. Pan, volume and mute are
    // not carried over and start at their defaults.
    clone->m_program = GetProgram();
    // The voice number goes along without the staff, so the clone does not take over the staff's
    // slot, and GetVoiceOrChannel gives its channel.
    clone->m_voice = m_voice;
    clone->m_device = m_device;
    clone->m_channel = m_channel;
    clone->m_useNativePlayer = m_useNativePlayer;
    clone->m_percussion = IsPercussion();
    clone->m_name = GetName();
    clone->m_transposition = GetTransposition();
    return clone;
}

int32_t CMidiInstrument::FindControllerValue(const CMidiTrack* track, int32_t tick, int32_t controller,
                                             int32_t fallback) const {
    if (!track)
        return fallback;
    // Searching before tick + 1 lets an event exactly at tick count as well.
    CMidiTrackEvent* event = track->FindEventBefore(tick + 1, CMidiTrackEvent::kStatusControl, controller);
    for (; event; event = track->FindPrevEventOfKind(event, CMidiTrackEvent::kStatusControl, controller)) {
        auto* control = static_cast<CMidiControlEvent*>(event);
        // A track can hold events of several instruments, so the walk goes backwards past those of
        // others until it meets one of this instrument.
        if (control->GetInstrument() == this)
            return (control->GetValue() >> 7) & 0x7F;
    }
    return fallback;
}

void CMidiInstrument::RefreshPan(const CMidiTrack* track, int32_t tick) {
    m_pan = FindControllerValue(track, tick, 10, kDefaultPan);
    m_panSetByHand = false;
}

void CMidiInstrument::RefreshVolume(const CMidiTrack* track, int32_t tick) {
    m_volume = FindControllerValue(track, tick, 7, kDefaultVolume);
    m_volumeSetByHand = false;
}

void CMidiInstrument::RefreshProgram(const CMidiTrack* track, int32_t tick) {
    // Reset first, so that without a matching event GetEffectiveProgram falls back to the
    // instrument's own program.
    m_currentProgram = kProgramFromEntry;
    if (!track)
        return;
    CMidiTrackEvent* event = track->FindEventBefore(tick + 1, CMidiTrackEvent::kStatusProgram, 0);
    for (; event; event = track->FindPrevEventOfKind(event, CMidiTrackEvent::kStatusProgram, 0)) {
        auto* change = static_cast<CMidiProgramChange*>(event);
        if (change->GetInstrument() != this)
            continue;
        // A change that follows the instrument ends the search with the marker still in place.
        // With a fixed program 40 at tick 0 and a following change at 480, a refresh at 500 yields
        // the own program, not 40.
        if (!change->FollowsInstrument())
            m_currentProgram = uint8_t(change->GetProgram());
        return;
    }
}

void CMidiInstrument::ReadDeviceSettings() {
    CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny();
    const CMidiOutDevice* device = manager ? manager->GetOutputDevice(m_device) : nullptr;
    // A channel above 15 has no MIDI channel record to read; the instrument then keeps all its
    // values.
    if (!device || m_channel > 15)
        return;
    const MidiChannelSettings& record = device->GetChannel(m_channel);
    // The record's program goes to the current program, so the instrument's own one survives. The
    // fields are written directly rather than through the setters, which would send the values
    // back to the manager and mark pan and volume as set by hand.
    m_currentProgram = record.program;
    m_volume = std::clamp(record.volume, 0, 127);
    m_pan = std::clamp(record.pan, 0, 127);
    m_transposition = m_staff && record.transposition == EntryTransposition(m_staff) ? kTranspositionFromEntry
                                                                                     : record.transposition;
}

namespace {

// Sends words at once to the active outputs. Without a device manager there is nothing to play on.
void SendNow(std::initializer_list<uint32_t> words) {
    const CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny();
    if (!manager)
        return;
    for (uint32_t word : words)
        MidiMessage(word, manager->GetOutputMask());
}

// A channel message of the instrument: status (high nibble) with its channel, two data bytes, its device
// index in the top byte.
uint32_t ShortMessage(const CMidiInstrument& instrument, uint32_t status, uint32_t data1, uint32_t data2) {
    // Volume 100 on device 1, channel 2 becomes 0x016407B2: device 01, value 64, controller 07,
    // status B2. The masks keep a value that is too large from spilling into the neighbouring
    // field.
    return (uint32_t(instrument.GetDevice()) & 0xFF) << 24 | (data2 & 0x7F) << 16 | (data1 & 0x7F) << 8 |
           (status & 0xF0) | (instrument.GetChannel() & 0xFu);
}

} // namespace

void CMidiInstrument::SendAllNotesOff() {
    // Controller 123 is MIDI's all-notes-off. It addresses the channel, so other instruments on
    // the same output fall silent too.
    SendNow({ShortMessage(*this, 0xB0, 123, 0)});
}

void CMidiInstrument::SendSustainOff() {
    SendNow({ShortMessage(*this, 0xB0, 64, 0)});
}

void CMidiInstrument::SendMuteSolo() {
    if (!GetMidiDeviceManagerIfAny())
        return;
    // Pan set by hand on a muted instrument gives 0x84. IsMuted is used instead of the own flag so
    // that another instrument's solo counts as well.
    const uint32_t flags =
        (m_panSetByHand ? 0x04u : 0u) | (m_volumeSetByHand ? 0x02u : 0u) | (IsMuted() ? 0x80u : 0u);
    MidiMessage(MakeWordDevChan(0x81, uint32_t(m_device), m_channel, flags), 0);
}

void CMidiInstrument::SendSetup() {
    // Controller 121 resets the channel's controllers and therefore goes first; after pan and
    // volume it could undo them on a device that resets those too. The transposition travels as
    // 12-bit two's complement, so -2 is sent as 0xFFE.
    SendNow({ShortMessage(*this, 0xB0, 121, 0), ShortMessage(*this, 0xC0, GetEffectiveProgram(), 0),
             MakeWordDevChan(0x82, uint32_t(m_device), m_channel, uint32_t(GetTransposition()) & 0xFFF),
             ShortMessage(*this, 0xB0, 10, uint32_t(m_pan)),
             ShortMessage(*this, 0xB0, 7, uint32_t(m_volume))});
    SendMuteSolo();
}

bool CMidiInstrument::ChangeProgram(COperationTransaction* transaction, uint8_t program) {
    // The comparison uses the resolved program: asking for 0 while the marker reads as 0 succeeds
    // without storing an own program.
    if (GetProgram() == program)
        return true;
    CMidiUndoGroup group(transaction, kLabelChangeInstrument);
    if (m_staff) {
        // The staff records the program of its voice; this instrument follows through the link.
        m_staff->ChangeVoiceProgram(transaction, m_voice, program);
        return true;
    }
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiInstrumentChg>(this, program));
    // Writing the field is enough here: the instrument has no staff at this point, so there is no
    // automatic program change to update.
    m_program = program;
    return true;
}

bool CMidiInstrument::DeleteWithUndo(COperationTransaction* transaction) {
    CMidiUndoGroup group(transaction, kLabelDeleteInstrument);
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiInstrumentDel>(this));
    if (!m_list)
        return false;
    // This destroys the instrument itself, so no member may be touched afterwards.
    m_list->RemoveAndDelete(this);
    return true;
}

bool CMidiInstrument::ChangeControllerWithUndo(COperationTransaction* transaction, int32_t tick,
                                               int32_t controller, int32_t value) {
    CMidi* midi = GetMidi();
    if (!midi)
        return false;
    CMidiUndoGroup group(transaction, kLabelChangeController);
    bool done = false;
    for (int p = 0; p < midi->GetPartCount(); ++p) {
        CMidiPart* part = midi->GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            if (track->GetInstrumentUseCount(this) <= 0)
                continue;
            CMidiTrackEvent* event = track->FindEventAt(tick, CMidiTrackEvent::kStatusControl, controller);
            while (event && static_cast<CMidiControlEvent*>(event)->GetInstrument() != this)
                event = track->FindNextEventOfKind(event, CMidiTrackEvent::kStatusControl, controller);
            if (auto* control = static_cast<CMidiControlEvent*>(event)) {
                // The change stands before "|| done" on purpose: the other way round, the first
                // success would short-circuit the edits in all later tracks.
                done = control->ChangeControl(transaction, controller, value) || done;
                continue;
            }
            CMidiMeasure* measure = track->GetMeasureAt(tick, false);
            if (!measure || !measure->GetSystem())
                continue;
            // The insert position counts from the start of the measure's system, not of the
            // measure: tick 2000 in a system starting at 1920 gives 80.
            int32_t relative = tick - measure->GetSystem()->GetStartTick();
            done = InsertControlEvent(transaction, measure, this, relative, controller, value) != nullptr ||
                   done;
        }
    }
    return done;
}

CMidiInstrument* InsertInstrumentWithUndo(COperationTransaction* transaction, CMidi* midi, uint8_t program,
                                          int32_t device, uint8_t channel, bool percussion,
                                          bool useNativePlayer) {
    CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
    if (!list)
        return nullptr;
    CMidiUndoGroup group(transaction, kLabelInsertInstrument);
    // The id is drawn before the instrument exists and handed to either path, so the lookup at the
    // end can find the new instrument whether an operation or the direct insert made it.
    int32_t id = transaction ? transaction->NewObjectId() : midi->NewObjectId();
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpMidiInstrumentIns>(id, program, device, channel, percussion,
                                                                useNativePlayer));
    else
        InsertMidiInstrument(midi, id, program, device, channel, percussion, useNativePlayer);
    return list->FindById(id);
}
