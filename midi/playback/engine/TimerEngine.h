#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "midi/playback/TimerLibrary.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/engine/EngineDevices.h"

class CCircularBuffer;

// How the engine is built by InitializeDll: its device provider and its clock. Set before the engine is
// loaded; the defaults are the machine's devices and the steady clock.
using EngineDeviceProviderFactory = std::function<std::unique_ptr<IEngineDeviceProvider>()>;
void SetTimerEngineDeviceProvider(EngineDeviceProviderFactory factory);
void SetTimerEngineClock(std::shared_ptr<IEngineClock> clock);
// Sees every word sent with MidiMessage (tests); called on the caller's thread.
using EngineWordObserver = std::function<void(uint32_t word, uint32_t second)>;
void SetTimerEngineWordObserver(EngineWordObserver observer);

// The engine behind the export table (README.md in this folder describes it). One instance lives while the
// engine is loaded; every entry point locks its mutex.
class CTimerEngine {
public:
    CTimerEngine(CMessageTarget* window, std::unique_ptr<IEngineDeviceProvider> provider,
                 std::shared_ptr<IEngineClock> clock, EngineWordObserver observer,
                 const SCustomMidiOutHooks& customHooks);
    ~CTimerEngine();
    CTimerEngine(const CTimerEngine&) = delete;
    CTimerEngine& operator=(const CTimerEngine&) = delete;

    uint32_t SetTimerData(bool start, uint32_t systemLengthMs, uint32_t beatLengthMs, int32_t startTime,
                          CMessageTarget* window, TimerBuffer playBuffer, uint32_t flags,
                          uint32_t outputMask);
    uint32_t StopTimer();
    uint32_t AllNotesOff();
    uint32_t EnableSound(uint32_t outputMask);
    uint32_t MidiMessage(uint32_t word, uint32_t second);
    uint32_t GoToTime(int32_t time, CMessageTarget* window, TimerBuffer playBuffer);
    uint32_t StartRecord(uint32_t run, CMessageTarget* window, TimerBuffer playBuffer,
                         TimerBuffer recordBuffer, int32_t start, int32_t end, uint32_t synchroStart,
                         uint32_t inputMask);
    uint32_t StopRecord();
    uint32_t StartEcho(uint32_t inputSelection, uint32_t outputMask);
    uint32_t StopEcho();

    TimerBuffer AllocCircularBuffer(uint32_t records);
    uint32_t ClearCircularBuffer(TimerBuffer buffer);
    uint32_t FreeCircularBuffer(TimerBuffer buffer);
    int32_t GetLastPutTime(TimerBuffer buffer);
    uint32_t IsBufFull(TimerBuffer buffer);
    uint32_t IsBufEmpty(TimerBuffer buffer);
    uint32_t PutEvent(TimerBuffer buffer, const STimerRecord* record);
    uint32_t GetEvent(TimerBuffer buffer, STimerRecord* record);
    uint32_t SetDirection(TimerBuffer buffer, int32_t direction);
    int32_t GetDirection(TimerBuffer buffer);
    enum class EPending { Period, TakenEvent, InputEvent };
    uint32_t SetPending(TimerBuffer buffer, EPending which, bool pending);
    uint32_t IsPending(TimerBuffer buffer, EPending which);

    uint32_t GetNumDevs();
    uint32_t GetDevCaps(uint32_t deviceId, SMidiOutCaps* caps, uint32_t size);

private:
    // Lists the custom outputs up to the count the hooks now give; called with the mutex held (or before the
    // clock starts).
    void AddCustomOutputs(uint32_t count);

    struct SOutput {
        std::unique_ptr<IEngineOutput> device;
        bool custom = false;
    };
    struct SInput {
        std::unique_ptr<IEngineInput> device;
        bool open = false;
    };
    struct SQueuedInput {
        uint32_t input = 0;
        uint32_t message = 0;
        int64_t timeUs = 0;
        uint32_t echoMask = 0; // 0x9E notes: the outputs they sound on without an echo target
        bool keyboard = false;
    };
    struct SChannelState {
        uint32_t flags = 0;
        int32_t transposition = 0;
        uint8_t percent = 100;
    };

    // The timed work (on the clock's context).
    int64_t Run(int64_t nowUs);
    void PlayDueRecords(int64_t nowUs);
    void SoundClicks(int64_t nowUs);
    void DrainInput();
    void PostMessages(int64_t nowUs);
    int64_t NextDue(int64_t nowUs) const;

    // Time.
    int64_t TickDueUs(int64_t tick) const;
    int64_t PositionAt(int64_t nowUs) const;
    void Reanchor(int64_t tick, int64_t atUs);
    // Recording timed by the MIDI clocks of the input (recording flag bit 0).
    bool IsExternallyTimed() const { return m_recording && (m_recordFlags & 1) != 0; }
    int64_t TicksPerMeasure() const;
    int64_t TicksPerBeat() const;

    // Words.
    void ApplyWord(uint32_t word, uint32_t second, bool fromBuffer, int64_t atUs, int64_t atTick);
    void ApplyCommand(uint32_t word, uint32_t second, bool fromBuffer, int64_t atUs, int64_t atTick);
    void SendShortMessage(uint32_t deviceIndex, uint32_t message, bool fromBuffer);
    IEngineOutput* OutputForDevice(uint32_t deviceIndex, bool openIfClosed);
    int32_t MapperTarget() const;
    void TakeInput(const SQueuedInput& input);
    void Echo(uint32_t message, uint32_t fallbackMask);
    void SendToMask(uint32_t message, uint32_t mask);
    void SilenceClick();
    void UpdateInputs();
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void QueueInput(const SQueuedInput& input);
    void Rebase(int64_t nowUs);

    CCircularBuffer* Find(TimerBuffer buffer) const;

    mutable std::mutex m_mutex;
    CMessageTarget* m_window = nullptr;
    std::shared_ptr<IEngineClock> m_clock;
    EngineWordObserver m_observer;
    std::unique_ptr<IEngineDeviceProvider> m_provider;
    std::vector<SOutput> m_outputs;
    // The custom outputs' hooks and how many of them are listed at the end of the outputs.
    SCustomMidiOutHooks m_customHooks;
    uint32_t m_customCount = 0;
    std::vector<SInput> m_inputs;
    std::map<TimerBuffer, std::unique_ptr<CCircularBuffer>> m_buffers;
    TimerBuffer m_nextBufferHandle = 1;

    // Timing.
    CCircularBuffer* m_playBuffer = nullptr;
    bool m_prepared = false; // SetTimerData or StartTimer took the buffer
    bool m_running = false;  // time moves
    int64_t m_anchorTick = 0;
    int64_t m_anchorUs = 0;
    int64_t m_externalClocks = 0; // MIDI clocks (24 per quarter) since the anchor, when externally timed
    int64_t m_tempo = 500000;
    int64_t m_ticksPerQuarter = 120;
    int64_t m_ratePercent = 100;
    bool m_tempoByHand = false;
    int64_t m_nextPeriodUs = 0;
    bool m_takenWaiting = false;
    uint32_t m_lastTakenTime = 0;
    uint32_t m_lastCookie = 0;
    bool m_playEndPosted = false;

    // Devices and channels.
    uint32_t m_enabledMask = 0;
    int32_t m_globalTransposition = 0;
    std::unordered_map<uint32_t, SChannelState> m_channels; // by MakeDeviceChannel
    std::unordered_map<uint32_t, uint32_t> m_moves;         // old device-channel code to new
    std::unordered_map<uint32_t, uint8_t> m_devicePercent;  // by device index
    std::unordered_map<uint32_t, uint8_t> m_soundingKeys;   // (code << 7 | key) to the key sent

    // Metronome and recording.
    uint32_t m_parameterId = 0;
    uint32_t m_recordFlags = 0;
    uint32_t m_metronomeDevice = 0;
    uint32_t m_metronomeChannel = 9;
    uint32_t m_clickVelocity[2] = {120, 90};
    uint32_t m_clickKey[2] = {42, 42};
    uint32_t m_countIn = 0;
    int64_t m_metreNumerator = 4;
    int64_t m_metreDenominator = 4;
    int64_t m_metreTick = 0;
    bool m_clicking = false;
    int64_t m_nextClickTick = 0;
    uint32_t m_soundingClick = 0; // the note-on of the click sounding (0: none)
    bool m_recording = false;
    bool m_waitingForSynchro = false;
    int64_t m_recordStart = 0;
    CCircularBuffer* m_recordBuffer = nullptr;
    uint32_t m_recordInputMask = 0;
    bool m_echo = false;
    uint32_t m_echoInputMask = 0;
    uint32_t m_echoOutputMask = 0;
    uint32_t m_echoDevice = 0x7F;
    uint32_t m_echoChannel = 0xF;

    std::mutex m_inputMutex;
    std::deque<SQueuedInput> m_inputQueue;
};
