/*
 * Plays queued MIDI messages through a chain of plug-ins and sends the sound to a wave device. A
 * clock-driven timer asks the engine for one period of audio; the engine converts it to frames and
 * wakes a render thread, which turns the queue into events, runs the chain and writes the last
 * plug-in's output. Messages may arrive on other threads, so a lock guards the queue and its
 * count. Start must succeed before StartTimer, because blocks return at once until the engine is
 * marked running. Release stops the timer, then the render thread, and frees the buffers last.
 */
#include "midi/playback/sampler/PlayerEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/VstHost.h"
#include "platform/Log.h"

#include <pthread.h>
#include <sched.h>

namespace {

// Every wait on the render thread's mutex gives up after this long.
constexpr auto kMutexWait = std::chrono::milliseconds(1000);
// The render thread asks for a real-time priority just above the event engine's play thread: a late block is
// an audible gap, a late MIDI send is not.
constexpr int kRenderThreadPriority = 11;
// Release waits for the device to play out what it holds: this many checks, this far apart.
constexpr int kDrainChecks = 20;
constexpr auto kDrainInterval = std::chrono::milliseconds(50);
// The device id that lets the system choose the output.
constexpr uint32_t kWaveMapper = 0xFFFFFFFFu;
// Milliseconds to frames for the event offsets inside a block (44 frames a millisecond at 44.1 kHz).
constexpr uint32_t kFramesPerMs = 44;
constexpr int32_t kSysExType = 6;

// Guards the pointer below, not calls made on the clock it points to.
std::mutex g_clockMutex;
std::shared_ptr<IEngineClock> g_clock;

// An event list with room for `count` event pointers.
class CEventList {
public:
    // The struct already holds two pointers, so short lists need its full size and longer ones
    // grow from the array's offset. With 8-byte pointers, a count of 1 gives max(32, 24) = 32
    // bytes and a count of 3 gives max(32, 40) = 40.
    explicit CEventList(size_t count)
        : m_storage(std::make_unique<std::byte[]>(std::max(
              sizeof(vst::VstEvents), offsetof(vst::VstEvents, events) + count * sizeof(vst::VstEvent*)))) {
        // Constructed in place so that numEvents starts at 0, which Add relies on. The struct owns
        // nothing, so freeing the bytes is enough.
        new (m_storage.get()) vst::VstEvents();
    }

    vst::VstEvents* Get() { return reinterpret_cast<vst::VstEvents*>(m_storage.get()); }
    // Keeps the pointer only, so the event must outlive the list. There is no bounds check:
    // callers add at most the count given to the constructor.
    void Add(vst::VstEvent* event) {
        vst::VstEvents* list = Get();
        list->events[list->numEvents++] = event;
    }

private:
    std::unique_ptr<std::byte[]> m_storage;
};

} // namespace

// Affects later lookups only: a timer keeps the clock it took in Init. Passing null brings back
// the steady default.
void SetPlayerEngineClock(std::shared_ptr<IEngineClock> clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

std::shared_ptr<IEngineClock> GetPlayerEngineClock() {
    std::lock_guard lock(g_clockMutex);
    if (g_clock) {
        return g_clock;
    }
    // Without a clock set, every user gets a steady clock of its own: a clock runs one timed function, so the
    // engine's timer and a device keeping time must not share one.
    return std::make_shared<CSteadyEngineClock>();
}

// --- CPlayerEngineTimer ---

CPlayerEngineTimer::~CPlayerEngineTimer() {
    Stop();
}

// Stops first because the running callback belongs to the old clock, which is replaced here.
bool CPlayerEngineTimer::Init(CPlayerEngine* engine) {
    Stop();
    m_engine = engine;
    m_clock = GetPlayerEngineClock();
    m_period = 0;
    m_carry = 0;
    m_start = 0;
    m_last = 0;
    m_delay = 0;
    m_resolution = 0;
    return m_clock != nullptr;
}

// The checks come before Stop, so a refused period leaves a running timer as it was. A period of
// 50 gives a delay of 5 and a resolution of 2; a period of 5 gives a delay of 1 and a resolution
// of 1.
bool CPlayerEngineTimer::Start(uint32_t periodMs) {
    if (!m_clock || periodMs < m_minPeriod) {
        return false;
    }
    Stop();
    m_delay = std::max(periodMs / 10, m_minPeriod);
    m_resolution = m_delay <= 1 ? 1 : m_delay / 2;
    m_period = periodMs;
    m_last = Now();
    m_carry = 0;
    m_running = true;
    const int64_t delayUs = static_cast<int64_t>(m_delay) * 1000;
    // The callback captures this object, which is why the destructor calls Stop. It answers a time
    // one delay after nowUs, in microseconds.
    m_clock->Start([this, delayUs](int64_t nowUs) {
        try {
            OnTick();
        } catch (const std::exception& e) {
            // The tick never takes the clock's thread down; the next tick tries again.
            WriteLog(std::string("player engine timer: ") + e.what());
        } catch (...) {
        }
        return nowUs + delayUs;
    });
    m_clock->Wake();
    return true;
}

// Calls the clock only while running, so it can be repeated or come before Init. The delay and
// resolution keep their last values.
bool CPlayerEngineTimer::Stop() {
    if (m_running && m_clock) {
        m_clock->Stop();
    }
    m_running = false;
    m_period = 0;
    return true;
}

// Microseconds are cut to whole milliseconds and then to 32 bits, so the value wraps after about
// 49.7 days. Without a clock it is 0.
uint32_t CPlayerEngineTimer::Now() const {
    if (!m_clock) {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(m_clock->Now() / 1000)) - m_start;
}

// Makes at most one request per tick. With a period of 20 and a delay of 2, the tick at 20 is not
// yet past the period; the one at 22 requests and carries 2, and the next request falls at 42.
// After a long stall the carry exceeds a period, and the following ticks each make a request until
// it is used up.
void CPlayerEngineTimer::OnTick() {
    const uint32_t now = Now();
    uint32_t elapsed = now - m_last;
    if (elapsed > now) {
        // The millisecond clock wrapped since the last request.
        m_last = 0;
        elapsed = now;
    }
    // The milliseconds beyond a whole period carry into the next, so requests keep the period on average
    // although ticks come only every delay milliseconds.
    if (elapsed + m_carry > m_period) {
        m_last = now;
        m_carry = elapsed + m_carry - m_period;
        if (m_engine) {
            m_engine->RenderRequest(m_period, Now());
        }
    }
}

// --- CPlayerEngineThread ---

CPlayerEngineThread::~CPlayerEngineThread() {
    Stop();
}

// The engine pointer and flags are set before the thread exists, so it starts with settled state.
// The dropped count is not reset and runs on across restarts.
bool CPlayerEngineThread::Start(CPlayerEngine* engine) {
    Stop();
    m_engine = engine;
    m_quit = false;
    {
        std::lock_guard lock(m_eventMutex);
        m_request = SRequest{};
        m_signalled = false;
    }
    {
        std::lock_guard lock(m_busyMutex);
        m_busy = false;
    }
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error& e) {
        WriteLog(std::string("player engine: the render thread cannot start: ") + e.what());
        Stop();
        return false;
    }
    return true;
}

// Hands over one block without waiting for it to render. The input table is passed by pointer and
// must stay valid until the block ends. A false answer means no thread is running or the request
// was dropped; only the latter is counted.
bool CPlayerEngineThread::Wake(float** inputs, uint32_t frames, uint32_t channels, uint32_t time) {
    if (!m_thread.joinable()) {
        return false;
    }
    {
        std::unique_lock lock(m_busyMutex, kMutexWait);
        if (!lock.owns_lock() || m_busy) {
            // The previous block still renders (or its flag could not be read): this period is dropped.
            ++m_dropped;
            return false;
        }
        // Set before the request is published, so a second call is refused even if the render
        // thread has not woken yet and cannot overwrite m_request.
        m_busy = true;
    }
    {
        std::lock_guard lock(m_eventMutex);
        m_request.inputs = inputs;
        m_request.frames = frames;
        m_request.time = time;
        m_request.channels = channels;
        m_signalled = true;
    }
    m_eventSignal.notify_one();
    return true;
}

bool CPlayerEngineThread::Stop() {
    if (m_thread.joinable()) {
        {
            // Setting the flag under the event mutex keeps the render thread from testing it and
            // then missing the notify.
            std::lock_guard lock(m_eventMutex);
            m_quit = true;
        }
        m_eventSignal.notify_one();
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
    {
        std::lock_guard lock(m_eventMutex);
        m_signalled = false;
    }
    {
        std::lock_guard lock(m_busyMutex);
        m_busy = false;
    }
    m_idleSignal.notify_all();
    m_quit = false;
    m_engine = nullptr;
    return true;
}

// A lock that cannot be had in time counts as busy, so callers never take an unknown state for
// idle.
bool CPlayerEngineThread::IsBusy() const {
    std::unique_lock lock(m_busyMutex, kMutexWait);
    return !lock.owns_lock() || m_busy;
}

// The condition takes the busy mutex while holding the event mutex. Code holding the busy mutex
// must therefore not take the event mutex, or the two could deadlock; the other methods release
// one before locking the other. Answers false if work is still pending when the time runs out.
bool CPlayerEngineThread::WaitUntilIdle(uint32_t milliseconds) const {
    std::unique_lock lock(m_eventMutex);
    return m_idleSignal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [this] { return !m_signalled && !IsBusy(); });
}

void CPlayerEngineThread::ThreadMain() {
    // A late block is an audible gap: ask for a real-time priority and run at the normal one where the
    // system refuses.
    sched_param priority{};
    priority.sched_priority = std::min(kRenderThreadPriority, sched_get_priority_max(SCHED_FIFO));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) != 0) {
        priority.sched_priority = std::min(kRenderThreadPriority, sched_get_priority_max(SCHED_RR));
        pthread_setschedparam(pthread_self(), SCHED_RR, &priority);
    }

    for (;;) {
        SRequest request;
        {
            // The auto-reset event: a signal wakes one wait and is consumed by it.
            std::unique_lock lock(m_eventMutex);
            // The loop tests the flags again after each wake-up, since a wait can end by timeout
            // or without a signal.
            while (!m_signalled && !m_quit) {
                m_eventSignal.wait_for(lock, kMutexWait);
            }
            // Tested before the request is taken, so a request still pending at shutdown is
            // discarded.
            if (m_quit) {
                break;
            }
            m_signalled = false;
            // Copied so that the event mutex is free while the block renders.
            request = m_request;
        }
        if (m_engine) {
            try {
                m_engine->Render(request.inputs, request.frames, request.channels, request.time);
            } catch (const std::exception& e) {
                WriteLog(std::string("player engine: a block failed: ") + e.what());
            } catch (...) {
            }
        }
        {
            std::unique_lock lock(m_busyMutex, kMutexWait);
            if (lock.owns_lock()) {
                m_busy = false;
            }
        }
        { std::lock_guard lock(m_eventMutex); }
        // The empty lock just above makes this notify reliable: a waiter that saw the busy flag
        // still set has by then released the mutex by waiting. Without it, the notify could fall
        // between its test and its wait.
        m_idleSignal.notify_all();
    }
}

// --- CPlayerEngine ---

CPlayerEngine::CPlayerEngine(CVstHost* host) : m_host(host) {}

CPlayerEngine::~CPlayerEngine() {
    Release();
}

// A null host keeps the one already set. The render thread starts last, once the buffers, queue
// and device it uses are ready.
bool CPlayerEngine::Start(CVstHost* host) {
    if (host) {
        m_host = host;
    }
    if (!m_host) {
        return false;
    }
    m_renderList.clear();
    for (size_t position = 0; position < m_host->GetPluginCount(); ++position) {
        CVstPlugin* plugin = m_host->GetPlugin(position);
        // One missing plug-in or instance refuses the whole chain rather than playing without it.
        if (!plugin || !plugin->GetEffect().GetAEffect()) {
            Release();
            return false;
        }
        m_renderList.push_back(&plugin->GetEffect());
    }

    const double sampleRate = m_host->GetSampleRate() > 0.0 ? m_host->GetSampleRate() : kSampleRate;
    m_timeInfo = vst::VstTimeInfo{};
    m_timeInfo.samplePos = 0.0;
    m_timeInfo.sampleRate = sampleRate;
    m_timeInfo.tempo = 120.0;
    m_timeInfo.timeSigNumerator = 4;
    m_timeInfo.timeSigDenominator = 4;
    m_timeInfo.smpteFrameRate = 1;

    if (!m_timer.Init(this)) {
        Release();
        return false;
    }
    {
        std::lock_guard lock(m_queueLock);
        // Allocated at full size once. QueueMessage takes a smaller size as a sign that the engine
        // is not started.
        m_queue.assign(kQueueValues, 0);
        m_queueCount = 0;
    }
    for (int channel = 0; channel < 2; ++channel) {
        m_inputs[channel].assign(kInputSamples, 0.0f);
        m_outputs[channel].assign(kOutputSamples, 0.0f);
        // Points into the vectors, so they must not be resized while the render thread can run.
        m_inputTable[channel] = m_inputs[channel].data();
    }

    if (GetWaveOutDeviceCount() == 0) {
        Release();
        return false;
    }
    SWaveFormat format;
    format.formatTag = 1;
    format.channels = 2;
    format.samplesPerSec = static_cast<uint32_t>(sampleRate);
    // Two channels of 16 bits make 4 bytes a frame, so 44100 frames a second need 176400 bytes.
    format.avgBytesPerSec = format.samplesPerSec * 4;
    format.blockAlign = 4;
    format.bitsPerSample = 16;
    format.extraSize = 0;
    if (!m_device.Open(format, kWaveMapper, nullptr, 0, kWaveCallbackFunction)) {
        Release();
        return false;
    }
    if (!m_thread.Start(this)) {
        Release();
        return false;
    }
    return true;
}

// Also cleans up after a Start that failed part-way. Draining waits at most 20 × 50 ms, one
// second, before the device is closed. The host pointer stays, so a later Start may pass null.
bool CPlayerEngine::Release() {
    // The tick stops first so that no request reaches the render thread while it ends.
    m_running = false;
    const bool timerStopped = m_timer.Stop();
    const bool threadStopped = m_thread.Stop();
    for (int check = 0; check < kDrainChecks && m_device.BusyCount() > 0; ++check) {
        std::this_thread::sleep_for(kDrainInterval);
    }
    const bool deviceClosed = m_device.IsOpen() ? m_device.Close() : true;
    for (int channel = 0; channel < 2; ++channel) {
        m_inputs[channel] = {};
        m_outputs[channel] = {};
        m_inputTable[channel] = nullptr;
    }
    {
        std::lock_guard lock(m_queueLock);
        m_queue = {};
        m_queueCount = 0;
        m_delayed.clear();
        m_delayReference = 0;
    }
    m_renderList.clear();
    return threadStopped && deviceClosed && timerStopped;
}

bool CPlayerEngine::StartTimer() {
    if (m_running) {
        return true;
    }
    const size_t buffers = m_device.GetBufferCount();
    // Spreads 200 ms over the device's buffers: 8 buffers give a 25 ms period. More than 200 would
    // give 0, which the timer refuses.
    const uint32_t period = buffers > 0 ? static_cast<uint32_t>(200 / buffers) : 10;
    if (!m_timer.Start(period)) {
        return false;
    }
    m_running = true;
    return true;
}

// Leaves the render thread, device and queue in place, so StartTimer can resume. A block past its
// opening check still finishes.
bool CPlayerEngine::StopTimer() {
    m_running = false;
    return m_timer.Stop();
}

// Each message takes two values, so the limit of 2000 holds 1000 messages: at 1998 values one more
// fits, at 2000 it is refused. Also answers false before Start and after Release, when the queue
// has no storage.
bool CPlayerEngine::QueueMessage(uint32_t message) {
    const uint32_t now = m_timer.Now();
    std::lock_guard lock(m_queueLock);
    if (m_queue.size() < kQueueValues || m_queueCount + 1 >= kQueueLimit) {
        return false;
    }
    m_queue[m_queueCount] = message;
    m_queue[m_queueCount + 1] = now;
    m_queueCount += 2;
    return true;
}

void CPlayerEngine::QueueDelayedMessage(uint32_t message, uint32_t delayMs) {
    const uint32_t now = m_timer.Now();
    std::lock_guard lock(m_queueLock);
    if (m_delayed.empty()) {
        m_delayReference = now;
    }
    m_delayed.emplace_back(message, delayMs);
}

// A period of 25 ms is 1102.5 frames and becomes 1102. Answers false when the thread drops the
// request.
bool CPlayerEngine::RenderRequest(uint32_t periodMs, uint32_t time) {
    const auto frames = static_cast<uint32_t>(static_cast<double>(periodMs) / 1000.0 * kSampleRate);
    return m_thread.Wake(m_inputTable, frames, 2, time);
}

size_t CPlayerEngine::GetQueuedValueCount() const {
    std::lock_guard lock(m_queueLock);
    return m_queueCount;
}

// Here `time` is when the block was requested and places events inside it, while the time
// information uses the moment rendering begins. The early returns leave queued messages and the
// sample position untouched.
void CPlayerEngine::Render(float** inputs, uint32_t frames, uint32_t channels, uint32_t time) {
    if (!m_running || !m_host || !inputs) {
        return;
    }
    const int32_t blockSize = m_host->GetBlockSize();
    if (blockSize > 0) {
        frames = std::min(frames, static_cast<uint32_t>(blockSize));
    }
    // Whatever the host answers, a block never runs past the plug-ins' output buffers or the engine's own.
    frames = std::min<uint32_t>(frames, CVstBufferSet::kOutputSamples);
    if (frames == 0 || m_outputs[0].size() < frames || m_outputs[1].size() < frames) {
        return;
    }

    const uint32_t now = m_timer.Now();
    const double sampleRate = m_timeInfo.sampleRate > 0.0 ? m_timeInfo.sampleRate : kSampleRate;
    const double seconds = m_timeInfo.samplePos / sampleRate;
    m_timeInfo.nanoSeconds = static_cast<double>(now) * 1000000.0;
    // Position in quarter notes: 88200 samples at 44100 Hz are 2 seconds, which at tempo 120 is 4.
    m_timeInfo.ppqPos = seconds * m_timeInfo.tempo / 60.0;
    m_timeInfo.smpteOffset = static_cast<int32_t>((seconds - std::floor(seconds)) * 25.0 * 80.0);

    // Due delayed messages join the queue, stamped with the current engine time.
    std::vector<uint32_t> due;
    {
        std::lock_guard lock(m_queueLock);
        // Only the front is tested, so messages leave in list order and one behind a longer delay
        // waits for it. The unsigned difference also holds when the millisecond time wraps.
        while (!m_delayed.empty() && m_delayed.front().second <= now - m_delayReference) {
            due.push_back(m_delayed.front().first);
            m_delayed.pop_front();
        }
        if (m_delayed.empty()) {
            m_delayReference = 0;
        }
    }
    // Runs after the lock is released, because QueueMessage takes the same non-recursive mutex.
    for (uint32_t message : due) {
        QueueMessage(message);
    }

    // The block takes the pairs queued so far; later arrivals only append behind them.
    uint32_t values = 0;
    {
        std::lock_guard lock(m_queueLock);
        values = m_queueCount;
    }
    const uint32_t pairs = values / 2;
    // Sized up front because the event list points into it; growing it later would leave those
    // pointers dangling.
    std::vector<vst::VstMidiEvent> midiEvents(pairs);
    std::unique_ptr<CEventList> events;
    if (pairs > 0) {
        events = std::make_unique<CEventList>(pairs);
        for (uint32_t pair = 0; pair < pairs; ++pair) {
            // Read without the lock: producers write only at or beyond the count taken above, and
            // the storage is not resized while the render thread runs.
            const uint32_t message = m_queue[2 * pair];
            const uint32_t eventTime = m_queue[2 * pair + 1];
            vst::VstMidiEvent& event = midiEvents[pair];
            event.type = vst::kMidiType;
            event.byteSize = sizeof(vst::VstMidiEvent);
            event.flags = vst::kMidiEventIsRealtime;
            for (int byte = 0; byte < 4; ++byte) {
                // The lowest byte goes first: 0x007F3C90 becomes 90, 3C, 7F, 00.
                event.midiData[byte] = static_cast<char>((message >> (8 * byte)) & 0xFF);
            }
            // Unsigned arithmetic: an event stamped before the block time wraps to a large offset and, like
            // one stamped after the block's end, lands on the block's last frame.
            const uint32_t offset = (eventTime - time) * kFramesPerMs;
            // With a block time of 1000, an event stamped 1005 lands on frame 220. frames is at
            // least 1 here, so frames - 1 cannot wrap.
            event.deltaFrames = static_cast<int32_t>(std::min(offset, frames - 1));
            // Both structs are 32 bytes and begin with the same four fields, so the list can carry
            // either and the type field tells them apart.
            events->Add(reinterpret_cast<vst::VstEvent*>(&event));
        }
    }

    float** current = inputs;
    CVstEffect* last = nullptr;
    for (CVstEffect* effect : m_renderList) {
        if (!effect || effect->IsBypassed()) {
            continue;
        }
        ProcessEffect(*effect, current, frames, channels, events ? events->Get() : nullptr);
        last = effect;
        // Each plug-in's outputs feed the next; a plug-in without outputs passes its inputs on.
        if (float** outputs = effect->GetBuffers().GetOutputs()) {
            current = outputs;
        }
    }

    {
        std::lock_guard lock(m_queueLock);
        const uint32_t remaining = m_queueCount >= values ? m_queueCount - values : 0;
        // Moves messages that arrived during the block to the front: with 6 values taken and 8 now
        // queued, 2 remain. The taken values go even if all plug-ins were bypassed.
        std::copy_n(m_queue.begin() + values, remaining, m_queue.begin());
        m_queueCount = remaining;
    }

    bool written = false;
    if (last) {
        // Lowers the level as the chain grows: one plug-in gives 1, four give 0.5. Bypassed
        // plug-ins count too.
        const float gain = std::sqrt(1.0f / static_cast<float>(m_renderList.size()));
        CVstBufferSet& buffers = last->GetBuffers();
        std::lock_guard lock(buffers.GetLock());
        float** outputs = buffers.GetOutputs();
        if (outputs && buffers.GetOutputCount() >= 2) {
            for (int channel = 0; channel < 2; ++channel) {
                const float* source = outputs[channel];
                float* target = m_outputs[channel].data();
                for (uint32_t frame = 0; frame < frames; ++frame) {
                    target[frame] = gain * source[frame];
                }
            }
            written = true;
        }
    }
    if (!written) {
        // Silence still goes to the device, so output and sample position advance when there is
        // nothing to play.
        std::fill_n(m_outputs[0].data(), frames, 0.0f);
        std::fill_n(m_outputs[1].data(), frames, 0.0f);
    }

    float* outputs[2] = {m_outputs[0].data(), m_outputs[1].data()};
    m_device.WriteSamples(outputs, frames);

    m_timeInfo.samplePos += frames;
    m_timeInfo.flags &= ~1;
}

// Runs one plug-in for one block, holding its buffer lock from event delivery to the end of
// processing. Render takes the same lock again to copy the result.
void CPlayerEngine::ProcessEffect(CVstEffect& effect, float** inputs, uint32_t frames, uint32_t channels,
                                  const vst::VstEvents* events) {
    vst::AEffect* instance = effect.GetAEffect();
    if (!instance) {
        return;
    }
    // Every plug-in receives the events of all 16 channels and system-exclusive events, in a list of its own.
    constexpr uint32_t kChannelMask = 0xFFFF;
    const int32_t count = events ? std::max(events->numEvents, 0) : 0;
    // Room for every incoming event, so the filter below cannot overfill it. Only the list is
    // separate; the events themselves are shared along the chain.
    CEventList copy(static_cast<size_t>(count));
    for (int32_t index = 0; index < count; ++index) {
        vst::VstEvent* event = events->events[index];
        if (!event) {
            continue;
        }
        // The generic data starts at byte 16 and a MIDI event's midiData at byte 24, so data[8] is
        // the status byte. Its low four bits are the channel.
        const auto status = static_cast<uint8_t>(event->data[8]);
        const bool inMask = event->type == vst::kMidiType && (kChannelMask & (1u << (status & 0x0F))) != 0;
        if (inMask || event->type == kSysExType) {
            copy.Add(event);
        }
    }

    CVstBufferSet& buffers = effect.GetBuffers();
    std::lock_guard lock(buffers.GetLock());
    // Events go in before the audio call so that they apply to this block; an empty list is
    // delivered too.
    effect.ProcessEvents(copy.Get());

    float** inputTable = buffers.GetInputs();
    const size_t inputCount = std::min<size_t>(channels, buffers.GetInputCount());
    for (size_t channel = 0; inputs && channel < inputCount; ++channel) {
        // Redirects pointers without copying samples. Inputs beyond the given channels keep the
        // entries they had.
        inputTable[channel] = inputs[channel];
    }
    float** outputs = buffers.GetOutputs();
    const int32_t numOutputs =
        std::min<int32_t>(instance->numOutputs, static_cast<int32_t>(buffers.GetOutputCount()));
    for (int32_t channel = 0; outputs && channel < numOutputs; ++channel) {
        // The accumulating process adds to what is there, so old samples would sound again. It
        // also leaves silence if the plug-in offers neither process function.
        std::fill_n(outputs[channel], frames, 0.0f);
    }
    if (effect.CanReplace() && instance->processReplacing) {
        instance->processReplacing(instance, inputTable, outputs, static_cast<int32_t>(frames));
    } else if (instance->process) {
        instance->process(instance, inputTable, outputs, static_cast<int32_t>(frames));
    }
}
