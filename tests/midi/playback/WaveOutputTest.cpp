/*
 * Checks how the wave output device opens, turns float samples into bytes, spreads a block over
 * its pool of 20 ms buffers and gets those buffers back. The fixture installs a sink factory, so
 * an opened device writes to a capture sink that shares its clock and recorded samples with the
 * test. Time moves only when a test advances the virtual clock, which makes buffer completion
 * exact and repeatable. The last two tests work a level lower: one drives the base device through
 * its header calls and callback, the other drives the null sink directly.
 */
#include <cstring>
#include <memory>
#include <vector>

#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/WaveDevice.h"

#include <gtest/gtest.h>

namespace {

// Does no checking, so tests can also build formats the device must refuse. blockAlign has to be
// set before avgBytesPerSec, which reads it: 2 channels of 16 bits give 4 bytes per frame, and
// 44100 frames give 176400 bytes per second.
SWaveFormat MakeFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    SWaveFormat format;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    format.blockAlign = uint16_t(channels * bits / 8);
    format.avgBytesPerSec = rate * format.blockAlign;
    return format;
}

const SWaveFormat kCd = MakeFormat(44100, 2, 16);

// A device playing into a capture sink on a virtual clock.
class WaveOutputTest : public ::testing::Test {
protected:
    // m_device already exists when this runs, because members are constructed before SetUp.
    // Capture therefore depends on the device asking the factory for its sink after construction.
    void SetUp() override {
        SetWaveSinkFactory([this] { return std::make_unique<CCaptureWaveSink>(m_clock, m_capture); });
    }
    // The factory lambda holds this fixture's pointer, so it must be unregistered before the
    // fixture is destroyed. The device goes first, while the clock and capture are still there.
    void TearDown() override {
        m_device.reset();
        SetWaveSinkFactory(nullptr);
    }
    bool Open(const SWaveFormat& format = kCd) {
        return m_device->Open(format, 0, nullptr, 0, kWaveCallbackFunction);
    }
    // Writes a block of frames whose left channel is `left` and right channel `right` (the first left sample
    // can be set apart).
    bool WriteBlock(uint32_t frames, float left, float right, float firstLeft) {
        // The guard matters for a block of zero frames, where l[0] would index an empty vector.
        // Two channel pointers are passed even when the open format is mono.
        std::vector<float> l(frames, left), r(frames, right);
        if (frames > 0)
            l[0] = firstLeft;
        float* channels[2] = {l.data(), r.data()};
        return m_device->WriteSamples(channels, frames);
    }
    size_t BuffersWritten() {
        std::lock_guard lock(m_capture->mutex);
        return m_capture->buffersWritten;
    }
    // Returns a copy made under the lock, so assertions can read the samples without holding the
    // mutex.
    std::vector<int16_t> Samples() {
        std::lock_guard lock(m_capture->mutex);
        return m_capture->samples;
    }

    std::shared_ptr<CVirtualEngineClock> m_clock = std::make_shared<CVirtualEngineClock>();
    std::shared_ptr<CCaptureWaveSink::SShared> m_capture = std::make_shared<CCaptureWaveSink::SShared>();
    std::unique_ptr<CVstOutWaveDevice> m_device = std::make_unique<CVstOutWaveDevice>();
};

TEST_F(WaveOutputTest, BufferSizeFollowsTheFormat) {
    struct SCase {
        uint32_t rate;
        uint16_t channels, bits;
        uint32_t size;
    };
    // A buffer holds a fiftieth of a second: 176400 / 50 = 3528 bytes. At 44091 Hz that would be
    // 3527.28 bytes, or 881.82 frames, and the expected size is 882 whole frames.
    for (const SCase& c : {SCase{44100, 2, 16, 3528}, SCase{48000, 2, 16, 3840}, SCase{22050, 1, 8, 441},
                           SCase{44091, 2, 16, 3528}}) {
        SCOPED_TRACE(c.rate);
        auto device = std::make_unique<CVstOutWaveDevice>();
        ASSERT_TRUE(
            device->Open(MakeFormat(c.rate, c.channels, c.bits), 0, nullptr, 0, kWaveCallbackFunction));
        EXPECT_EQ(device->GetBufferCount(), CVstOutWaveDevice::kBufferCount);
        EXPECT_EQ(device->GetBufferSize(), c.size);
        EXPECT_EQ(device->BusyCount(), 0);
        EXPECT_TRUE(device->Close());
        EXPECT_EQ(device->GetBufferCount(), 0u);
    }
}

TEST_F(WaveOutputTest, OnlyFunctionNotificationAndPlayableFormatsOpen) {
    struct SCase {
        uint32_t flags;
        SWaveFormat format;
        bool opens;
    };
    // Each refused row differs from the accepted first row in a single respect: the notification
    // flags, the 24-bit depth or the zero rate.
    for (const SCase& c : {SCase{kWaveCallbackFunction, kCd, true}, SCase{kWaveCallbackEvent, kCd, false},
                           SCase{kWaveCallbackWindow, kCd, false}, SCase{0, kCd, false},
                           SCase{kWaveCallbackFunction, MakeFormat(44100, 2, 24), false},
                           SCase{kWaveCallbackFunction, MakeFormat(0, 2, 16), false}}) {
        SCOPED_TRACE(c.flags);
        CVstOutWaveDevice device;
        EXPECT_EQ(device.Open(c.format, 0, nullptr, 0, c.flags), c.opens);
        EXPECT_EQ(device.IsOpen(), c.opens);
        EXPECT_EQ(device.GetFormat() != nullptr, c.opens);
    }
}

TEST_F(WaveOutputTest, SamplesAreClampedAndStoredLittleEndian) {
    struct SCase {
        float in;
        int16_t out;
    };
    // Full scale is not symmetric: 0.5 gives 16383, just under half of 32767, while -0.5 gives
    // -16384, exactly half of -32768.
    for (const SCase& c : {SCase{1.5f, 32767}, SCase{-2.0f, -32768}, SCase{0.0f, 0}, SCase{1.0f, 32767},
                           SCase{-1.0f, -32768}, SCase{0.5f, 16383}, SCase{-0.5f, -16384}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CVstOutWaveDevice::ConvertSample(c.in), c.out);
    }
    ASSERT_TRUE(Open());
    // One 882-frame block fills exactly one buffer.
    ASSERT_TRUE(WriteBlock(882, 1.5f, -2.0f, 0.5f));
    EXPECT_EQ(BuffersWritten(), 1u);
    EXPECT_EQ(m_device->BusyCount(), 1);
    const std::vector<int16_t> samples = Samples();
    ASSERT_EQ(samples.size(), 882u * 2);
    EXPECT_EQ(samples[0], 16383);
    EXPECT_EQ(samples[1], -32768);
    EXPECT_EQ(samples[2], 32767);
    EXPECT_EQ(samples.back(), -32768);
}

TEST_F(WaveOutputTest, EightBitAndMonoFormatsStoreWhatFits) {
    ASSERT_TRUE(Open(MakeFormat(44100, 1, 8)));
    // Left is 1.0 then -1.0 while right stays at 1.0, so a right channel mixed in or picked by
    // mistake would show in the second sample.
    ASSERT_TRUE(WriteBlock(2, -1.0f, 1.0f, 1.0f));
    // Mono keeps the left channel: 32767 / 256 + 128 = 255 and -32768 / 256 + 128 = 0.
    const std::vector<int16_t> samples = Samples();
    // The capture reports 8-bit bytes widened to 16 bits, as (byte - 128) * 256: 255 becomes 32512
    // and 0 becomes -32768.
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0], (255 - 128) * 256);
    EXPECT_EQ(samples[1], -128 * 256);
}

TEST_F(WaveOutputTest, BuffersComeBackAfterTheirDurationOnTheClock) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(WriteBlock(882 * 2, 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(m_device->BusyCount(), 2);
    // The clock counts microseconds and a buffer lasts 20000 of them, so one short of that must
    // free nothing. The second buffer starts when the first ends, so it comes back at 40000.
    m_clock->AdvanceBy(19999);
    EXPECT_EQ(m_device->BusyCount(), 2);
    m_clock->AdvanceBy(1);
    EXPECT_EQ(m_device->BusyCount(), 1);
    m_clock->AdvanceBy(20000);
    EXPECT_EQ(m_device->BusyCount(), 0);
    uint64_t played = 0;
    ASSERT_TRUE(m_device->GetPosition(played));
    EXPECT_EQ(played, 2u * 3528);
}

TEST_F(WaveOutputTest, AFullPoolDropsTheRestOfABlockAndTheNextBlockPlays) {
    ASSERT_TRUE(Open());
    // Nine single-buffer blocks leave one of the ten buffers free, as the clock stands still and
    // none comes back.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(WriteBlock(882, 0.1f, 0.1f, 0.1f));
    // Three chunks, one free buffer: the first chunk plays, the rest of the block is lost.
    EXPECT_FALSE(WriteBlock(882 * 3, 0.2f, 0.2f, 0.2f));
    EXPECT_EQ(BuffersWritten(), 10u);
    EXPECT_FALSE(WriteBlock(882, 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(BuffersWritten(), 10u);
    // One buffer's duration frees one buffer, and the next block takes it. Its 0.3 samples end the
    // recording, which shows that the dropped 0.2 chunks were not kept for later.
    m_clock->AdvanceBy(20000);
    EXPECT_EQ(m_device->BusyCount(), 9);
    EXPECT_TRUE(WriteBlock(882, 0.3f, 0.3f, 0.3f));
    EXPECT_EQ(BuffersWritten(), 11u);
    EXPECT_EQ(Samples().back(), CVstOutWaveDevice::ConvertSample(0.3f));
}

TEST_F(WaveOutputTest, ResetReportsEveryQueuedBufferDone) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(WriteBlock(882 * 4, 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(m_device->BusyCount(), 4);
    // The clock has not moved, so only Reset can have returned the four buffers.
    EXPECT_TRUE(m_device->Reset());
    EXPECT_EQ(m_device->BusyCount(), 0);
}

TEST_F(WaveOutputTest, TheCallbackHearsOpenDoneAndClose) {
    struct SHeard {
        std::vector<uint32_t> messages;
        std::vector<uintptr_t> headers;
    } heard;
    // The lambda captures nothing and finds its record through the instance value, which carries
    // the address of heard. For kWaveDone, param1 is the address of the finished header.
    auto callback = [](COutWaveDevice*, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t) {
        auto* h = reinterpret_cast<SHeard*>(instance);
        h->messages.push_back(message);
        if (message == kWaveDone)
            h->headers.push_back(param1);
    };
    COutWaveDevice device;
    ASSERT_TRUE(device.Open(kCd, 0, callback, reinterpret_cast<uintptr_t>(&heard), kWaveCallbackFunction));
    std::vector<char> data(400, 0);
    SWaveHeader header;
    header.data = data.data();
    header.bufferLength = header.bytesRecorded = uint32_t(data.size());
    EXPECT_FALSE(device.Write(&header)); // not prepared
    ASSERT_TRUE(device.PrepareHeader(&header));
    ASSERT_TRUE(device.Write(&header));
    // 400 bytes last about 2.3 ms at 176400 bytes per second, so one second is ample. The refused
    // Write must leave no message, hence a single kWaveDone below.
    m_clock->AdvanceBy(1000000);
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(heard.messages, (std::vector<uint32_t>{kWaveOpen, kWaveDone, kWaveClose}));
    EXPECT_EQ(heard.headers, std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(&header)});
    EXPECT_EQ(device.OnMessage(960, 0, 0), 3);
}

TEST(NullWaveSinkTest, ReportsEachBufferDoneAfterItsDuration) {
    auto clock = std::make_shared<CVirtualEngineClock>();
    std::unique_ptr<IWaveSink> sink = CreateNullWaveSink(clock);
    std::vector<SWaveHeader*> done;
    ASSERT_TRUE(sink->Open(kCd, [&](SWaveHeader* header) { done.push_back(header); }));
    SWaveHeader first, second;
    // Both buffers are queued at time zero, yet the second is due at 200 ms, not 100, because the
    // sink plays them one after the other.
    first.bufferLength = second.bufferLength = 176400 / 10; // 100 ms each
    ASSERT_TRUE(sink->Write(&first));
    ASSERT_TRUE(sink->Write(&second));
    clock->AdvanceBy(99999);
    EXPECT_TRUE(done.empty());
    clock->AdvanceBy(1);
    EXPECT_EQ(done, std::vector<SWaveHeader*>{&first});
    clock->AdvanceBy(100000);
    EXPECT_EQ(done, (std::vector<SWaveHeader*>{&first, &second}));
    // The headers and the done list are declared after the sink and so are destroyed before it;
    // closing here ends its use of them while they still exist.
    sink->Close();
}

} // namespace
