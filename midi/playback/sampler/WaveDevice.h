#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CWaveFileWriter;
class IEngineClock;

// The wave format as the device keeps it (the 18-byte layout of a PCM format record).
struct SWaveFormat {
    uint16_t formatTag = 1; // PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// One buffer handed to the device.
struct SWaveHeader {
    static constexpr uint32_t kDone = 1;
    static constexpr uint32_t kPrepared = 2;
    char* data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    uintptr_t user = 0;
    uint32_t flags = 0;
};

// Notification kinds of Open; only function notification is accepted.
constexpr uint32_t kWaveCallbackMask = 0x70000;
constexpr uint32_t kWaveCallbackWindow = 0x10000;
constexpr uint32_t kWaveCallbackFunction = 0x30000;
constexpr uint32_t kWaveCallbackEvent = 0x50000;
// The device's messages to its callback.
constexpr uint32_t kWaveOpen = 955;
constexpr uint32_t kWaveClose = 956;
constexpr uint32_t kWaveDone = 957;

class COutWaveDevice;
using WaveCallback = void (*)(COutWaveDevice* device, uint32_t message, uintptr_t instance, uintptr_t param1,
                              uintptr_t param2);

// Where a wave-out device's buffers go: the machine's audio output (ALSA PCM), a null sink that keeps time
// on a clock, or a capture sink that keeps the samples (tests). A sink reports each buffer it has played
// through `onDone`, on a thread of its own or on the advancing thread of a virtual clock.
class IWaveSink {
public:
    virtual ~IWaveSink() = default;
    virtual bool Open(const SWaveFormat& format, std::function<void(SWaveHeader*)> onDone) = 0;
    // Queues the buffer; false when it cannot be played.
    virtual bool Write(SWaveHeader* header) = 0;
    // Reports every queued buffer done at once.
    virtual bool Reset() = 0;
    virtual void Close() = 0;
    // The name shown as the device's product name.
    virtual std::string GetName() const = 0;
};

// How a wave-out device gets its sink. The default opens the machine's audio output and, when there is
// none, a null sink on the player engine's clock. An empty factory restores the default.
using WaveSinkFactory = std::function<std::unique_ptr<IWaveSink>()>;
void SetWaveSinkFactory(WaveSinkFactory factory);
// Whether the machine reports a wave-out device (the null sink counts: playback then runs silently).
uint32_t GetWaveOutDeviceCount();

// A sink that plays nothing and reports each buffer done once its duration has passed on the clock.
std::unique_ptr<IWaveSink> CreateNullWaveSink(std::shared_ptr<IEngineClock> clock);

// A sink that keeps every sample written to it and reports each buffer done after its duration on the
// clock (tests and measurements).
class CCaptureWaveSink final : public IWaveSink {
public:
    struct SShared {
        std::mutex mutex;
        SWaveFormat format;
        std::vector<int16_t> samples; // interleaved, 16-bit
        size_t buffersWritten = 0;
    };

    CCaptureWaveSink(std::shared_ptr<IEngineClock> clock, std::shared_ptr<SShared> shared);
    ~CCaptureWaveSink() override;
    bool Open(const SWaveFormat& format, std::function<void(SWaveHeader*)> onDone) override;
    bool Write(SWaveHeader* header) override;
    bool Reset() override;
    void Close() override;
    std::string GetName() const override { return "Capture"; }

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};

// An abstract wave device that keeps its format.
class CWaveDevice {
public:
    virtual ~CWaveDevice();
    virtual uint32_t GetNumDevs() = 0;
    virtual bool Open(const SWaveFormat& format, uint32_t deviceId, WaveCallback callback, uintptr_t instance,
                      uint32_t flags);
    virtual bool Close();
    const SWaveFormat* GetFormat() const { return m_format ? &*m_format : nullptr; }

protected:
    std::optional<SWaveFormat> m_format;
};

// One wave-out handle over a sink.
class COutWaveDevice : public CWaveDevice {
public:
    ~COutWaveDevice() override;

    uint32_t GetNumDevs() override;
    // Only function notification is accepted; without a callback the device's own, which calls OnMessage.
    bool Open(const SWaveFormat& format, uint32_t deviceId, WaveCallback callback, uintptr_t instance,
              uint32_t flags) override;
    bool Close() override;
    virtual bool Reset();
    virtual int GetId();
    virtual uint16_t GetManufacturerId();
    virtual uint16_t GetProductId();
    virtual uint32_t GetDriverVersion();
    virtual std::string GetProductName();
    virtual uint32_t GetFormats();
    virtual uint16_t GetChannels();
    virtual bool SendMessage(uint32_t message, uintptr_t param1, uintptr_t param2);
    // Bytes played since open: the sum of the buffers reported done.
    virtual bool GetPosition(uint64_t& bytesPlayed);
    virtual bool PrepareHeader(SWaveHeader* header);
    virtual bool UnprepareHeader(SWaveHeader* header);
    virtual bool GetErrorText(uint32_t code, std::string& text);
    // 955 OnOpen, 956 OnClose, 957 OnDone (param1 as header); any other message answers message - 957.
    virtual int64_t OnMessage(uint32_t message, uintptr_t param1, uintptr_t param2);
    virtual void OnOpen() {}
    virtual void OnClose() {}
    virtual void OnDone(SWaveHeader* /*header*/) {}

    bool Write(SWaveHeader* header);
    bool IsOpen() const { return m_sink != nullptr; }

private:
    std::unique_ptr<IWaveSink> m_sink;
    WaveCallback m_callback = nullptr;
    uintptr_t m_instance = 0;
    std::mutex m_positionMutex;
    uint64_t m_bytesDone = 0;
};

// The render engine's device: a pool of buffers it fills from float blocks, and the tee to an attached
// WAVE writer. The caller owns an attached writer and deletes it after detaching it; only a writer still
// attached when the device is destroyed is finished and deleted by the device.
class CVstOutWaveDevice final : public COutWaveDevice {
public:
    static constexpr size_t kBufferCount = 10;
    static constexpr size_t kWriterBuffers = 100;

    ~CVstOutWaveDevice() override;

    bool Open(const SWaveFormat& format, uint32_t deviceId, WaveCallback callback, uintptr_t instance,
              uint32_t flags) override;
    bool Close() override;
    void OnDone(SWaveHeader* header) override;

    // nBlockAlign × ceil(nSamplesPerSec / 10) / 5 bytes each (3528 for 44.1 kHz 16-bit stereo).
    bool AllocateBuffers();
    uint32_t GetBufferSize() const { return m_bufferSize; }
    size_t GetBufferCount() const { return m_pool.size(); }
    int BusyCount() const;
    // Converts and plays two channels of frames samples; false when the pool ran out (the rest is lost).
    bool WriteSamples(float* const* channels, uint32_t frames);
    // Attaches a writer (giving it buffers and the format) after telling the former one to finish; null
    // detaches.
    void SetFileWriter(CWaveFileWriter* writer);
    CWaveFileWriter* GetFileWriter() const;
    // Chunks dropped because the device mutex could not be had within 1000 ms.
    size_t GetDroppedChunkCount() const { return m_droppedChunks.load(); }

    // The PCM value of one sample: clamped to [-1, 1], then trunc(c × 32767.505859375 − 0.5).
    static int16_t ConvertSample(float sample);

private:
    struct SBuffer {
        SWaveHeader header;
        std::unique_ptr<char[]> data;
        std::atomic<bool> inUse{false};
    };
    std::vector<std::unique_ptr<SBuffer>> m_pool;
    uint32_t m_bufferSize = 0;
    mutable std::timed_mutex m_mutex;
    std::atomic<CWaveFileWriter*> m_writer{nullptr};
    std::atomic<size_t> m_droppedChunks{0};
};
