/*
 * Runs playback, recording and single-note previews on top of the timer library, with one
 * controller object per process. A start call collects outputs, flags, beat lengths and the
 * feeder's buffer from the current transport and passes them to the library, whose messages come
 * back through the hidden window and are handed to the transport. The playing and recording flags
 * gate stopping and seeking, so they are set before the transport prepares and corrected from the
 * library's result. Previews bypass the transport, apart from taking their tempo from its
 * sequence, and share one static note whose channels are released when the preview ends.
 */
#include "midi/playback/MidiPlayback.h"

#include <algorithm>
#include <limits>

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiEventFeeder.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/PlaybackDevices.h"
#include "midi/playback/TimerLibrary.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/WaveFileWriter.h"
#include "platform/MessageTarget.h"
#include "score/model/PropertiesOwner.h"

namespace {

// Set by the constructor and cleared by the destructor, so the accessor functions below only read
// it, create through it or delete it.
CMidiPlayback* g_playback = nullptr;

constexpr uint32_t kWordMetronomeDevice = 0x8A;
constexpr uint32_t kWordMetronomeChannel = 0x8B;
constexpr uint32_t kWordClick1Velocity = 0x8C;
constexpr uint32_t kWordClick2Velocity = 0x8D;
constexpr uint32_t kWordClick1Key = 0x8E;
constexpr uint32_t kWordClick2Key = 0x8F;
constexpr uint32_t kWordCountIn = 0x90;
constexpr uint32_t kParameterRecordFlags = 1;
constexpr uint32_t kParameterMetronome = 6;
constexpr uint32_t kDroppedMessage = WM_USER + 0x10B;
constexpr int32_t kPreviewVelocity = 85;

// Negative values become 0 and values above the 32-bit maximum stay at that maximum, so callers
// can cast the result to unsigned without a wrap.
int32_t ClampMs(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

} // namespace

CMidiPlayback* GetMidiPlayback() {
    // The result of new is not stored here because the constructor puts itself into g_playback.
    if (!g_playback)
        new CMidiPlayback();
    return g_playback;
}

CMidiPlayback* FindMidiPlayback() {
    return g_playback;
}

// Does nothing when no controller exists. The destructor clears the pointer, so a later
// GetMidiPlayback creates a fresh controller.
void DeleteMidiPlayback() {
    delete g_playback;
}

int32_t PreviewDurationMs(const CMidi* midi, int32_t duration) {
    if (midi) {
        const CMidiTempo* tempo = midi->GetDefaultTempo();
        return ClampMs(MidiTicksToMs(midi->GetResolution(), duration, tempo ? tempo->GetTempo() : 500000));
    }
    // 120 ticks per quarter at 120 quarters per minute.
    return ClampMs(int64_t(duration) * 500000 / 120 / 1000);
}

// Built on the first call and kept until the program exits. Its address identifies a note preview:
// EndEvent and EndPreviewFor compare against it to decide whether channels must be released.
CMidiNote& CMidiPlayback::GetPreviewNote() {
    static CMidiNote note(0, CMidiTrackEvent::kStatusNoteOn);
    return note;
}

CMidiPlayback::CMidiPlayback() : m_window(CreateMessageTarget()) {
    g_playback = this;
    // Both handlers capture this, so they may run only while the controller lives; the controller
    // owns the window through m_window.
    m_window->SetMessageHandler(
        [this](uint32_t message, uintptr_t wParam, intptr_t lParam) { OnMessage(message, wParam, lParam); });
    m_window->SetTimerHandler([this](uint32_t timerId) { OnTimer(timerId); });
}

// The order matters: Stop still needs the transport to tell it about the stop, and EndPreview
// needs the window to kill its timer. The note preview is uninstalled only if it is still this
// object, so a replacement installed meanwhile stays.
CMidiPlayback::~CMidiPlayback() {
    Stop();
    EndPreview();
    SetTransport(nullptr);
    if (GetNotePreview() == this)
        SetNotePreview(nullptr);
    if (g_playback == this)
        g_playback = nullptr;
}

bool CMidiPlayback::LoadTimerLibrary() {
    return ::LoadTimerLibrary(m_window.get());
}

bool CMidiPlayback::IsTimerLibraryLoaded() {
    // The global qualifier is needed: unqualified, the name would find this member and call itself
    // without end.
    return ::IsTimerLibraryLoaded();
}

CMidi* CMidiPlayback::GetCurrentMidi() const {
    return m_transport ? m_transport->GetMidi() : nullptr;
}

// ---- Transport and starting

void CMidiPlayback::SetTransport(CMidiTransport* transport) {
    // The running playback is stopped while m_transport still points to the old transport, so that
    // it is the one that hears of the stop.
    if (m_playing) {
        StopRecord();
        m_recording = false;
        OnStopped();
        if (m_transport)
            m_transport->OnStopped();
    }
    CMidiTransport* old = m_transport;
    // The new pointer is in place before the old transport gets the chance to delete itself, so
    // m_transport never refers to a deleted object. Passing the current transport again skips the
    // release but binds it once more.
    m_transport = transport;
    if (old && old != transport)
        old->FreeIfOrphan();
    if (m_transport)
        m_transport->Bind();
}

void CMidiPlayback::Start() {
    if (!m_transport || !m_transport->GetFeeder())
        return;
    EndPreview();
    // Set before Prepare because Stop returns at once when nothing plays; a stop during
    // preparation would otherwise have no effect. The check after Prepare relies on the same flag.
    m_playing = true;
    m_transport->Prepare();
    // Preparing can end at once (nothing to play), which stops and resets the transport.
    if (!m_playing || !m_transport)
        return;
    // The library starts one unit before the transport's time, but not below 0: 480 gives 479, and
    // 0 stays 0.
    const int32_t start = std::max(0, m_transport->GetTime() - 1);
    const bool started = m_transport->IsShuttle() ? Arm(start) : Play(start);
    // Play and Arm have already run the controller's own OnStopped on failure; what remains is to
    // tell the transport and reset it.
    if (!started && m_transport) {
        m_transport->OnStopped();
        m_transport->Reset();
    }
}

void CMidiPlayback::EnableOutputs() {
    EnableSound(GetActiveOutputMask());
    PlaybackDevices::SendAllVolumes();
}

// Both lengths stay 0 without a sequence or a current system. The sequence's default tempo is
// used, or 500000 microseconds per quarter when it has none, so tempo changes along the way do not
// count here.
void CMidiPlayback::GetTimerLengths(uint32_t& systemMs, uint32_t& beatMs) const {
    systemMs = beatMs = 0;
    CMidi* midi = GetCurrentMidi();
    const CMidiSystem* system = m_transport ? m_transport->GetSystem() : nullptr;
    if (!midi || !system)
        return;
    const CMidiTempo* tempo = midi->GetDefaultTempo();
    const int32_t microseconds = tempo ? tempo->GetTempo() : 500000;
    systemMs = uint32_t(ClampMs(MidiTicksToMs(midi->GetResolution(), system->GetLength(), microseconds)));
    beatMs = uint32_t(ClampMs(MidiTicksToMs(midi->GetResolution(), system->GetBeatLength(), microseconds)));
}

bool CMidiPlayback::Play(int32_t start) {
    EnableOutputs();
    // Clears the two click bits, so plain playback has no metronome clicks whatever the settings
    // say: flags 7 become 1, leaving only the external timer bit.
    const uint32_t flags = GetRecordFlags() & ~6u;
    uint32_t systemMs = 0;
    uint32_t beatMs = 0;
    GetTimerLengths(systemMs, beatMs);
    CMidiEventFeeder* feeder = m_transport ? m_transport->GetFeeder() : nullptr;
    m_playing = StartTimer(1, systemMs, beatMs, -1, start, m_window.get(), feeder ? feeder->GetBuffer() : 0,
                           flags, GetActiveOutputMask()) != 0;
    // Posted on failure too, with 0. In that case OnStopped follows, so listeners get WM_USER with
    // 0 and then WM_USER + 1.
    PostToListeners(WM_USER, m_playing ? 1 : 0);
    if (!m_playing)
        OnStopped();
    return m_playing;
}

// Takes the same data as Play but hands it over with SetTimerData and does not post WM_USER.
// Success still sets m_playing, so Stop and GoToTime work on an armed shuttle.
bool CMidiPlayback::Arm(int32_t start) {
    EnableOutputs();
    const uint32_t flags = GetRecordFlags() & ~6u;
    uint32_t systemMs = 0;
    uint32_t beatMs = 0;
    GetTimerLengths(systemMs, beatMs);
    CMidiEventFeeder* feeder = m_transport ? m_transport->GetFeeder() : nullptr;
    m_playing = SetTimerData(1, systemMs, beatMs, -1, start, m_window.get(), feeder ? feeder->GetBuffer() : 0,
                             flags, GetActiveOutputMask()) != 0;
    if (!m_playing)
        OnStopped();
    return m_playing;
}

void CMidiPlayback::Record(int32_t type) {
    if (!m_transport || !m_transport->GetRecorder())
        return;
    // Both flags are set before the preparation, as in Start, so that a stop during it takes
    // effect. The transport may be gone afterwards, hence the check below.
    m_recording = true;
    m_playing = true;
    m_transport->PrepareRecording(type);
    if (!m_transport)
        return;
    SendMetronomeSettings(type);
    SetLibraryParameter(kParameterRecordFlags, GetRecordFlags());
    // Type 1 takes no MIDI input; its echo goes to the percussion channel of the first active
    // device. A negative device index is raised to 0 before the unsigned cast.
    if (type == 1) {
        const int32_t device = PlaybackDevices::GetFirstActiveDevice();
        SetEchoTarget(uint32_t(std::max(device, 0)),
                      uint32_t(PlaybackDevices::GetFirstPercussionChannel(device)));
    } else {
        SetEchoTarget(255, 255);
    }
    // On failure StartRecording has already cleared both flags, so only the transport is left to
    // be told and reset.
    if (!StartRecording(std::max(0, m_transport->GetTime() - 1), m_transport->GetRangeEnd(), IsSynchroStart(),
                        type) &&
        m_transport) {
        m_transport->OnStopped();
        m_transport->Reset();
    }
}

bool CMidiPlayback::StartRecording(int32_t start, int32_t end, bool synchro, int32_t type) {
    EnableOutputs();
    // Unlike Play, recording keeps the click bits, except for type 2, where they are cleared.
    uint32_t flags = GetRecordFlags();
    if (type == 2)
        flags &= ~6u;
    uint32_t systemMs = 0;
    uint32_t beatMs = 0;
    GetTimerLengths(systemMs, beatMs);
    CMidiEventFeeder* feeder = m_transport ? m_transport->GetFeeder() : nullptr;
    const TimerBuffer playBuffer = feeder ? feeder->GetBuffer() : 0;
    // The result is not looked at; whether recording runs is decided by StartRecord below.
    SetTimerData(type != 2, systemMs, beatMs, -1, start, m_window.get(), playBuffer, flags,
                 GetActiveOutputMask());
    uint32_t inputMask = 0;
    if (type != 1) {
        const uint32_t selection = GetInputSelection();
        // Bit 0 of the selection does not count as an input here, so a selection of 0 or 1 ends
        // the attempt. The other bits move down by one: selection 6 gives input mask 3. Type 1
        // skips this and records with mask 0.
        if ((selection & ~1u) == 0) {
            m_playing = m_recording = false;
            return false;
        }
        inputMask = selection >> 1;
    }
    CMidiRecorder* recorder = m_transport ? m_transport->GetRecorder() : nullptr;
    const uint32_t result =
        StartRecord(type != 2, m_window.get(), playBuffer, recorder ? recorder->GetBuffer() : 0, start, end,
                    synchro ? 1 : 0, inputMask);
    // Playing and recording rise and fall together here; a result of 0 also undoes whatever
    // SetTimerData set up, through StopRecord and OnStopped.
    m_playing = m_recording = result != 0;
    if (result == 0) {
        StopRecord();
        OnStopped();
    }
    return m_recording;
}

// Covers playback and recording alike. The transport is told last, when m_playing is already
// false, so a Stop called from its handler returns at once.
void CMidiPlayback::Stop() {
    if (!m_playing)
        return;
    StopRecord();
    m_recording = false;
    OnStopped();
    if (m_transport)
        m_transport->OnStopped();
}

void CMidiPlayback::OnStopped() {
    // The timer stops before the notes are switched off, so that it cannot start new ones after
    // the silence. This method leaves m_recording and the transport to its callers.
    StopTimer();
    AllNotesOff();
    m_playing = false;
    PostToListeners(WM_USER + 1, 0);
    // A recording of what the sampled-sound player played ends with the playback: detaching tells the writer
    // to finish, and deleting it waits until its worker has written the rest and closed the file.
    if (CNativeSoundsPlayer* player = GetNativeSoundsPlayer()) {
        CVstOutWaveDevice& device = player->GetEngine().GetWaveDevice();
        if (CWaveFileWriter* writer = device.GetFileWriter()) {
            // The device lets go of the writer before it is deleted, so it never holds a dangling
            // pointer.
            device.SetFileWriter(nullptr);
            delete writer;
        }
    }
}

void CMidiPlayback::GoToTime(int32_t time) {
    // An armed shuttle passes this check too, because Arm sets m_playing.
    if (!m_playing)
        return;
    CMidiEventFeeder* feeder = m_transport ? m_transport->GetFeeder() : nullptr;
    ::GoToTime(time, m_window.get(), feeder ? feeder->GetBuffer() : 0, 0);
}

// ---- Listeners

void CMidiPlayback::AddListener(CMessageTarget* window) {
    // Only the pointer is kept, so a window has to be removed before it is destroyed; otherwise
    // the next post would reach a dead object.
    m_listeners.push_back(window);
}

void CMidiPlayback::RemoveListener(CMessageTarget* window) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), window), m_listeners.end());
}

void CMidiPlayback::PostToListeners(uint32_t message, uintptr_t wParam) {
    for (CMessageTarget* listener : m_listeners)
        if (listener)
            listener->PostMessage(message, wParam, 0);
}

// ---- Sending

uint32_t CMidiPlayback::GetActiveOutputMask() {
    return PlaybackDevices::GetActiveOutputMask();
}

// The raw selection, with bit 0 still in it; StartRecording shifts it into an input mask itself.
uint32_t CMidiPlayback::GetInputSelection() {
    return PlaybackDevices::GetInputSelection();
}

void CMidiPlayback::SendToActiveDevices(uint32_t word) {
    MidiMessage(word, GetActiveOutputMask());
}

void CMidiPlayback::SendEventMessages(const CMidiTrackEvent* event, int step, int first, int last) {
    if (!event)
        return;
    // Messages are numbered from 1, and negative numbers ask for the undoing ones. With three
    // messages, (1, 1, 0) sends 1, 2, 3 and (-1, -1, 3) sends -1, -2, -3. An event without
    // messages gives a count of 0, so nothing is sent.
    if (last < 1)
        last = event->GetMessageCount();
    if (first == 0)
        first = step;
    const int count = last - std::abs(first) + 1;
    const uint32_t mask = GetActiveOutputMask();
    for (int n = 0, index = first; n < count; ++n, index += step)
        MidiMessage(event->GetMessage(index), mask);
}

// ---- Previews

void CMidiPlayback::PlayEvent(CMidiTrackEvent* event, bool hold) {
    // Only one preview is tracked, so the previous one must end before m_preview is overwritten,
    // or its notes would keep sounding.
    EndPreview();
    if (!event)
        return;
    m_preview = event;
    if (!hold) {
        int32_t duration = 0;
        if (const auto* timed = dynamic_cast<const CMidiDurationEvent*>(event))
            duration = timed->GetDuration();
        const CMidi* midi = GetCurrentMidi();
        // At least 1 ms, so an event without a duration still gets its end messages from the
        // timer. The tempo comes from the current transport's sequence, not from the event. With
        // hold no timer is set and the caller has to end the preview.
        m_window->SetTimer(kPreviewTimerId, uint32_t(std::max(PreviewDurationMs(midi, duration), 1)));
    }
    SendEventMessages(event, 1, 1, 0);
}

void CMidiPlayback::EndEvent(CMidiTrackEvent* event) {
    // Killed first, so that a timer left from this preview cannot cut off a later one.
    m_window->KillTimer(kPreviewTimerId);
    if (event == m_preview)
        m_preview = nullptr;
    if (!event)
        return;
    const auto* timed = dynamic_cast<const CMidiDurationEvent*>(event);
    // An event with a separate end event is finished by that event's messages; any other is undone
    // by its own messages with negative numbers.
    if (timed && timed->GetEndEvent())
        SendEventMessages(timed->GetEndEvent(), 1, 1, 0);
    else
        SendEventMessages(event, -1, -1, event->GetMessageCount());
    // Only the shared note has channels to give back, and they go after the end messages are sent.
    // The two branches mirror PlayNotePreview: a sequence's instruments are removed together, a
    // free instrument on its own. Clearing the instrument keeps the static note from pointing to
    // one that is deleted later.
    CMidiNote& note = GetPreviewNote();
    if (event == &note) {
        if (CMidiInstrument* instrument = note.GetInstrument()) {
            if (CMidi* midi = instrument->GetMidi())
                PlaybackDevices::RemoveAllInstruments(midi);
            else
                PlaybackDevices::RemoveInstrument(instrument);
            note.SetInstrument(nullptr);
        }
    }
}

void CMidiPlayback::EndPreview() {
    // EndEvent clears m_preview, so a second call does nothing.
    if (m_preview)
        EndEvent(m_preview);
}

void CMidiPlayback::EndPreviewFor(const CMidi* midi) {
    const CMidiInstrument* instrument = GetPreviewNote().GetInstrument();
    // Previews of other events are not matched, even if they belong to this sequence.
    if (m_preview == &GetPreviewNote() && instrument && instrument->GetMidi() == midi)
        EndPreview();
}

void CMidiPlayback::PlayNotePreview(int32_t key, int32_t duration, CMidiInstrument* instrument, bool hold) {
    EndPreview();
    // A zero or negative duration without hold is silent, yet the previous preview has already
    // been ended.
    if (duration <= 0 && !hold)
        return;
    CMidiNote& note = GetPreviewNote();
    note.SetInstrument(nullptr);
    note.SetKey(key);
    note.SetVelocity(kPreviewVelocity, kPreviewVelocity, false);
    note.SetTimeAndDuration(0, std::max(duration, 0));
    // Channels must be open before PlayEvent sends the note. Whichever branch runs here, EndEvent
    // picks the matching release by the same test on the instrument's sequence.
    if (instrument) {
        note.SetInstrument(instrument);
        if (CMidi* midi = instrument->GetMidi())
            PlaybackDevices::OpenAllChannels(midi);
        else
            PlaybackDevices::AddInstrument(instrument);
    }
    PlayEvent(&note, hold);
}

void CMidiPlayback::PlayNotePreview(int32_t key, int32_t duration, CMidiTrack* track) {
    CMidiInstrument* instrument = nullptr;
    if (track)
        instrument = track->GetDefaultInstrument();
    PlayNotePreview(key, duration, instrument, false);
}

// ---- Window messages

void CMidiPlayback::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kDroppedMessage)
        return;
    // Handled before the transport check, because a playback without a transport must still be
    // stopped; the controller then does it by itself.
    if (message == WM_PLAYEND) {
        if (m_transport) {
            m_transport->OnEnd();
        } else if (m_playing) {
            StopRecord();
            m_recording = false;
            OnStopped();
        }
        return;
    }
    // The remaining messages concern the transport alone and are dropped when it has been detached
    // in the meantime.
    if (!m_transport)
        return;
    switch (message) {
    case WM_PERIOD:
        m_transport->OnPeriod(int32_t(lParam));
        break;
    case WM_TAKENEVENT:
        m_transport->OnEventTaken(int32_t(wParam), uint32_t(lParam));
        break;
    case WM_INPUTEVENT:
        m_transport->OnInputEvent();
        break;
    default:
        break;
    }
}

void CMidiPlayback::OnTimer(uint32_t timerId) {
    if (timerId == kPreviewTimerId)
        EndPreview();
}

// ---- Settings

bool CMidiPlayback::GetBool(int32_t id, bool fallback) const {
    // The fallback counts only without a settings owner; with one, the owner's answer is returned
    // as it is.
    return m_settings ? m_settings->GetSettingBool(id) : fallback;
}

int32_t CMidiPlayback::GetInt(int32_t id, int32_t fallback) const {
    return m_settings ? m_settings->GetSettingInt(id) : fallback;
}

void CMidiPlayback::SetBool(int32_t id, bool value) {
    // Without an owner the value is dropped, and the matching getter goes on returning its
    // default.
    if (m_settings)
        m_settings->SetSettingBool(id, value);
}

void CMidiPlayback::SetInt(int32_t id, int32_t value) {
    if (m_settings)
        m_settings->SetSettingInt(id, value);
}

bool CMidiPlayback::IsEchoOn() const {
    return GetBool(kSettingEcho, true);
}
void CMidiPlayback::SetEchoOn(bool on) {
    SetBool(kSettingEcho, on);
}
bool CMidiPlayback::IsExternalTimer() const {
    return GetBool(kSettingExternalTimer, false);
}
void CMidiPlayback::SetExternalTimer(bool on) {
    SetBool(kSettingExternalTimer, on);
}
bool CMidiPlayback::IsMetronomeOn() const {
    return GetBool(kSettingMetronome, true);
}
void CMidiPlayback::SetMetronomeOn(bool on) {
    SetBool(kSettingMetronome, on);
}
bool CMidiPlayback::IsClick1On() const {
    return GetBool(kSettingClick1On, true);
}
void CMidiPlayback::SetClick1On(bool on) {
    SetBool(kSettingClick1On, on);
}
bool CMidiPlayback::IsClick2On() const {
    return GetBool(kSettingClick2On, true);
}
void CMidiPlayback::SetClick2On(bool on) {
    SetBool(kSettingClick2On, on);
}
int32_t CMidiPlayback::GetClick1Key() const {
    return GetInt(kSettingClick1Key, 42);
}
void CMidiPlayback::SetClick1Key(int32_t key) {
    SetInt(kSettingClick1Key, key);
}
int32_t CMidiPlayback::GetClick2Key() const {
    return GetInt(kSettingClick2Key, 42);
}
void CMidiPlayback::SetClick2Key(int32_t key) {
    SetInt(kSettingClick2Key, key);
}
int32_t CMidiPlayback::GetClick1Velocity() const {
    return GetInt(kSettingClick1Velocity, 120);
}
void CMidiPlayback::SetClick1Velocity(int32_t velocity) {
    SetInt(kSettingClick1Velocity, velocity);
}
int32_t CMidiPlayback::GetClick2Velocity() const {
    return GetInt(kSettingClick2Velocity, 90);
}
void CMidiPlayback::SetClick2Velocity(int32_t velocity) {
    SetInt(kSettingClick2Velocity, velocity);
}
int32_t CMidiPlayback::GetMetronomeDevice() const {
    return GetInt(kSettingMetronomeDevice, 0);
}
void CMidiPlayback::SetMetronomeDevice(int32_t device) {
    SetInt(kSettingMetronomeDevice, device);
}
int32_t CMidiPlayback::GetMetronomeChannel() const {
    return GetInt(kSettingMetronomeChannel, 9);
}
void CMidiPlayback::SetMetronomeChannel(int32_t channel) {
    SetInt(kSettingMetronomeChannel, channel);
}
bool CMidiPlayback::IsSynchroStart() const {
    return GetBool(kSettingSynchroStart, false);
}
void CMidiPlayback::SetSynchroStart(bool on) {
    SetBool(kSettingSynchroStart, on);
}

int32_t CMidiPlayback::GetCountIn(int32_t type) const {
    if (type == 2 || IsSynchroStart())
        return 0;
    return GetInt(kSettingCountIn, 2);
}

void CMidiPlayback::SetCountIn(int32_t measures) {
    SetInt(kSettingCountIn, measures);
}

uint32_t CMidiPlayback::GetRecordFlags() const {
    uint32_t flags = IsExternalTimer() ? 1u : 0u;
    // The metronome switch overrides both clicks: with it off, their own settings are ignored.
    // External timer, metronome and both clicks on give 1 + 2 + 4 = 7.
    if (IsMetronomeOn()) {
        flags |= IsClick1On() ? 2u : 0u;
        flags |= IsClick2On() ? 4u : 0u;
    }
    return flags;
}

void CMidiPlayback::SendMetronomeSettings(int32_t type) {
    SetLibraryParameter(kParameterMetronome, GetRecordFlags());
    // Every word goes out with output mask 0, so no output device is selected for it.
    const auto send = [](uint32_t code, int32_t value) {
        MidiMessage(MakeWordShift8(code, uint32_t(value)), 0);
    };
    send(kWordMetronomeDevice, GetMetronomeDevice());
    send(kWordMetronomeChannel, GetMetronomeChannel());
    send(kWordClick1Key, GetClick1Key());
    send(kWordClick1Velocity, GetClick1Velocity());
    send(kWordClick2Key, GetClick2Key());
    send(kWordClick2Velocity, GetClick2Velocity());
    // Only type 0 gets a count-in; types 1 and 2 send 0, which replaces a value sent for an
    // earlier recording.
    send(kWordCountIn, type == 0 ? GetCountIn(0) : 0);
}

bool CMidiPlayback::StartEcho() {
    if (!IsEchoOn())
        return true;
    return ::StartEcho(GetInputSelection(), GetActiveOutputMask());
}

bool CMidiPlayback::StopEcho() {
    // Does not look at the echo setting, so an echo begun before the setting was switched off can
    // still be ended.
    return ::StopEcho();
}
