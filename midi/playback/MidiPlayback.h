#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/NotePreview.h"

class CMessageTarget;
class CMidi;
class CMidiInstrument;
class CMidiNote;
class CMidiTrack;
class CMidiTrackEvent;
class CMidiTransport;
class IPropertiesOwner;

// Program settings of recording and the metronome that the controller reads and writes.
enum PlaybackSetting : int32_t {
    kSettingEcho = 1429,
    kSettingExternalTimer = 1430,
    kSettingMetronome = 1431,
    kSettingClick1On = 1432,
    kSettingClick2On = 1433,
    kSettingClick1Key = 1434,
    kSettingClick2Key = 1435,
    kSettingClick1Velocity = 1436,
    kSettingClick2Velocity = 1437,
    kSettingMetronomeDevice = 1438,
    kSettingMetronomeChannel = 1439,
    kSettingSynchroStart = 1440,
    kSettingCountIn = 1441
};

// The preview timer of the controller's window.
constexpr uint32_t kPreviewTimerId = 22;

// The one process-wide playback controller. It holds the transport of the sequence that plays or is about to
// play, starts and stops the event engine, sends the set-up words, receives the engine's messages in its
// hidden window (a CMessageTarget) and hands them to the transport, tells listener windows when playing
// starts (WM_USER, wParam 1 on success, 0 on failure) and stops (WM_USER + 1), and sounds single events and
// notes on demand (previews), outside any transport. User-interface thread only: the engine reaches it by
// posted messages.
//
// It is also the program's note preview: installed with SetNotePreview, the note heads sound through
// PlayNotePreview and EndPreview here.
class CMidiPlayback : public INotePreview {
public:
    CMidiPlayback();
    // Stops, ends the preview, detaches the transport (deleted when its sequence is gone).
    ~CMidiPlayback() override;
    CMidiPlayback(const CMidiPlayback&) = delete;
    CMidiPlayback& operator=(const CMidiPlayback&) = delete;

    // The hidden window the engine posts to.
    CMessageTarget* GetWindow() const { return m_window.get(); }
    // Binds the engine with the hidden window (once, at start-up).
    bool LoadTimerLibrary();
    static bool IsTimerLibraryLoaded();

    // The program settings store the recording settings live in; null uses the defaults and keeps nothing.
    void SetSettings(IPropertiesOwner* settings) { m_settings = settings; }

    bool IsPlaying() const { return m_playing; }
    bool IsRecording() const { return m_recording; }
    CMidiTransport* GetTransport() const { return m_transport; }
    // The current transport's sequence, or null.
    CMidi* GetCurrentMidi() const;

    // Makes a transport current: a running playback stops first; an old transport whose sequence is gone
    // deletes itself; a new one sends its set-up.
    void SetTransport(CMidiTransport* transport);
    // Plays the current transport from its position.
    void Start();
    // The two ways of starting the engine at a library time: playing, or armed for the shuttle.
    bool Play(int32_t start);
    bool Arm(int32_t start);
    // Records on the current transport: 0 MIDI input in real time, 1 a drum kit from the computer keyboard,
    // 2 step time.
    void Record(int32_t type);
    // Stops a running playback or recording and lets the transport handle its stop.
    void Stop();
    // The engine stops timing: all notes off, listeners told (WM_USER + 1).
    void OnStopped();
    // While playing, moves the engine to a library time.
    void GoToTime(int32_t time);

    // Listener windows, told about start and stop in the order added (duplicates allowed).
    void AddListener(CMessageTarget* window);
    // Removes every equal entry.
    void RemoveListener(CMessageTarget* window);

    // Sends a command word to the active output devices.
    void SendToActiveDevices(uint32_t word);
    // Sends the event's messages first, first + step, ... (last < 1: the event's message count; first 0:
    // step), last - |first| + 1 of them, to the active outputs.
    void SendEventMessages(const CMidiTrackEvent* event, int step, int first, int last);

    // Previews. PlayEvent sounds the event's messages (for its duration unless hold); EndEvent sends its end
    // (or undoing) messages and releases the preview note's channels.
    void PlayEvent(CMidiTrackEvent* event, bool hold);
    void EndEvent(CMidiTrackEvent* event);
    void EndPreview() override;
    // Ends the preview when the preview note's instrument belongs to the sequence (a sequence goes away).
    void EndPreviewFor(const CMidi* midi);
    void PlayNotePreview(int32_t key, int32_t duration, CMidiInstrument* instrument, bool hold) override;
    // The note-head preview with the track's instrument, without hold.
    void PlayNotePreview(int32_t key, int32_t duration, CMidiTrack* track) override;
    // The event sounding as a preview, or null.
    CMidiTrackEvent* GetPreview() const { return m_preview; }
    // The shared note of every note preview.
    static CMidiNote& GetPreviewNote();

    // Recording settings (program settings 1429-1441).
    bool IsEchoOn() const;
    void SetEchoOn(bool on);
    bool IsExternalTimer() const;
    void SetExternalTimer(bool on);
    bool IsMetronomeOn() const;
    void SetMetronomeOn(bool on);
    bool IsClick1On() const;
    void SetClick1On(bool on);
    bool IsClick2On() const;
    void SetClick2On(bool on);
    int32_t GetClick1Key() const;
    void SetClick1Key(int32_t key);
    int32_t GetClick2Key() const;
    void SetClick2Key(int32_t key);
    int32_t GetClick1Velocity() const;
    void SetClick1Velocity(int32_t velocity);
    int32_t GetClick2Velocity() const;
    void SetClick2Velocity(int32_t velocity);
    int32_t GetMetronomeDevice() const;
    void SetMetronomeDevice(int32_t device);
    int32_t GetMetronomeChannel() const;
    void SetMetronomeChannel(int32_t channel);
    bool IsSynchroStart() const;
    void SetSynchroStart(bool on);
    // The count-in in measures for the record type: 0 for step time (2) and with synchro start.
    int32_t GetCountIn(int32_t type) const;
    void SetCountIn(int32_t measures);
    // Bit 0 external timer; with the metronome on, bit 1 click 1 and bit 2 click 2.
    uint32_t GetRecordFlags() const;
    void SendMetronomeSettings(int32_t type);
    // With echo on, the engine echoes the selected inputs to the active outputs; true when off.
    bool StartEcho();
    bool StopEcho();
    // The device manager's input selection and active output mask.
    static uint32_t GetInputSelection();
    static uint32_t GetActiveOutputMask();

    // The hidden window's message and timer handling.
    void OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnTimer(uint32_t timerId);

private:
    bool StartRecording(int32_t start, int32_t end, bool synchro, int32_t type);
    // EnableSound and every output device's volume words.
    void EnableOutputs();
    // The system and beat lengths of the transport's current system, in milliseconds.
    void GetTimerLengths(uint32_t& systemMs, uint32_t& beatMs) const;
    void PostToListeners(uint32_t message, uintptr_t wParam);
    bool GetBool(int32_t id, bool fallback) const;
    int32_t GetInt(int32_t id, int32_t fallback) const;
    void SetBool(int32_t id, bool value);
    void SetInt(int32_t id, int32_t value);

    std::unique_ptr<CMessageTarget> m_window;
    IPropertiesOwner* m_settings = nullptr;
    bool m_playing = false;
    bool m_recording = false;
    CMidiTransport* m_transport = nullptr;
    std::vector<CMessageTarget*> m_listeners;
    CMidiTrackEvent* m_preview = nullptr;
};

// The controller, created on first use; DeleteMidiPlayback ends it (program exit, tests).
CMidiPlayback* GetMidiPlayback();
// The controller when one exists, without creating it.
CMidiPlayback* FindMidiPlayback();
void DeleteMidiPlayback();

// The preview length in milliseconds of a duration in ticks: with a sequence at its default tempo, else at
// 120 ticks per quarter and 120 quarters per minute. 64-bit arithmetic, clamped.
int32_t PreviewDurationMs(const CMidi* midi, int32_t duration);
