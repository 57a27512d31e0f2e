#include "midi/playback/engine/SystemDevices.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/platform/TestEnvironment.h"

namespace {

constexpr uint32_t NoteOn(uint32_t key, uint32_t velocity, uint32_t channel = 0) {
    return 0x90 | channel | key << 8 | velocity << 16;
}

bool HasAlsaSequencer() {
    return std::filesystem::exists("/dev/snd/seq");
}

TEST(SystemDevices, PortNamesDropTheSequencerNumbers) {
    const struct {
        const char* given;
        const char* stable;
    } cases[] = {
        {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
        {"USB Keys:USB Keys MIDI 1 24:0", "USB Keys:USB Keys MIDI 1"},
        {"Plain name", "Plain name"},
        {"Name 1:x", "Name 1:x"},
        {"Name :0", "Name :0"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StablePortName(c.given), c.stable) << c.given;
}

TEST(SystemDevices, ShortMessageLengths) {
    const struct {
        uint32_t message;
        size_t length;
    } cases[] = {{0x007F3C90, 3}, {0x00003C80, 3}, {0x000005C0, 2}, {0x000040D3, 2}, {0x00400BE0, 3},
                 {0x000000F0, 0}, {0x000000F7, 0}, {0x0000003C, 0}, {0x000000FC, 1}, {0x000000F8, 1},
                 {0x000012F3, 2}, {0x000102F2, 3}, {0x000000FF, 1}, {0x000000F4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ShortMessageLength(c.message), c.length) << std::hex << c.message;
}

// Without an ALSA sequencer (no /dev/snd/seq, as on CI) the provider offers no ports and the synthesizer
// alone; nothing throws, and the synthesizer opens and takes messages with no audio device.
TEST(SystemDevices, WithoutSequencerOnlyTheSynthesizer) {
    auto provider = CreateSystemDeviceProvider();
    std::vector<std::unique_ptr<IEngineOutput>> outputs;
    std::vector<std::unique_ptr<IEngineInput>> inputs;
    ASSERT_NO_THROW(outputs = provider->CreateOutputs());
    ASSERT_NO_THROW(inputs = provider->CreateInputs());
    ASSERT_FALSE(outputs.empty());
    // The synthesizer comes after every port.
    EXPECT_EQ(outputs.back()->GetName(), kBuiltInSynthName);
    EXPECT_EQ(outputs.back()->GetTechnology(), 7);
    for (size_t i = 0; i + 1 < outputs.size(); ++i)
        EXPECT_EQ(outputs[i]->GetTechnology(), 1);
    if (HasAlsaSequencer())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    EXPECT_EQ(outputs.size(), 1u);
    EXPECT_TRUE(inputs.empty());
    EXPECT_FALSE(SystemHasAlsaOutputPort());

    IEngineOutput& synth = *outputs.back();
    EXPECT_FALSE(synth.IsOpen());
    synth.SendShort(NoteOn(60, 100)); // closed: ignored
    ASSERT_TRUE(synth.Open());
    EXPECT_TRUE(synth.IsOpen());
    EXPECT_TRUE(synth.Open()); // open again: still open
    EXPECT_EQ(synth.HasAudioDevice(), SystemSynthHasAudioDevice());
    synth.SendShort(NoteOn(60, 100));
    synth.SendShort(0x000000F0); // not a short message
    synth.SendShort(0x0000003C); // a data byte as status
    synth.Reset();
    synth.Close();
    EXPECT_FALSE(synth.IsOpen());
    synth.Close();
}

TEST(SystemDevices, MissingSoundFontFailsToOpen) {
    SSystemDeviceOptions options;
    options.alsaPorts = false;
    options.soundFontPath = "/nonexistent/none.sf2";
    options.synthSink = std::make_shared<CSynthCaptureSink>();
    auto outputs = CreateSystemDeviceProvider(options)->CreateOutputs();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_FALSE(outputs[0]->Open());
    EXPECT_FALSE(outputs[0]->IsOpen());
}

TEST(SynthRenderSink, FramesFollowTheClockWithoutDrift) {
    constexpr uint64_t kKept = 3 * kSynthSampleRate;
    CSynthCaptureSink sink(kKept);
    sink.Advance(1'000'000);
    EXPECT_EQ(sink.GetFrameCount(), kSynthSampleRate);
    // 100 steps of 1 µs: 4.41 frames in all, not 100 rounded steps.
    for (int i = 0; i < 100; ++i)
        sink.Advance(1);
    EXPECT_EQ(sink.GetFrameCount(), kSynthSampleRate + 4);
    // Nothing attached: the time passes as silence.
    EXPECT_EQ(sink.GetSamples().size(), 2 * (kSynthSampleRate + 4));
    EXPECT_EQ(sink.GetPeak(0, 2'000'000), 0.0f);
    // An absurd step is clamped, never wraps, and keeps at most the capture's limit.
    sink.Advance(UINT64_MAX);
    EXPECT_GT(sink.GetFrameCount(), kMaxFramesPerAdvance);
    EXPECT_EQ(sink.GetSamples().size(), 2 * kKept);
    sink.Advance(UINT64_MAX);
    EXPECT_EQ(sink.GetSamples().size(), 2 * kKept);
}

class SynthOnSink : public ::testing::Test {
protected:
    std::unique_ptr<IEngineOutput> MakeSynth(std::shared_ptr<CSynthRenderSink> sink) {
        SSystemDeviceOptions options;
        options.alsaPorts = false;
        options.synthSink = std::move(sink);
        auto outputs = CreateSystemDeviceProvider(options)->CreateOutputs();
        EXPECT_EQ(outputs.size(), 1u);
        return std::move(outputs.front());
    }
};

// A note sounds inside its window and the synthesizer falls silent after all-notes-off and the release.
TEST_F(SynthOnSink, CaptureHoldsTheNoteInsideItsWindow) {
    auto sink = std::make_shared<CSynthCaptureSink>();
    auto synth = MakeSynth(sink);
    ASSERT_TRUE(synth->Open());
    EXPECT_FALSE(synth->HasAudioDevice());
    sink->Advance(200'000);       // 0-200 ms: nothing played
    synth->SendShort(0x000000C0); // program 0, piano
    synth->SendShort(NoteOn(60, 110));
    synth->SendShort(NoteOn(64, 110, 9)); // a drum on channel 10 too
    sink->Advance(500'000);               // 200-700 ms: the notes
    synth->Reset();                       // all notes off
    sink->Advance(2'000'000);             // 700-2700 ms: release
    sink->Advance(500'000);               // 2700-3200 ms: silence
    // FluidSynth's effects leave a noise floor far below hearing (about 1e-7): "silent" is below 1e-5.
    EXPECT_LT(sink->GetPeak(0, 200'000), 1e-5f);
    EXPECT_GT(sink->GetPeak(220'000, 700'000), 0.01f);
    EXPECT_LT(sink->GetPeak(2'700'000, 3'200'000), 1e-5f);
    EXPECT_EQ(sink->GetFrameCount(), 3'200'000ull * kSynthSampleRate / 1'000'000);

    // A note-on of velocity 0 ends a note like a note-off.
    synth->SendShort(NoteOn(72, 100));
    sink->Advance(300'000);
    synth->SendShort(NoteOn(72, 0));
    sink->Advance(2'000'000);
    EXPECT_GT(sink->GetPeak(3'220'000, 3'500'000), 0.01f);
    EXPECT_LT(sink->GetPeak(5'300'000, 5'500'000), 1e-5f);
    synth->Close();
    // Closed: the sink keeps time as silence.
    sink->Advance(100'000);
    EXPECT_EQ(sink->GetPeak(5'500'000, 5'600'000), 0.0f);
}

// With the clock as time source every message sounds from its own time, though the sink is advanced once.
TEST_F(SynthOnSink, MessagesSoundAtTheClocksTime) {
    auto sink = std::make_shared<CSynthCaptureSink>();
    int64_t now = 0;
    sink->SetTimeSource([&now] { return now; });
    auto synth = MakeSynth(sink);
    ASSERT_TRUE(synth->Open());
    now = 250'000;
    synth->SendShort(NoteOn(60, 110));
    now = 600'000;
    synth->SendShort(NoteOn(60, 0));
    now = -5; // a clock before the sink's time renders nothing
    synth->SendShort(NoteOn(62, 0));
    sink->AdvanceTo(3'000'000);
    sink->AdvanceTo(1'000'000); // already passed
    EXPECT_EQ(sink->GetFrameCount(), 3ull * kSynthSampleRate);
    EXPECT_LT(sink->GetPeak(0, 245'000), 1e-5f);
    EXPECT_GT(sink->GetPeak(260'000, 600'000), 0.01f);
    EXPECT_LT(sink->GetPeak(2'600'000, 3'000'000), 1e-5f);
    synth->Close();
}

// Reads a WAVE file's format and the size of its data chunk.
struct SWave {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint32_t dataBytes = 0;
    bool ok = false;
};

SWave ReadWave(const std::string& path) {
    SWave wave;
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return wave;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
            std::memcpy(&wave.channels, &bytes[at + 10], 2);
            std::memcpy(&wave.rate, &bytes[at + 12], 4);
            std::memcpy(&wave.bits, &bytes[at + 22], 2);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            wave.dataBytes = size;
            wave.ok = at + 8 + size <= bytes.size();
            return wave;
        }
        at += 8 + size + (size & 1);
    }
    return wave;
}

TEST_F(SynthOnSink, FileRendererWritesTheTimeAdvanced) {
    const CTestHome folder; // removed with the file when the test ends
    const std::string path = (folder.Root() / "synth-render.wav").string();
    auto sink = std::make_shared<CSynthFileSink>(path);
    auto synth = MakeSynth(sink);
    ASSERT_TRUE(synth->Open());
    EXPECT_TRUE(sink->IsWriting());
    synth->SendShort(NoteOn(67, 100));
    sink->Advance(750'000);
    synth->SendShort(NoteOn(67, 0));
    sink->Advance(750'000);
    synth->Close(); // completes the file
    const SWave wave = ReadWave(path);
    ASSERT_TRUE(wave.ok);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.rate, kSynthSampleRate);
    EXPECT_EQ(wave.bits, 16);
    // 1.5 s, rounded up to whole blocks of 64 frames.
    const uint64_t frames = 1'500'000ull * kSynthSampleRate / 1'000'000;
    EXPECT_EQ(wave.dataBytes / 4, (frames + 63) / 64 * 64);
}

} // namespace
