/*
 * Drains timestamped MIDI messages from a circular buffer and writes them as events into the
 * chosen record tracks. Begin sizes the per-device tables and picks the transaction, OnInput feeds
 * each message to Record, and End closes the undo group and hands the document to the finisher.
 * Note-ons are only remembered, and the note is inserted when its key is released. Track, key
 * bound and voice lists run in parallel, so one index must fit the three of them. The record
 * tracks have to be set before input arrives, since Record drops messages without them.
 */
#include "midi/playback/MidiRecorder.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/KeyboardPlayer.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/PlaybackDevices.h"
#include "platform/Arithmetic.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Staff.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A function-local static is built on first use, so an opener can be installed even during static
// initialization.
StepRecWindowOpener& StepWindowOpener() {
    static StepRecWindowOpener opener;
    return opener;
}

RecordingFinisher& Finisher() {
    static RecordingFinisher finisher;
    return finisher;
}

constexpr uint32_t kStatusMidiStop = 0xFC;

// The number of MIDI input devices: the range of the input-device index in a record.
size_t InputDeviceCount() {
    return GetMidiDeviceManager()->GetInputDevices().size();
}

// The clamp keeps table indices in range: channel 15 with key 127 gives 15 * 128 + 127 = 2047, the
// last of 2048 entries.
int32_t Data(uint32_t message, int shift) {
    return std::clamp(int32_t((message >> shift) & 0xFF), 0, 127);
}

} // namespace

void SetStepRecWindowOpener(StepRecWindowOpener opener) {
    StepWindowOpener() = std::move(opener);
}

void SetRecordingFinisher(RecordingFinisher finisher) {
    Finisher() = std::move(finisher);
}

CMidiRecorder::CMidiRecorder(CMidiTransport* transport) : m_transport(transport) {
    m_buffer = AllocCircularBuffer(kRecordBufferRecords);
}

// The window's command function captures this, so the window is destroyed while the members it
// could reach are still alive.
CMidiRecorder::~CMidiRecorder() {
    if (m_buffer)
        FreeCircularBuffer(m_buffer);
    m_stepWindow.reset();
    ClearTables();
}

CMidi* CMidiRecorder::GetSequence() const {
    return m_transport ? m_transport->GetMidi() : nullptr;
}

// ---- Record tracks

void CMidiRecorder::SetRecordTrack(CMidiTrack* track) {
    m_recordTracks = {track};
    m_keyBounds = {kAllKeys};
    m_trackVoices = {FirstFreeVoice(track)};
}

void CMidiRecorder::SetRecordTracks(const std::vector<CMidiTrack*>& tracks,
                                    const std::vector<int32_t>& bounds) {
    // Three tracks with two bounds give two record tracks. Cutting both lists to the same length
    // lets Record index them without further checks.
    const size_t n = std::min(tracks.size(), bounds.size());
    m_recordTracks.assign(tracks.begin(), tracks.begin() + ptrdiff_t(n));
    m_keyBounds.assign(bounds.begin(), bounds.begin() + ptrdiff_t(n));
    m_trackVoices.clear();
    for (CMidiTrack* track : m_recordTracks)
        m_trackVoices.push_back(track && track->GetStaff() ? FirstFreeVoice(track) : FirstFreeChannel(track));
}

void CMidiRecorder::SetTrackVoice(CMidiTrack* track, int32_t voice) {
    for (size_t i = 0; i < m_recordTracks.size(); ++i)
        if (m_recordTracks[i] == track)
            m_trackVoices[i] = voice;
}

int32_t CMidiRecorder::FirstFreeVoice(CMidiTrack* track) {
    CStaff* staff = track ? track->GetStaff() : nullptr;
    if (!staff)
        return 0;
    // A voice without an instrument, or whose instrument no event uses, is free. With voices 0 and
    // 1 in use the result is 2; with four in use the recording shares voice 0.
    for (int32_t voice = 0; voice < 4; ++voice) {
        const CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(voice);
        if (!instrument || instrument->GetEventUseCount() == 0)
            return voice;
    }
    return 0;
}

int32_t CMidiRecorder::FirstFreeChannel(CMidiTrack* track) {
    CMidiPart* part = track ? track->GetPart() : nullptr;
    CMidi* midi = part ? part->GetMidi() : nullptr;
    CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
    if (!list || midi->GetScore())
        return 0;
    for (int32_t channel = 0; channel < 16; ++channel) {
        // Channel 9, counted from 0, is the General MIDI percussion channel, so a melodic track
        // must not land on it.
        if (channel == 9)
            continue;
        bool used = false;
        for (int i = 0; i < list->GetCount() && !used; ++i) {
            const CMidiInstrument* instrument = list->GetAt(i);
            // An instrument that no event uses does not occupy its channel.
            used = instrument->GetChannel() == channel && instrument->GetEventUseCount() > 0;
        }
        if (!used)
            return channel;
    }
    return 0;
}

// ---- Count-in and echo

int32_t CMidiRecorder::CountInOffset(int32_t type) const {
    const CMidiPlayback* playback = FindMidiPlayback();
    const int32_t measures = playback ? playback->GetCountIn(type) : 0;
    if (measures <= 0 || m_recordTracks.empty() || !m_recordTracks[0])
        return 0;
    const CMidiPart* part = m_recordTracks[0]->GetPart();
    const CMidiSystem* system = part ? part->GetFirstSystem() : nullptr;
    if (!system || system->GetDenominator() <= 0)
        return 0;
    // Multiplying before dividing keeps the result exact: at 480 ticks per quarter, 6/8 gives 480
    // * 4 * 6 / 8 = 1440 ticks, and two count-in measures return -2880.
    const int64_t measureLength =
        int64_t(system->GetResolution()) * 4 * system->GetNumerator() / system->GetDenominator();
    return ClampToInt32(-int64_t(measures) * measureLength);
}

int32_t CMidiRecorder::EchoDevice() const {
    if (m_type != kTypeDrumKit)
        return 255;
    // A negative index, meaning no active device, falls back to device 0.
    return std::max(PlaybackDevices::GetFirstActiveDevice(), 0);
}

int32_t CMidiRecorder::EchoChannel() const {
    if (m_type != kTypeDrumKit)
        return 255;
    return PlaybackDevices::GetFirstPercussionChannel(std::max(PlaybackDevices::GetFirstActiveDevice(), 0));
}

// ---- Recording

void CMidiRecorder::Begin(int32_t type) {
    // OnInput returns early on a MIDI Stop and skips its own reset of this mark, so a new
    // recording resets it here.
    SetPending_WM_INPUTEVENT(m_buffer, 0);
    m_type = type;
    if (type == kTypeDrumKit) {
        GetKeyboardPlayer()->Enable(1);
    } else if (type == kTypeStep) {
        m_stepQuarters = 1;
        m_stepDivisor = 1;
        m_chordOpen = true;
        m_stepGroupOpen = false;
        if (m_transport)
            m_transport->SetRangeEnd(-1);
        if (StepWindowOpener())
            m_stepWindow = StepWindowOpener()([this](uint32_t command) { OnStepCommand(command); });
    }
    m_stepCount = 0;
    m_recordedNotes.clear();
    // ClearTables leaves the instrument slot lists empty, so it has to run before they are sized
    // for the input devices. A device index beyond this size is refused by InputInstrument.
    ClearTables();
    for (auto& slots : m_inputInstruments)
        slots.assign(InputDeviceCount(), nullptr);

    CMidi* midi = GetSequence();
    m_transaction = nullptr;
    if (midi && midi->GetScore()) {
        // Real-time and drum-kit events of a score document go in without undo records: the document folds
        // the finished recording into the score as one step. Step time keeps a private history so that its
        // steps can be taken back one by one.
        if (type == kTypeStep)
            m_history = std::make_unique<COperationHistory>();
        // The transaction holds a plain pointer to the history, which is null outside step time.
        // End therefore destroys the transaction before the history.
        m_ownTransaction = std::make_unique<COperationTransaction>(midi->GetDocument(), m_history.get(),
                                                                   midi->GetIdCounter());
        m_transaction = m_ownTransaction.get();
    } else if (midi) {
        m_transaction = midi->GetTransaction();
    }
    // Real-time and drum-kit recordings form one undo group from Begin to End. Step time opens a
    // group for each step instead, so that single steps can be undone.
    if (type != kTypeStep && m_transaction) {
        m_transaction->Begin(type == kTypeDrumKit ? kLabelRecordDrumKit : kLabelRecordMidi);
        m_recordGroupOpen = true;
    }
}

// The guard stays set until the finisher returns, because the finisher stops the sequence and may
// lead back here. The sequence pointer is fetched first, as the document is still needed after the
// transaction and history are gone.
void CMidiRecorder::End() {
    if (m_ending)
        return;
    m_ending = true;
    CMidi* midi = GetSequence();
    // Idle instruments go while the record group is still open, so their deletion is undone
    // together with the recording. The cached instrument pointers are dropped by ClearTables
    // below.
    if (CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr)
        list->DeleteIdle(m_transaction);
    if (m_recordGroupOpen && m_transaction) {
        m_transaction->End();
        ++m_stepCount;
    }
    m_recordGroupOpen = false;
    if (m_stepGroupOpen)
        CloseStepGroup();
    if (m_type == kTypeDrumKit)
        GetKeyboardPlayer()->Disable();
    else if (m_type == kTypeStep)
        m_stepWindow.reset();
    ClearTables();
    m_transaction = nullptr;
    m_ownTransaction.reset();
    m_history.reset();
    ResetBuffer();
    if (CDocumentContext* document = midi ? midi->GetDocument() : nullptr; document && Finisher())
        Finisher()(document);
    m_ending = false;
}

void CMidiRecorder::OnInput() {
    if (!m_buffer)
        return;
    STimerRecord record;
    while (GetEvent(m_buffer, &record) != 0) {
        // The whole status byte is compared here because Record keeps only the upper four bits and
        // discards system messages. Messages queued behind the Stop are not recorded.
        if ((record.word & 0xFF) == kStatusMidiStop) {
            StopRecording();
            return;
        }
        // The offset shifts engine time to sequence time. With an offset of -1920, a stamp of 1900
        // becomes -20 and is skipped, while 2000 is recorded at tick 80.
        const int64_t time = int64_t(int32_t(record.time)) + (m_transport ? m_transport->GetOffset() : 0);
        // Input during the count-in lies before the recording's start.
        if (time >= 0)
            Record(ClampToInt32(time), record.word);
    }
    // Views are refreshed once per drained batch rather than once per event.
    if (CMidi* midi = GetSequence())
        midi->UpdateViews(0, nullptr);
    SetPending_WM_INPUTEVENT(m_buffer, 0);
}

// In step time t is ignored and the transport's position is used, so keys struck together share
// one tick however unevenly they arrive. A message that finds no track, measure or instrument is
// dropped.
void CMidiRecorder::Record(int32_t t, uint32_t message) {
    const uint32_t status = message & 0xF0;
    const int32_t channel = int32_t(message & 0x0F);
    const int32_t data1 = Data(message, 8);
    const int32_t data2 = Data(message, 16);
    const uint32_t inputDevice = message >> 24;
    if (status < 0x80 || status == 0xF0)
        return;
    // 1. Drum kit and step time take notes only.
    if (m_type != kTypeRealTime && status != 0x80 && status != 0x90)
        return;
    // An input-device index outside the input list is not ours to record. The drum kit's notes come from the
    // computer keyboard, whatever the index.
    if (m_type != kTypeDrumKit && inputDevice >= InputDeviceCount())
        return;
    CMidi* midi = GetSequence();
    if (!midi || m_recordTracks.empty())
        return;
    // 2. The record track: the first whose key bound takes the key, else the last.
    size_t index = 0;
    // Bounds should ascend, since the first match wins. With bounds 59 and 128, key 59 goes to the
    // first track and key 60 to the second; with 40 and 59, key 72 exceeds both and goes to the
    // last.
    if (m_recordTracks.size() > 1) {
        index = m_recordTracks.size() - 1;
        for (size_t i = 0; i < m_recordTracks.size(); ++i)
            if (m_keyBounds[i] >= data1) {
                index = i;
                break;
            }
    }
    CMidiTrack* track = m_recordTracks[index];
    if (!track)
        return;
    // 3-4. The tick and the measure that holds it.
    const int32_t h = IsStepTime() && m_transport ? m_transport->GetPosition() : t;
    CMidiMeasure* measure = track->GetMeasureAtEnsure(m_transaction, h, false);
    if (!measure || !measure->GetSystem())
        return;
    // 5. The instrument.
    CMidiInstrument* instrument = InputInstrument(channel, inputDevice, index, h);
    if (!instrument)
        return;
    // 6. The event.
    const int32_t time = h - measure->GetSystem()->GetStartTick();
    // Event times count from the start of the measure's system: tick 5000 in a system starting at
    // 3840 is stored as 1160.
    switch (status) {
    case 0xA0:
        // The pressure value is the second data byte and the key the first, so they are passed in
        // reverse order.
        InsertKeyPressure(m_transaction, measure, instrument, time, data2, data1);
        break;
    case 0xB0:
        RecordController(measure, instrument, h, time, channel, data1, data2);
        break;
    case 0xC0:
        instrument->ChangeProgram(m_transaction, uint8_t(data1));
        if (!track->GetStaff())
            InsertProgramChange(m_transaction, measure, time, instrument, true);
        break;
    case 0xD0:
        InsertChannelPressure(m_transaction, measure, instrument, time, data1);
        break;
    case 0xE0:
        // Pitch bend is a 14-bit value with the low seven bits first: data bytes 0 and 64 give
        // 8192, the centre position.
        InsertPitchBend(m_transaction, measure, time, instrument, data2 * 128 + data1);
        break;
    case 0x90:
        // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the release.
        // Real note-ons are stacked per channel and key, as the length is not known yet.
        if (data2 > 0) {
            m_heldNoteOns[size_t(channel * 128 + data1)].emplace_back(h, data2);
            m_chordOpen = true;
            break;
        }
        [[fallthrough]];
    case 0x80:
        RecordNoteEnd(track, instrument, index, h, channel, data1);
        break;
    default:
        break;
    }
    // 7.
    midi->UpdateChannelAssignment();
}

CMidiInstrument* CMidiRecorder::InputInstrument(int32_t channel, uint32_t inputDevice, size_t trackIndex,
                                                int32_t tick) {
    CMidi* midi = GetSequence();
    CMidiInstrumentList* list = midi ? midi->GetInstrumentList() : nullptr;
    if (!list)
        return nullptr;
    if (m_type == kTypeDrumKit)
        return list->GetPercussionInstrument();
    std::vector<CMidiInstrument*>& slots = m_inputInstruments[size_t(channel)];
    if (inputDevice >= slots.size())
        return nullptr;
    // The reference lets the assignments below fill the cache directly. A failed lookup leaves it
    // null, so the next message tries again.
    CMidiInstrument*& slot = slots[inputDevice];
    if (slot)
        return slot;
    CMidiTrack* track = m_recordTracks[trackIndex];
    const int32_t voice = m_trackVoices[trackIndex];
    if (CStaff* staff = track->GetStaff()) {
        slot = staff->GetVoiceInstrument(voice, midi->GetDocument());
        return slot;
    }
    const int32_t deviceIndex = std::max(PlaybackDevices::GetFirstActiveDevice(), 0);
    slot = track->GetInstrumentAt(tick, voice, deviceIndex);
    if (!slot) {
        // The step group opens before the instrument is made, so undoing the step also removes the
        // instrument. It stays open until the note ends.
        if (IsStepTime())
            OpenStepGroup();
        // For a track without a staff the voice number serves as the MIDI channel, hence the clamp
        // to 0-15.
        slot = InsertInstrumentWithUndo(m_transaction, midi, 0, deviceIndex,
                                        uint8_t(std::clamp(voice, 0, 15)), false, midi->GetUseNativePlayer());
        if (slot) {
            slot->SetTransposition(0);
            // Recording keeps the channels of the instruments it makes.
            slot->SetChannelLock(true);
        }
    }
    return slot;
}

void CMidiRecorder::RecordController(CMidiMeasure* measure, CMidiInstrument* instrument, int32_t tick,
                                     int32_t time, int32_t channel, int32_t controller, int32_t value) {
    // Controllers 32-63 carry the low seven bits of controllers 0-31, so both share a slot:
    // controller 39 maps to index 7.
    const bool fine = controller >= 32 && controller < 64;
    const int32_t index = fine ? controller - 32 : controller;
    const size_t slot = size_t(channel * 128 + index);
    CMidiControlEvent* coarse = m_controllerSlots[slot];
    if (fine && coarse && coarse->GetController() == index && m_controllerSlotTicks[slot] == tick) {
        // The fine value of a controller just recorded at the same tick completes that event.
        coarse->SetFine(value);
        // Emptying the slot allows one fine value per coarse event; a second one at the same tick
        // becomes an event of its own.
        m_controllerSlots[slot] = nullptr;
        return;
    }
    const int32_t stored = CMidiControlEvent::IsFourteenBit(controller) ? value * 128 : value;
    // An unpaired fine controller is stored here too. The GetController check above keeps a later
    // fine value from completing it as if it were a coarse event.
    m_controllerSlots[slot] =
        InsertControlEvent(m_transaction, measure, instrument, time, controller, stored);
    m_controllerSlotTicks[slot] = tick;
}

void CMidiRecorder::RecordNoteEnd(CMidiTrack* track, CMidiInstrument* instrument, size_t trackIndex,
                                  int32_t h, int32_t channel, int32_t key) {
    std::vector<HeldNote>& held = m_heldNoteOns[size_t(channel * 128 + key)];
    // A note-off without a held note-on has nothing to end.
    if (held.empty())
        return;
    // The pair is copied because v is still needed after pop_back. If a key was struck twice, the
    // latest strike ends first.
    const auto [v, velocity] = held.back();
    int64_t w = int64_t(h) - v;
    bool lengthAdded = false;
    int32_t stillHeld = 0;
    // A step-time note usually starts and ends at the same position, so its own length is 0 and
    // one step is added. If the position was moved while the key was held, the distance moved is
    // the length instead.
    if (IsStepTime() && (m_chordOpen || h == v || w <= 0)) {
        w += GetStepLength();
        lengthAdded = true;
        stillHeld = CountHeldNoteOns();
    }
    if (w > 0) {
        if (IsStepTime())
            OpenStepGroup();
        // The note belongs in the measure where it began, which may lie before the one Record
        // found for the release.
        CMidiMeasure* measure = track->GetMeasureAtEnsure(m_transaction, v, false);
        if (measure && measure->GetSystem()) {
            CMidiNote* note =
                InsertMidiNote(m_transaction, measure, instrument, v - measure->GetSystem()->GetStartTick(),
                               ClampToInt32(w), key, velocity);
            const int32_t voice = m_trackVoices[trackIndex];
            // A note can consist of several tied pieces, and each needs the voice.
            for (CMidiNote* piece = note; piece; piece = piece->GetTiedTo())
                piece->SetVoice(voice);
            if (note)
                m_recordedNotes.push_back(note);
        }
        if (IsStepTime())
            CloseStepGroup();
    }
    held.pop_back();
    // The count was taken before pop_back and includes this note, so above 1 means another key is
    // still down. For two keys held at tick 0 with a 480-tick step, the first release stays put
    // and the second moves to 480.
    if (IsStepTime() && w > 0 && !(lengthAdded && stillHeld > 1))
        LocateTo(ClampToInt32(int64_t(v) + w));
}

int32_t CMidiRecorder::CountHeldNoteOns() const {
    size_t count = 0;
    for (const auto& held : m_heldNoteOns)
        count += held.size();
    return int32_t(std::min<size_t>(count, 0x7FFFFFFF));
}

void CMidiRecorder::OnTrackRemoved(CMidiTrack* track) {
    // Walking backwards keeps an erase from shifting entries not yet visited. The three parallel
    // lists lose the same index.
    for (size_t i = m_recordTracks.size(); i-- > 0;) {
        if (m_recordTracks[i] != track)
            continue;
        m_recordTracks.erase(m_recordTracks.begin() + ptrdiff_t(i));
        m_keyBounds.erase(m_keyBounds.begin() + ptrdiff_t(i));
        m_trackVoices.erase(m_trackVoices.begin() + ptrdiff_t(i));
    }
    const CMidiPlayback* playback = FindMidiPlayback();
    if (m_recordTracks.empty() && playback && playback->IsRecording() &&
        playback->GetTransport() == m_transport)
        StopRecording();
}

void CMidiRecorder::ResetBuffer() {
    if (m_buffer)
        ClearCircularBuffer(m_buffer);
    else
        m_buffer = AllocCircularBuffer(kRecordBufferRecords);
}

// The tables hold plain pointers into the MIDI model, which must not outlive the recording that
// collected them.
void CMidiRecorder::ClearTables() {
    for (auto& slots : m_inputInstruments)
        slots.clear();
    for (auto& held : m_heldNoteOns)
        held.clear();
    m_controllerSlots.fill(nullptr);
    m_controllerSlotTicks.fill(0);
}

void CMidiRecorder::LocateTo(int32_t tick) {
    if (m_transport)
        m_transport->Locate(tick);
}

void CMidiRecorder::StopRecording() {
    if (CMidiPlayback* playback = FindMidiPlayback())
        playback->Stop();
}
