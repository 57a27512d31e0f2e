#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "midi/playback/sampler/PluginInterface.h"
#include "midi/playback/sampler/WaveDevice.h"

class CVstHost;
class CVstEffect;
class CPlayerEngine;
class IEngineClock;

// The clock the render engine's timer ticks on and takes its millisecond time from. Set before a player
// starts (tests set a virtual clock); the default is the steady clock.
void SetPlayerEngineClock(std::shared_ptr<IEngineClock> clock);
std::shared_ptr<IEngineClock> GetPlayerEngineClock();

// The engine's periodic timer: ticks every `delay` milliseconds on its clock and, each time a full period
// has passed (the remainder carried to the next), asks the engine for one period of audio.
class CPlayerEngineTimer {
public:
    static constexpr uint32_t kMinimumPeriodMs = 1;

    CPlayerEngineTimer() = default;
    virtual ~CPlayerEngineTimer();
    CPlayerEngineTimer(const CPlayerEngineTimer&) = delete;
    CPlayerEngineTimer& operator=(const CPlayerEngineTimer&) = delete;

    bool Init(CPlayerEngine* engine);
    // Fails below the minimum period. The tick delay is period / 10, raised to the minimum period.
    bool Start(uint32_t periodMs);
    bool Stop();
    // Engine time in milliseconds (the clock's milliseconds minus the start time, which stays 0).
    uint32_t Now() const;
    virtual void OnTick();

    uint32_t GetPeriod() const { return m_period; }
    uint32_t GetDelay() const { return m_delay; }
    uint32_t GetResolution() const { return m_resolution; }
    bool IsRunning() const { return m_running; }

private:
    CPlayerEngine* m_engine = nullptr;
    std::shared_ptr<IEngineClock> m_clock;
    uint32_t m_minPeriod = kMinimumPeriodMs;
    uint32_t m_period = 0;
    uint32_t m_carry = 0;
    uint32_t m_start = 0;
    uint32_t m_last = 0;
    uint32_t m_delay = 0;
    uint32_t m_resolution = 0;
    bool m_running = false;
};

// The render thread: woken by an auto-reset event with one request at a time; a request that arrives while
// the previous one renders is dropped (and counted). Every wait on its mutex is limited to 1000 ms.
class CPlayerEngineThread {
public:
    struct SRequest {
        float** inputs = nullptr;
        uint32_t frames = 0;
        uint32_t time = 0;
        uint32_t channels = 0;
    };

    CPlayerEngineThread() = default;
    ~CPlayerEngineThread();
    CPlayerEngineThread(const CPlayerEngineThread&) = delete;
    CPlayerEngineThread& operator=(const CPlayerEngineThread&) = delete;

    bool Start(CPlayerEngine* engine);
    bool Wake(float** inputs, uint32_t frames, uint32_t channels, uint32_t time);
    bool Stop();

    bool IsBusy() const;
    uint64_t GetDroppedCount() const { return m_dropped.load(); }
    // Waits (without a time limit of its own beyond the milliseconds) until no request is rendering; tests
    // and the offline paths synchronise on it instead of sleeping.
    bool WaitUntilIdle(uint32_t milliseconds) const;

private:
    void ThreadMain();

    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    CPlayerEngine* m_engine = nullptr;
    SRequest m_request;
    mutable std::timed_mutex m_busyMutex;
    mutable std::mutex m_eventMutex;
    mutable std::condition_variable m_eventSignal;
    mutable std::condition_variable m_idleSignal;
    bool m_signalled = false;
    bool m_busy = false;
    std::atomic<uint64_t> m_dropped{0};
};

// Turns the MIDI messages that reach the sampled-sound player into audio: each block hands the queued
// messages to the plug-in chain as events, runs the chain over silence and writes the mixed result to the
// wave-out device.
class CPlayerEngine {
public:
    static constexpr double kSampleRate = 44100.0;
    static constexpr uint32_t kQueueValues = 4000;
    // Pairs (message, engine time) use at most this many values.
    static constexpr uint32_t kQueueLimit = 2000;
    static constexpr uint32_t kInputSamples = 44100;
    static constexpr uint32_t kOutputSamples = 32000;

    explicit CPlayerEngine(CVstHost* host);
    ~CPlayerEngine();
    CPlayerEngine(const CPlayerEngine&) = delete;
    CPlayerEngine& operator=(const CPlayerEngine&) = delete;

    // Collects the chain's effects, sets the time information, opens the wave device and starts the render
    // thread; on failure releases and answers false.
    bool Start(CVstHost* host);
    bool Release();
    bool StartTimer();
    bool StopTimer();
    bool IsRunning() const { return m_running.load(); }

    // Any thread: appends (message, engine time); refused when the queue is full.
    bool QueueMessage(uint32_t message);
    // The delayed-message list (no producer in the program yet): the message is queued once the delay has
    // passed, at the next block.
    void QueueDelayedMessage(uint32_t message, uint32_t delayMs);
    // frames = periodMs / 1000 × 44100, truncated; wakes the render thread.
    bool RenderRequest(uint32_t periodMs, uint32_t time);
    // One block on the render thread.
    void Render(float** inputs, uint32_t frames, uint32_t channels, uint32_t time);
    void ProcessEffect(CVstEffect& effect, float** inputs, uint32_t frames, uint32_t channels,
                       const vst::VstEvents* events);

    CVstOutWaveDevice& GetWaveDevice() { return m_device; }
    CPlayerEngineTimer& GetTimer() { return m_timer; }
    CPlayerEngineThread& GetThread() { return m_thread; }
    vst::VstTimeInfo* GetTimeInfo() { return &m_timeInfo; }
    size_t GetQueuedValueCount() const;
    const std::vector<CVstEffect*>& GetRenderList() const { return m_renderList; }
    // The stereo block last written to the device (tests).
    float* GetOutput(int channel) { return m_outputs[channel].data(); }

private:
    CVstHost* m_host = nullptr;
    std::vector<CVstEffect*> m_renderList;
    std::atomic<bool> m_running{false};
    CPlayerEngineThread m_thread;
    mutable std::mutex m_queueLock;
    CPlayerEngineTimer m_timer;
    vst::VstTimeInfo m_timeInfo;
    std::vector<uint32_t> m_queue;
    uint32_t m_queueCount = 0;
    std::vector<float> m_inputs[2];
    // The input buffers as the table a render request hands to the render thread.
    float* m_inputTable[2] = {};
    std::vector<float> m_outputs[2];
    std::deque<std::pair<uint32_t, uint32_t>> m_delayed;
    uint32_t m_delayReference = 0;
    CVstOutWaveDevice m_device;
};
