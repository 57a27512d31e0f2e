/*
 * Plays PCM audio by passing caller-owned buffer headers to a sink, which hands them back through
 * a done callback once they are finished with. The output device opens a sink from a replaceable
 * factory, tracks the bytes reported done and turns sink events into open, done and close
 * messages. On top of it, a pooled device cuts float blocks into small buffers, converts them to
 * integer samples, optionally records them to a file and reuses a buffer after its done message.
 * Sinks either feed ALSA or time the buffers on an engine clock, so playback can be silent or
 * captured. Done reports may arrive on another thread, so a header and its data must stay valid
 * until reported or until the sink is closed.
 */
#include "midi/playback/sampler/WaveDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/WaveFileWriter.h"

#include <alsa/asoundlib.h>

namespace {

// Microseconds a buffer of this many bytes plays in the format (0 for a format without a byte rate).
int64_t BufferDurationUs(const SWaveFormat& format, uint32_t bytes) {
    // The product is taken in 64 bits before dividing, so large buffers don't overflow. For 16-bit
    // stereo at 44100 Hz (176400 bytes per second), 3528 bytes give 3528 * 1000000 / 176400 =
    // 20000 us.
    if (format.avgBytesPerSec == 0)
        return 0;
    return int64_t(bytes) * 1000000 / int64_t(format.avgBytesPerSec);
}

bool IsPlayableFormat(const SWaveFormat& format) {
    // Tag 1 is plain integer PCM. The block align must equal the packed frame size, for example 2
    // channels * 2 bytes = 4, because the code below steps through interleaved data by that
    // amount.
    return format.formatTag == 1 && format.channels >= 1 && format.samplesPerSec >= 1 &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
           format.blockAlign == format.channels * (format.bitsPerSample / 8);
}

// ---- Buffers played on a clock

class CClockedQueue;

// A virtual clock calls one advance listener; this dispatches it to every queue playing on that clock.
class CVirtualClockDispatch {
public:
    static void Add(CVirtualEngineClock* clock, const std::shared_ptr<CClockedQueue>& queue);
    static void Remove(CVirtualEngineClock* clock, const CClockedQueue* queue);

private:
    // The mutex and the list are held by shared pointers because the listener captures copies of
    // them. It can therefore still run on valid objects after Remove has erased the entry from the
    // map.
    struct SEntry {
        std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
        std::shared_ptr<std::vector<std::weak_ptr<CClockedQueue>>> queues =
            std::make_shared<std::vector<std::weak_ptr<CClockedQueue>>>();
    };
    // Guards the map only; a queue list has its own mutex, so an advancing clock does not need
    // this one.
    static std::mutex s_mutex;
    static std::map<CVirtualEngineClock*, SEntry> s_entries;
};

// The queue of a sink that plays nothing audible: each written buffer plays after the one before it and is
// reported done once its end has passed on the clock. A virtual clock drives the reports from its advancing
// thread; any other clock through a thread of the queue's own that waits for the next end.
class CClockedQueue : public std::enable_shared_from_this<CClockedQueue> {
public:
    explicit CClockedQueue(std::shared_ptr<IEngineClock> clock) : m_clock(std::move(clock)) {}

    ~CClockedQueue() { Close(); }

    // Needs a queue owned by a shared_ptr, since shared_from_this is used below. The state is set
    // before the queue is registered or its thread started, so the first report already sees the
    // callback and the format.
    void Open(const SWaveFormat& format, std::function<void(SWaveHeader*)> onDone) {
        {
            std::lock_guard lock(m_mutex);
            m_format = format;
            m_onDone = std::move(onDone);
            m_lastEnd = m_clock->Now();
            m_quit = false;
        }
        if (auto* virtualClock = dynamic_cast<CVirtualEngineClock*>(m_clock.get())) {
            m_virtual = virtualClock;
            CVirtualClockDispatch::Add(virtualClock, shared_from_this());
        } else {
            m_thread = std::thread([this] { ThreadMain(); });
        }
    }

    void Write(SWaveHeader* header) {
        std::lock_guard lock(m_mutex);
        // A buffer follows the previous one without a gap, or starts now if that one has already
        // ended. With 20000 us buffers, two written at time 0 end at 20000 and 40000; a third
        // written at 100000 starts there and ends at 120000.
        const int64_t start = std::max(m_clock->Now(), m_lastEnd);
        m_lastEnd = start + BufferDurationUs(m_format, header->bufferLength);
        m_queue.emplace_back(header, m_lastEnd);
        m_wake.notify_all();
    }

    // Reports done every buffer whose end is at or before the time.
    void ReportDue(int64_t timeUs) {
        // Ends never decrease along the queue, so checking the front is enough. The buffers are
        // taken out one at a time and the callback runs without the lock, so it may call Write on
        // this queue; a buffer added that way is considered in the same loop.
        for (;;) {
            SWaveHeader* header = nullptr;
            std::function<void(SWaveHeader*)> onDone;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty() || m_queue.front().second > timeUs)
                    return;
                header = m_queue.front().first;
                m_queue.pop_front();
                onDone = m_onDone;
            }
            if (onDone)
                onDone(header);
        }
    }

    // Hands the pending buffers back at once, in the order written, whatever their end times. The
    // queue is swapped out under the lock and reported outside it, so a callback may write again.
    void Reset() {
        std::deque<std::pair<SWaveHeader*, int64_t>> pending;
        std::function<void(SWaveHeader*)> onDone;
        {
            std::lock_guard lock(m_mutex);
            pending.swap(m_queue);
            // Forgets the time the dropped buffers would have taken, so the next write starts at
            // the current time.
            m_lastEnd = m_clock->Now();
            onDone = m_onDone;
        }
        if (onDone)
            for (auto& [header, end] : pending)
                onDone(header);
    }

    // No report after Close returns; buffers still queued are forgotten.
    void Close() {
        // Unregistering comes first, so later clock advances no longer pick up this queue.
        // Clearing the pointer also makes a second Close, such as the destructor's, skip this
        // step.
        if (m_virtual) {
            CVirtualClockDispatch::Remove(m_virtual, this);
            m_virtual = nullptr;
        }
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_queue.clear();
            m_onDone = nullptr;
            m_wake.notify_all();
        }
        // Only a queue with its own thread has something to join. On such a queue the done
        // callback must not call Close, because the thread would be joining itself.
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void ThreadMain() {
        std::unique_lock lock(m_mutex);
        // The state is checked afresh after each wake, since a wake can mean a new buffer, a
        // Reset, a Close or nothing at all.
        while (!m_quit) {
            if (m_queue.empty()) {
                m_wake.wait(lock);
                continue;
            }
            // The remaining time is read from the engine clock but waited in real time, so it is
            // measured again after the wait instead of being assumed to have passed.
            const int64_t waitUs = m_queue.front().second - m_clock->Now();
            if (waitUs > 0) {
                m_wake.wait_for(lock, std::chrono::microseconds(waitUs));
                continue;
            }
            // ReportDue takes the same non-recursive mutex, so it must be released here.
            lock.unlock();
            ReportDue(m_clock->Now());
            lock.lock();
        }
    }

    std::shared_ptr<IEngineClock> m_clock;
    // Set only while registered with the dispatch; m_clock keeps the object it points to alive.
    CVirtualEngineClock* m_virtual = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    SWaveFormat m_format;
    std::function<void(SWaveHeader*)> m_onDone;
    std::deque<std::pair<SWaveHeader*, int64_t>> m_queue; // header, end time
    // Clock time at which the most recently written buffer ends, and so the earliest start of the
    // next one.
    int64_t m_lastEnd = 0;
    bool m_quit = false;
    std::thread m_thread;
};

std::mutex CVirtualClockDispatch::s_mutex;
std::map<CVirtualEngineClock*, CVirtualClockDispatch::SEntry> CVirtualClockDispatch::s_entries;

void CVirtualClockDispatch::Add(CVirtualEngineClock* clock, const std::shared_ptr<CClockedQueue>& queue) {
    std::lock_guard lock(s_mutex);
    // Only the first queue on a clock creates an entry and installs the listener. Later queues
    // join the list that the listener already reads.
    auto [it, inserted] = s_entries.try_emplace(clock);
    SEntry& entry = it->second;
    {
        std::lock_guard entryLock(*entry.mutex);
        entry.queues->push_back(queue);
    }
    if (inserted) {
        auto mutex = entry.mutex;
        auto queues = entry.queues;
        clock->SetAdvanceListener([mutex, queues](int64_t, int64_t toUs) {
            // The strong references keep the queues alive while they report. The list lock is
            // released before the reports, so Add and Remove can take it while a callback runs.
            std::vector<std::shared_ptr<CClockedQueue>> live;
            {
                std::lock_guard entryLock(*mutex);
                for (const auto& weak : *queues)
                    if (auto strong = weak.lock())
                        live.push_back(std::move(strong));
            }
            for (const auto& queue : live)
                queue->ReportDue(toUs);
        });
    }
}

void CVirtualClockDispatch::Remove(CVirtualEngineClock* clock, const CClockedQueue* queue) {
    std::lock_guard lock(s_mutex);
    auto it = s_entries.find(clock);
    if (it == s_entries.end())
        return;
    bool empty = false;
    {
        std::lock_guard entryLock(*it->second.mutex);
        auto& queues = *it->second.queues;
        // Also sweeps out queues that have already been destroyed, so a dead entry cannot keep the
        // listener installed.
        std::erase_if(queues, [queue](const std::weak_ptr<CClockedQueue>& weak) {
            auto strong = weak.lock();
            return !strong || strong.get() == queue;
        });
        empty = queues.empty();
    }
    // With the last queue gone the listener is removed together with the entry. A later Add on the
    // same clock then inserts a new entry and installs a listener again.
    if (empty) {
        clock->SetAdvanceListener(nullptr);
        s_entries.erase(it);
    }
}

// Discards the audio and only keeps its timing. A non-null m_queue means open; since the clock is
// kept after Close, the sink can be opened again and gets a fresh queue.
class CNullWaveSink final : public IWaveSink {
public:
    explicit CNullWaveSink(std::shared_ptr<IEngineClock> clock) : m_clock(std::move(clock)) {}
    ~CNullWaveSink() override { Close(); }

    bool Open(const SWaveFormat& format, std::function<void(SWaveHeader*)> onDone) override {
        if (!m_clock || m_queue)
            return false;
        m_queue = std::make_shared<CClockedQueue>(m_clock);
        m_queue->Open(format, std::move(onDone));
        return true;
    }
    bool Write(SWaveHeader* header) override {
        if (!m_queue || !header)
            return false;
        m_queue->Write(header);
        return true;
    }
    bool Reset() override {
        if (!m_queue)
            return false;
        m_queue->Reset();
        return true;
    }
    void Close() override {
        if (m_queue)
            m_queue->Close();
        m_queue.reset();
    }
    std::string GetName() const override { return "Silent output"; }

private:
    std::shared_ptr<IEngineClock> m_clock;
    std::shared_ptr<CClockedQueue> m_queue;
};

// ---- The machine's audio output

// ALSA PCM "default": a thread writes the queued buffers in order and reports each one done once the device
// has taken it.
class CAlsaWaveSink final : public IWaveSink {
public:
    ~CAlsaWaveSink() override { Close(); }

    // The members are filled in only after the device has accepted the parameters, so a failed
    // Open leaves the sink closed. The thread starts last because it uses them without further
    // checks.
    bool Open(const SWaveFormat& format, std::function<void(SWaveHeader*)> onDone) override {
        if (m_pcm)
            return false;
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
            return false;
        // Eight-bit samples are unsigned with silence at 128, sixteen-bit ones signed
        // little-endian. Anything other than 8 is treated as 16, so the caller must have checked
        // the format.
        const snd_pcm_format_t sampleFormat =
            format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // 100 ms of device latency: the engine keeps about that much queued.
        if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                               format.samplesPerSec, 1, 100000) < 0) {
            snd_pcm_close(pcm);
            return false;
        }
        m_pcm = pcm;
        m_format = format;
        m_onDone = std::move(onDone);
        m_quit = false;
        m_thread = std::thread([this] { ThreadMain(); });
        return true;
    }

    bool Write(SWaveHeader* header) override {
        if (!m_pcm || !header)
            return false;
        std::lock_guard lock(m_mutex);
        m_queue.push_back(header);
        m_wake.notify_all();
        return true;
    }

    // Returns the buffers still waiting, after dropping what the device holds. The buffer the
    // thread has already taken is no longer in the queue and is reported by the thread itself.
    bool Reset() override {
        if (!m_pcm)
            return false;
        std::deque<SWaveHeader*> pending;
        {
            std::lock_guard lock(m_mutex);
            pending.swap(m_queue);
        }
        snd_pcm_drop(m_pcm);
        // A dropped stream is stopped and must be prepared before it accepts frames again.
        snd_pcm_prepare(m_pcm);
        for (SWaveHeader* header : pending)
            m_onDone(header);
        return true;
    }

    // Queued buffers are discarded without a report; a caller that wants them back calls Reset
    // first. Must not be called from the done callback, which runs on the thread joined here.
    void Close() override {
        if (!m_pcm)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_queue.clear();
            m_wake.notify_all();
        }
        // The thread writes to m_pcm, so it has to end before the handle is closed.
        if (m_thread.joinable())
            m_thread.join();
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }

    std::string GetName() const override { return "ALSA default output"; }

private:
    void ThreadMain() {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (m_queue.empty()) {
                m_wake.wait(lock);
                continue;
            }
            SWaveHeader* header = m_queue.front();
            m_queue.pop_front();
            // The lock is released for the blocking write, so Write and Reset can reach the queue
            // while a buffer plays, and the callback may queue another one.
            lock.unlock();
            Play(*header);
            m_onDone(header);
            lock.lock();
        }
    }

    // Returns when the device has accepted the frames, which is earlier than they are heard. Null
    // data or a length below one frame plays nothing, and the buffer is still reported done.
    void Play(const SWaveHeader& header) {
        const uint32_t blockAlign = std::max<uint32_t>(m_format.blockAlign, 1);
        const char* data = header.data;
        // Only whole frames are written: 3528 bytes with a block align of 4 give 882 frames, and a
        // trailing partial frame is dropped.
        snd_pcm_uframes_t frames = std::min(header.bytesRecorded, header.bufferLength) / blockAlign;
        while (frames > 0 && data) {
            const snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, data, frames);
            if (written < 0) {
                // An underrun or a suspended device: recover once, else give up this buffer.
                if (snd_pcm_recover(m_pcm, int(written), 1) < 0)
                    return;
                // Neither data nor frames has moved, so the same frames are written again after
                // the recovery.
                continue;
            }
            // The device may take fewer frames than offered; the loop goes on with the rest.
            data += size_t(written) * blockAlign;
            frames -= snd_pcm_uframes_t(written);
        }
    }

    snd_pcm_t* m_pcm = nullptr;
    SWaveFormat m_format;
    std::function<void(SWaveHeader*)> m_onDone;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<SWaveHeader*> m_queue;
    bool m_quit = false;
    std::thread m_thread;
};

// The default sink: the machine's audio output, else the null sink on the player engine's clock.
class CDefaultWaveSink final : public IWaveSink {
public:
    bool Open(const SWaveFormat& format, std::function<void(SWaveHeader*)> onDone) override {
        if (m_sink)
            return false;
        auto alsa = std::make_unique<CAlsaWaveSink>();
        // The callback is passed as a copy here because the silent sink still needs it if ALSA
        // cannot be opened.
        if (alsa->Open(format, onDone)) {
            m_sink = std::move(alsa);
            return true;
        }
        auto silent = CreateNullWaveSink(GetPlayerEngineClock());
        if (!silent->Open(format, std::move(onDone)))
            return false;
        m_sink = std::move(silent);
        return true;
    }
    bool Write(SWaveHeader* header) override { return m_sink && m_sink->Write(header); }
    bool Reset() override { return m_sink && m_sink->Reset(); }
    void Close() override {
        if (m_sink)
            m_sink->Close();
        // The choice is made anew at the next Open, so a device that was unavailable before gets
        // another try.
        m_sink.reset();
    }
    std::string GetName() const override { return m_sink ? m_sink->GetName() : "Audio output"; }

private:
    std::unique_ptr<IWaveSink> m_sink;
};

std::mutex g_factoryMutex;
WaveSinkFactory g_factory;

std::unique_ptr<IWaveSink> CreateWaveSink() {
    WaveSinkFactory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        // Copied so that the factory runs without the lock and may itself call SetWaveSinkFactory.
        factory = g_factory;
    }
    if (factory)
        return factory();
    return std::make_unique<CDefaultWaveSink>();
}

// Used when the caller of Open gives no callback: it routes the messages to the device's own
// OnMessage. The instance value is not needed, since the device is passed directly.
void DeviceCallback(COutWaveDevice* device, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t param2) {
    device->OnMessage(message, param1, param2);
}

} // namespace

// Takes effect for devices opened afterwards; an open device keeps its sink. An empty factory
// brings the default sink back.
void SetWaveSinkFactory(WaveSinkFactory factory) {
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

uint32_t GetWaveOutDeviceCount() {
    // The null sink stands in for a missing sound card, so there is always one device to play into.
    return 1;
}

std::unique_ptr<IWaveSink> CreateNullWaveSink(std::shared_ptr<IEngineClock> clock) {
    return std::make_unique<CNullWaveSink>(std::move(clock));
}

// ---- CCaptureWaveSink

struct CCaptureWaveSink::SImpl {
    std::shared_ptr<IEngineClock> clock;
    std::shared_ptr<SShared> shared;
    std::shared_ptr<CClockedQueue> queue;
};

CCaptureWaveSink::CCaptureWaveSink(std::shared_ptr<IEngineClock> clock, std::shared_ptr<SShared> shared)
    : m_impl(std::make_unique<SImpl>()) {
    m_impl->clock = std::move(clock);
    // Without a block from the caller the sink makes its own, so shared is never null in the
    // methods below.
    m_impl->shared = shared ? std::move(shared) : std::make_shared<SShared>();
}

CCaptureWaveSink::~CCaptureWaveSink() {
    Close();
}

bool CCaptureWaveSink::Open(const SWaveFormat& format, std::function<void(SWaveHeader*)> onDone) {
    if (!m_impl->clock || m_impl->queue)
        return false;
    {
        std::lock_guard lock(m_impl->shared->mutex);
        // Only the format is replaced. Samples and the buffer count from an earlier Open stay, and
        // new ones are added after them.
        m_impl->shared->format = format;
    }
    m_impl->queue = std::make_shared<CClockedQueue>(m_impl->clock);
    m_impl->queue->Open(format, std::move(onDone));
    return true;
}

// Samples are captured at the time of writing, not when the clock reaches them, so a later Reset
// does not take them back. The queue then handles only the done report.
bool CCaptureWaveSink::Write(SWaveHeader* header) {
    if (!m_impl->queue || !header)
        return false;
    {
        SShared& shared = *m_impl->shared;
        std::lock_guard lock(shared.mutex);
        const uint32_t bytes = std::min(header->bytesRecorded, header->bufferLength);
        if (header->data) {
            if (shared.format.bitsPerSample == 8) {
                for (uint32_t i = 0; i < bytes; ++i)
                    shared.samples.push_back(int16_t((int(uint8_t(header->data[i])) - 128) * 256));
            } else {
                for (uint32_t i = 0; i + 1 < bytes; i += 2)
                    shared.samples.push_back(int16_t(uint16_t(uint8_t(header->data[i])) |
                                                     uint16_t(uint8_t(header->data[i + 1])) << 8));
            }
        }
        // Counts headers accepted with null data too.
        ++shared.buffersWritten;
    }
    m_impl->queue->Write(header);
    return true;
}

bool CCaptureWaveSink::Reset() {
    if (!m_impl->queue)
        return false;
    m_impl->queue->Reset();
    return true;
}

void CCaptureWaveSink::Close() {
    if (m_impl->queue)
        m_impl->queue->Close();
    m_impl->queue.reset();
}

// ---- CWaveDevice

CWaveDevice::~CWaveDevice() = default;

// The base class only remembers the format, which a derived device clears again through Close when
// its own opening fails.
bool CWaveDevice::Open(const SWaveFormat& format, uint32_t, WaveCallback, uintptr_t, uint32_t) {
    m_format = format;
    return true;
}

bool CWaveDevice::Close() {
    m_format.reset();
    return true;
}

// ---- COutWaveDevice

COutWaveDevice::~COutWaveDevice() {
    Close();
}

uint32_t COutWaveDevice::GetNumDevs() {
    return GetWaveOutDeviceCount();
}

// Accepts only function callbacks and the PCM formats checked above. An already open device is
// left untouched; the later failures go through Close, which drops the format and callback and
// sends no message because no sink is set yet.
bool COutWaveDevice::Open(const SWaveFormat& format, uint32_t deviceId, WaveCallback callback,
                          uintptr_t instance, uint32_t flags) {
    if (m_sink)
        return false;
    CWaveDevice::Open(format, deviceId, callback, instance, flags);
    if ((flags & kWaveCallbackMask) != kWaveCallbackFunction || !IsPlayableFormat(format)) {
        Close();
        return false;
    }
    if (callback) {
        m_callback = callback;
        m_instance = instance;
    } else {
        m_callback = &DeviceCallback;
        m_instance = reinterpret_cast<uintptr_t>(this);
    }
    {
        std::lock_guard lock(m_positionMutex);
        m_bytesDone = 0;
    }
    std::unique_ptr<IWaveSink> sink = CreateWaveSink();
    const WaveCallback notify = m_callback;
    const uintptr_t notifyInstance = m_instance;
    // The callback and instance are captured by value, so a report doesn't read members that Close
    // resets. The bytes are added before the notification, so a handler that asks for the position
    // sees its own buffer counted.
    auto onDone = [this, notify, notifyInstance](SWaveHeader* header) {
        {
            std::lock_guard lock(m_positionMutex);
            m_bytesDone += header->bytesRecorded;
        }
        notify(this, kWaveDone, notifyInstance, reinterpret_cast<uintptr_t>(header), 0);
    };
    if (!sink || !sink->Open(format, onDone)) {
        Close();
        return false;
    }
    // The sink is stored before the open message goes out, so its handler already finds the device
    // open.
    m_sink = std::move(sink);
    m_callback(this, kWaveOpen, m_instance, 0, 0);
    return true;
}

// The sink is shut down before the close message, so the handler sees a closed device. The message
// is sent only if a sink was open, which makes repeated calls harmless. Buffers still queued are
// not reported done; call Reset first to get them back.
bool COutWaveDevice::Close() {
    bool closed = true;
    if (m_sink) {
        m_sink->Close();
        m_sink.reset();
        if (m_callback)
            m_callback(this, kWaveClose, m_instance, 0, 0);
    }
    m_callback = nullptr;
    m_instance = 0;
    closed = CWaveDevice::Close() && closed;
    return closed;
}

bool COutWaveDevice::Reset() {
    return m_sink && m_sink->Reset();
}

int COutWaveDevice::GetId() {
    // The single output device has index 0; a closed one reports -2.
    return m_sink ? 0 : -2;
}

uint16_t COutWaveDevice::GetManufacturerId() {
    return 0;
}

uint16_t COutWaveDevice::GetProductId() {
    return 0;
}

uint32_t COutWaveDevice::GetDriverVersion() {
    return m_sink ? 0x0100 : 0;
}

std::string COutWaveDevice::GetProductName() {
    return m_sink ? m_sink->GetName() : std::string();
}

uint32_t COutWaveDevice::GetFormats() {
    // Every standard rate (11.025, 22.05 and 44.1 kHz), mono and stereo, 8 and 16 bits: the sink converts.
    return m_sink ? 0x0FFFu : 0u;
}

uint16_t COutWaveDevice::GetChannels() {
    return m_sink ? 2 : 0;
}

bool COutWaveDevice::SendMessage(uint32_t, uintptr_t, uintptr_t) {
    // The sinks understand no driver messages.
    return false;
}

// The position moves in whole buffers, as they are reported done, and includes buffers handed back
// by Reset. The lock is needed because reports can come from a sink's thread. On failure the
// argument is left unchanged.
bool COutWaveDevice::GetPosition(uint64_t& bytesPlayed) {
    if (!m_sink)
        return false;
    std::lock_guard lock(m_positionMutex);
    bytesPlayed = m_bytesDone;
    return true;
}

// Write refuses a header that has not been through here. Clearing the done flag lets a header be
// used again after an earlier round.
bool COutWaveDevice::PrepareHeader(SWaveHeader* header) {
    if (!m_sink || !header || !header->data)
        return false;
    header->flags = (header->flags | SWaveHeader::kPrepared) & ~SWaveHeader::kDone;
    return true;
}

bool COutWaveDevice::UnprepareHeader(SWaveHeader* header) {
    if (!m_sink || !header)
        return false;
    header->flags &= ~SWaveHeader::kPrepared;
    return true;
}

bool COutWaveDevice::Write(SWaveHeader* header) {
    // The header stays in the caller's hands and is queued by pointer, so it must not be changed
    // or freed until it is reported done.
    if (!m_sink || !header || !(header->flags & SWaveHeader::kPrepared))
        return false;
    header->flags &= ~SWaveHeader::kDone;
    return m_sink->Write(header);
}

bool COutWaveDevice::GetErrorText(uint32_t code, std::string& text) {
    static const std::map<uint32_t, const char*> kTexts = {
        {0, "The specified command was carried out."},
        {1, "Undefined external error."},
        {2, "A device ID has been used that is out of range for your system."},
        {5, "The specified device handle is invalid."},
        {6, "There is no driver installed on your system."},
        {7, "There is not enough memory available for this task."},
        {8, "This function is not supported."},
        {11, "An invalid parameter was passed to a system function."},
        {32, "The specified format is not supported or cannot be translated."},
        {33, "Cannot perform this operation while media data is still playing."},
        {34, "The wave header was not prepared."},
    };
    const auto it = kTexts.find(code);
    if (it == kTexts.end()) {
        // An unknown code empties the text, so no message from an earlier call is left in it.
        text.clear();
        return false;
    }
    text = it->second;
    return true;
}

int64_t COutWaveDevice::OnMessage(uint32_t message, uintptr_t param1, uintptr_t) {
    switch (message) {
    case kWaveOpen:
        OnOpen();
        return 0;
    case kWaveClose:
        OnClose();
        return 0;
    case kWaveDone:
        OnDone(reinterpret_cast<SWaveHeader*>(param1));
        return 0;
    default:
        // Nonzero for a message not handled above, because the difference is zero only for
        // kWaveDone.
        return int64_t(message) - kWaveDone;
    }
}

// ---- CVstOutWaveDevice

CVstOutWaveDevice::~CVstOutWaveDevice() {
    if (CWaveFileWriter* writer = m_writer.exchange(nullptr)) {
        writer->Finish();
        delete writer;
    }
    COutWaveDevice::Close();
    m_pool.clear();
}

bool CVstOutWaveDevice::Open(const SWaveFormat& format, uint32_t deviceId, WaveCallback callback,
                             uintptr_t instance, uint32_t flags) {
    if (IsOpen())
        return false;
    if (!COutWaveDevice::Open(format, deviceId, callback, instance, flags))
        return false;
    // Buffers are sized from the format, which is known only after the base class has opened. If
    // that fails, the sink opened above is closed again.
    if (!AllocateBuffers()) {
        Close();
        return false;
    }
    return true;
}

bool CVstOutWaveDevice::Close() {
    // The writer is finished but stays attached, and it is not deleted until the destructor runs.
    if (CWaveFileWriter* writer = m_writer.load())
        writer->Finish();
    // The sink is closed first, so no done report reaches the pool after it is freed.
    const bool closed = COutWaveDevice::Close();
    m_pool.clear();
    m_bufferSize = 0;
    return closed;
}

bool CVstOutWaveDevice::AllocateBuffers() {
    m_pool.clear();
    m_bufferSize = 0;
    const SWaveFormat* format = GetFormat();
    if (!format)
        return false;
    // Sizes a buffer for about 20 ms: a tenth of a second, rounded up to whole frames, divided by
    // five. At 44100 Hz with 4-byte frames that is 4410 frames, and 4 * 4410 / 5 = 3528 bytes.
    const uint64_t tenths = (uint64_t(format->samplesPerSec) + 9) / 10;
    const uint64_t size = uint64_t(format->blockAlign) * tenths / 5;
    if (size == 0 || size > UINT32_MAX)
        return false;
    for (size_t i = 0; i < kBufferCount; ++i) {
        auto buffer = std::make_unique<SBuffer>();
        buffer->data = std::make_unique<char[]>(size_t(size)); // zeroed
        // The header points into the block owned by the same SBuffer. Holding the SBuffer by
        // unique_ptr keeps its address fixed while the vector grows, which matters because sinks
        // and OnDone identify a buffer by its header's address.
        buffer->header.data = buffer->data.get();
        buffer->header.bufferLength = uint32_t(size);
        m_pool.push_back(std::move(buffer));
    }
    m_bufferSize = uint32_t(size);
    return true;
}

// A momentary count: a report on another thread can free a buffer while the loop runs.
int CVstOutWaveDevice::BusyCount() const {
    int busy = 0;
    for (const auto& buffer : m_pool)
        busy += buffer->inUse.load() ? 1 : 0;
    return busy;
}

int16_t CVstOutWaveDevice::ConvertSample(float sample) {
    // Clamps to -1..1 without a branch: for 2.0, (3 - 1) * 0.5 = 1; for 0.25, (1.25 - 0.75) * 0.5
    // = 0.25.
    const float clamped = (std::fabs(sample + 1.0f) - std::fabs(sample - 1.0f)) * 0.5f;
    // The scale and offset reach both ends of the 16-bit range after truncation: 1.0 gives
    // 32767.0058 and so 32767, -1.0 gives -32768.0058 and so -32768, and 0.0 gives -0.5 and so 0.
    return int16_t(std::trunc(double(clamped) * 32767.505859375 - 0.5));
}

// Takes one float array per channel, reading at most two, and queues the block in chunks. False
// can come after earlier chunks were already queued. A buffer becomes free again only when OnDone
// sees its header, so a callback given to Open must pass kWaveDone on to the device.
bool CVstOutWaveDevice::WriteSamples(float* const* channels, uint32_t frames) {
    const SWaveFormat* format = GetFormat();
    if (!format || m_pool.empty() || !channels)
        return false;
    // Rounds 44100 / pool size up and takes a fifth of it. A pool of ten, for instance, would give
    // (10 + 44099) / 10 = 4410, and 4410 / 5 = 882 frames per chunk.
    const uint32_t chunkFrames = uint32_t(((m_pool.size() + 44099) / m_pool.size()) / 5);
    const uint32_t bytesPerSample = format->bitsPerSample / 8;
    // A block that starts with exact silence is played but not recorded.
    const bool record = frames > 0 && channels[0] && channels[0][0] != 0.0f;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(chunkFrames, frames - done);
        SBuffer* buffer = nullptr;
        for (const auto& candidate : m_pool)
            if (!candidate->inUse.load()) {
                buffer = candidate.get();
                break;
            }
        if (!buffer)
            return false; // the rest of the block is lost
        // The header never claims more than its data block holds.
        const uint32_t length = uint32_t(std::min<uint64_t>(uint64_t(n) * format->blockAlign, m_bufferSize));
        char* data = buffer->data.get();
        for (uint32_t frame = 0; frame < n; ++frame)
            for (uint32_t channel = 0; channel < 2 && channel < format->channels; ++channel) {
                const uint64_t offset = uint64_t(frame) * format->blockAlign + channel * bytesPerSample;
                if (!channels[channel] || offset + bytesPerSample > length)
                    continue;
                const int16_t value = ConvertSample(channels[channel][done + frame]);
                if (bytesPerSample == 2) {
                    // Stored low byte first, the order the sinks read 16-bit samples in.
                    data[offset] = char(uint16_t(value) & 0xFF);
                    data[offset + 1] = char(uint16_t(value) >> 8);
                } else if (bytesPerSample == 1) {
                    // Maps to unsigned 8-bit with silence at 128: 32767 / 256 + 128 = 255, and
                    // -32768 / 256 + 128 = 0.
                    data[offset] = char(uint8_t((value / 256 + 128) & 0xFF));
                }
            }
        // Marked before the header is queued, because the done report may arrive on another thread
        // before Write returns and would otherwise be overwritten.
        buffer->inUse = true;
        // Set to the chunk's own length because the clocked sinks take the playing time from
        // bufferLength; a short last chunk would otherwise last as long as a full buffer.
        buffer->header.bufferLength = length;
        buffer->header.bytesRecorded = length;
        done += n;

        // Taken anew for each chunk and released at its end, so SetFileWriter and OnDone get a
        // turn between chunks.
        std::unique_lock lock(m_mutex, std::chrono::milliseconds(1000));
        if (!lock.owns_lock()) {
            // Neither played nor recorded: the buffer goes back to the pool.
            buffer->inUse = false;
            ++m_droppedChunks;
            continue;
        }
        // The chunk is recorded before it is queued, so it is in the file even if the write below
        // fails.
        if (CWaveFileWriter* writer = m_writer.load(); writer && record)
            writer->AddBuffer(data, length);
        if (!PrepareHeader(&buffer->header) || !COutWaveDevice::Write(&buffer->header)) {
            buffer->inUse = false;
            return false;
        }
    }
    return true;
}

// Ends a buffer's round trip and makes it available to WriteSamples again.
void CVstOutWaveDevice::OnDone(SWaveHeader* header) {
    if (!header)
        return;
    {
        // The wait is limited to 1 ms, so a report is barely held up while WriteSamples has the
        // lock. If the prepared flag stays set, nothing is lost: PrepareHeader sets it again
        // before the next use.
        std::unique_lock lock(m_mutex, std::chrono::milliseconds(1));
        if (lock.owns_lock())
            UnprepareHeader(header);
    }
    header->flags |= SWaveHeader::kDone;
    for (const auto& buffer : m_pool)
        if (&buffer->header == header) {
            // Comes after the flag changes, because WriteSamples may take the buffer as soon as
            // this is false.
            buffer->inUse = false;
            break;
        }
}

// Attaches a writer, or detaches the current one when given null. Call it while the device is
// open, since the buffer size and format handed to the writer come from the open device. The
// writer must come from new, because the destructor deletes it if it is still attached.
void CVstOutWaveDevice::SetFileWriter(CWaveFileWriter* writer) {
    if (writer) {
        writer->AllocateBuffers(kWriterBuffers, m_bufferSize);
        if (const SWaveFormat* format = GetFormat())
            writer->SetFormat(format->channels, format->samplesPerSec, format->bitsPerSample, 0);
    }
    std::unique_lock lock(m_mutex, std::chrono::milliseconds(1000));
    CWaveFileWriter* former = m_writer.exchange(writer);
    // The replaced writer is finished but not deleted, so it is the caller's again. Setting the
    // same writer twice does not finish it.
    if (former && former != writer)
        former->Finish();
}

CWaveFileWriter* CVstOutWaveDevice::GetFileWriter() const {
    return m_writer.load();
}
