#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "midi/playback/MidiPlayback.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "midi/playback/sampler/PlayerEngine.h"
#include "midi/playback/sampler/WaveDevice.h"
#include "midi/playback/sampler/WaveFileWriter.h"
#include "platform/ProgressDlg.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kChunk = 3528; // 20 ms of 44.1 kHz 16-bit stereo

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

class WaveFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("quillora-wave-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = m_dir / "out.wav";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Starts Run on a worker thread, as the progress dialog's worker would.
    void StartRun(CWaveFileWriter& writer) {
        m_worker = std::thread([this, &writer] { writer.Run(&m_progress); });
    }
    void JoinRun() { m_worker.join(); }

    fs::path m_dir, m_path;
    CProgressDlg m_progress;
    std::thread m_worker;
};

TEST_F(WaveFileWriterTest, OneSecondOfSoundGivesItsBytesTheTailAndTheRiffSize) {
    CWaveFileWriter writer(m_path.string());
    writer.AllocateBuffers(100, kChunk);
    StartRun(writer);
    writer.SetFormat(2, 44100, 16, 0);
    std::vector<char> chunk(kChunk);
    for (int i = 0; i < 50; ++i) {
        std::fill(chunk.begin(), chunk.end(), char(i + 1));
        writer.AddBuffer(chunk.data(), chunk.size());
    }
    writer.Finish();
    JoinRun();

    const uint32_t data = 176400 + CWaveFileWriter::kTailBytes;
    EXPECT_EQ(writer.GetDataByteCount(), data);
    const std::vector<uint8_t> bytes = ReadAll(m_path);
    ASSERT_EQ(bytes.size(), 44u + data);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(bytes, 4), data + 36);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(bytes, 16), 16u);
    EXPECT_EQ(Le16(bytes, 20), 1u);
    EXPECT_EQ(Le16(bytes, 22), 2u);
    EXPECT_EQ(Le32(bytes, 24), 44100u);
    EXPECT_EQ(Le32(bytes, 28), 176400u);
    EXPECT_EQ(Le16(bytes, 32), 4u);
    EXPECT_EQ(Le16(bytes, 34), 16u);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(Le32(bytes, 40), data);
    // The chunks in order, then zeros.
    EXPECT_EQ(bytes[44], 1);
    EXPECT_EQ(bytes[44 + 49 * kChunk], 50);
    EXPECT_EQ(bytes[44 + 176400 - 1], 50);
    EXPECT_TRUE(std::all_of(bytes.begin() + 44 + 176400, bytes.end(), [](uint8_t b) { return b == 0; }));

    // Python's wave module reads it as the format it claims.
    if (std::system("python3 -c 'import wave' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    const std::string check =
        "python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
        "sys.exit(0 if (w.getnchannels(),w.getframerate(),w.getsampwidth(),w.getnframes())"
        "==(2,44100,2," +
        std::to_string(data / 4) + ") else 1)\" '" + m_path.string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(WaveFileWriterTest, ChunksWithoutAFreeOrLargeEnoughBufferAreDropped) {
    CWaveFileWriter writer(m_path.string());
    writer.AllocateBuffers(2, 4);
    writer.SetFormat(1, 8000, 8, 0);
    writer.AddBuffer("toolong", 7); // larger than a buffer
    writer.AddBuffer("abcd", 4);
    writer.AddBuffer("efgh", 4);
    writer.AddBuffer("ijkl", 4); // no free buffer left
    writer.Finish();
    writer.Run(&m_progress);
    const std::vector<uint8_t> bytes = ReadAll(m_path);
    ASSERT_EQ(bytes.size(), 44u + 8 + CWaveFileWriter::kTailBytes);
    EXPECT_EQ(std::string(bytes.begin() + 44, bytes.begin() + 52), "abcdefgh");
}

TEST_F(WaveFileWriterTest, CancellingOrFailingLeavesNoNewFileAndKeepsTheOldOne) {
    struct SCase {
        const char* name;
        bool cancel;
        bool format;
        bool oldFile;
    };
    for (const SCase& c :
         {SCase{"cancelled", true, true, false}, SCase{"cancelled over a file", true, true, true},
          SCase{"finished before the format", false, false, true},
          SCase{"cancelled before the format", true, false, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove(m_path);
        if (c.oldFile)
            std::ofstream(m_path) << "old";
        CProgressDlg progress;
        CWaveFileWriter writer(m_path.string());
        writer.AllocateBuffers(4, kChunk);
        std::thread worker([&] { writer.Run(&progress); });
        if (c.format) {
            writer.SetFormat(2, 44100, 16, 0);
            std::vector<char> chunk(kChunk, 7);
            writer.AddBuffer(chunk.data(), chunk.size());
        }
        if (c.cancel)
            progress.Cancel();
        else
            writer.Finish();
        worker.join(); // ends without hanging
        EXPECT_FALSE(writer.IsRunning());
        EXPECT_EQ(fs::exists(m_path), c.oldFile);
        if (c.oldFile) {
            EXPECT_EQ(ReadAll(m_path).size(), 3u);
        }
        // Nothing but the target is left in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), c.oldFile ? 1 : 0);
    }
}

TEST_F(WaveFileWriterTest, AnUncreatableFileWritesNothingAndDeletingReturnsAtOnce) {
    // A writer that never ran is deleted at once.
    { CWaveFileWriter unused(m_path.string()); }
    CWaveFileWriter writer((m_dir / "missing" / "out.wav").string());
    writer.SetFormat(2, 44100, 16, 0);
    writer.Run(&m_progress); // returns without waiting for a finish
    writer.Run(nullptr);     // no progress dialog: nothing
    EXPECT_FALSE(fs::exists(m_dir / "missing"));
    EXPECT_EQ(writer.GetDataByteCount(), 0u);
}

// The device hands the writer every chunk of a block unless the block starts with exact silence, and the
// writer records the format the device plays.
TEST_F(WaveFileWriterTest, TheDeviceTeesBlocksThatDoNotStartSilent) {
    auto clock = std::make_shared<CVirtualEngineClock>();
    auto capture = std::make_shared<CCaptureWaveSink::SShared>();
    SetWaveSinkFactory([clock, capture] { return std::make_unique<CCaptureWaveSink>(clock, capture); });
    SWaveFormat format;
    format.channels = 2;
    format.samplesPerSec = 44100;
    format.bitsPerSample = 16;
    format.blockAlign = 4;
    format.avgBytesPerSec = 176400;
    {
        CVstOutWaveDevice device;
        ASSERT_TRUE(device.Open(format, 0, nullptr, 0, kWaveCallbackFunction));
        auto writer = std::make_unique<CWaveFileWriter>(m_path.string());
        device.SetFileWriter(writer.get());
        EXPECT_EQ(device.GetFileWriter(), writer.get());
        StartRun(*writer);

        auto write = [&](float first, float rest) {
            std::vector<float> left(882 * 2, rest), right(882 * 2, rest);
            left[0] = first;
            float* channels[2] = {left.data(), right.data()};
            EXPECT_TRUE(device.WriteSamples(channels, 882 * 2));
            clock->AdvanceBy(40000);
        };
        write(0.0f, 0.5f);  // played, not recorded
        write(0.25f, 0.5f); // two chunks recorded
        write(0.0f, 0.0f);  // trailing silence
        device.SetFileWriter(nullptr);
        EXPECT_EQ(device.GetFileWriter(), nullptr);
        JoinRun();
        {
            std::lock_guard lock(capture->mutex);
            EXPECT_EQ(capture->buffersWritten, 6u);
        }
        EXPECT_EQ(writer->GetDataByteCount(), 2 * kChunk + CWaveFileWriter::kTailBytes);
    }
    SetWaveSinkFactory(nullptr);
    const std::vector<uint8_t> bytes = ReadAll(m_path);
    ASSERT_EQ(bytes.size(), 44u + 2 * kChunk + CWaveFileWriter::kTailBytes);
    EXPECT_EQ(Le16(bytes, 22), 2u);
    EXPECT_EQ(Le32(bytes, 24), 44100u);
    EXPECT_EQ(int16_t(Le16(bytes, 44)), CVstOutWaveDevice::ConvertSample(0.25f));
    EXPECT_EQ(int16_t(Le16(bytes, 48)), CVstOutWaveDevice::ConvertSample(0.5f));
}

// The playback controller's stop clean-up detaches the writer from the player's device and deletes it; the
// deletion waits for the writer's worker, which the detach has told to finish.
TEST_F(WaveFileWriterTest, StoppingPlaybackDetachesAndDeletesTheWriter) {
    CNativeSoundsPlayer player;
    ASSERT_EQ(GetNativeSoundsPlayer(), &player);
    CVstOutWaveDevice& device = player.GetEngine().GetWaveDevice();
    CMidiPlayback playback;
    auto* writer = new CWaveFileWriter(m_path.string());
    device.SetFileWriter(writer);
    // Playback may end before the progress worker has entered Run: the stop clean-up detaches the writer
    // and its deletion waits for the promised Run instead of freeing the writer under it.
    writer->ExpectRun();
    std::thread stopper([&playback] { playback.OnStopped(); });
    while (device.GetFileWriter() != nullptr)
        std::this_thread::yield();
    StartRun(*writer);
    JoinRun();
    stopper.join();
    EXPECT_FALSE(fs::exists(m_path)); // the device was never open: no format, nothing recorded
}

} // namespace
