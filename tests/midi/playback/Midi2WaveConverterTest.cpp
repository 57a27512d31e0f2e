// The offline MIDI-to-WAVE conversion: the result codes with their messages and which files stay, a missing
// or unusable SoundFont, unreadable MIDI, an unwritable target, and the G-major fixture rendered through
// FluidSynth's file renderer compared with FluidSynth's own command-line renderer.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GMajorRepeatFixture.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/playback/sampler/WaveFileWriter.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "score/undo/Operation.h"
#include "tests/platform/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// One message box as it was asked for, kept so that a test can compare text, caption and icon
// afterwards.
struct SShown {
    std::string text;
    std::string caption;
    uint32_t style;
};

// Stands in for the real message box, so a failing conversion does not wait for a user: each
// request is stored in order and answered with OK at once.
class CRecordingPresenter : public IMessageBoxPresenter {
public:
    int Show(const std::string& text, const std::string& caption, uint32_t style) override {
        shown.push_back({text, caption, style});
        return MessageBoxResult::Ok;
    }
    std::vector<SShown> shown;
};

struct SWave {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> samples;
    // Samples are interleaved, so 88200 samples on two channels are 44100 frames. A file that
    // could not be read has 0 channels and gives 0 frames instead of a division by zero.
    size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
    // The largest absolute sample of the frames in [from, to) seconds.
    int Peak(double from, double to) const {
        int peak = 0;
        // The time is cut to a whole frame before it is multiplied by the channels, so the range
        // starts on the first channel: 0.25 s at 44100 Hz stereo is frame 11025, index 22050. The
        // end is clamped to the samples present, and a range wholly past them gives a peak of 0.
        const size_t first = static_cast<size_t>(from * rate) * channels;
        const size_t last = std::min(samples.size(), static_cast<size_t>(to * rate) * channels);
        for (size_t i = first; i < last; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        return peak;
    }
};

// Reads a little-endian number from its highest byte down: 44 AC 00 00 gives 0xAC44, or 44100. The
// cast to uint8_t keeps a negative char from filling the upper bits. There is no range check, so
// the caller must know that four bytes follow.
uint32_t Le32(const std::vector<char>& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Walks the RIFF chunks for "fmt " and "data"; channels stay 0 when the file is not a PCM WAVE file.
SWave ReadWave(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SWave wave;
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" ||
        std::string(bytes.data() + 8, 4) != "WAVE")
        return wave;
    // The first chunk starts after the 12 bytes of "RIFF", size and "WAVE". Each needs 8 bytes for
    // its id and size before it can be looked at.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.data() + at, 4);
        const size_t size = Le32(bytes, at + 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file has ends the walk; what was read from
        // earlier chunks stays.
        if (body + size > bytes.size())
            break;
        if (id == "fmt " && size >= 16) {
            // Within the "fmt " body the channel count is at offset 2, the sample rate at 4 and
            // the bits per sample at 14, which is why at least 16 bytes are required.
            wave.channels = static_cast<uint8_t>(bytes[body + 2]) | static_cast<uint8_t>(bytes[body + 3])
                                                                        << 8;
            wave.rate = static_cast<int>(Le32(bytes, body + 4));
            wave.bits = static_cast<uint8_t>(bytes[body + 14]) | static_cast<uint8_t>(bytes[body + 15]) << 8;
        } else if (id == "data") {
            // An odd last byte is left out: a size of 5 gives two samples and copies 4 bytes.
            wave.samples.resize(size / 2);
            std::memcpy(wave.samples.data(), bytes.data() + body, wave.samples.size() * 2);
        }
        // RIFF chunks are padded to an even length, and the padding is not part of the size: a
        // body of 5 bytes is followed by the next chunk 6 bytes on.
        at = body + size + (size & 1);
    }
    return wave;
}

// The seconds a standard MIDI file plays: the latest end of its tracks, through its tempo changes.
double MidiSeconds(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads count bytes with the highest first, as MIDI files store numbers. The at() calls throw
    // on a file that ends too early, so a broken fixture fails the test instead of giving a false
    // length.
    auto be = [&](size_t at, int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | bytes.at(at + i);
        return value;
    };
    // Taken as ticks per quarter note; the sums at the end depend on that.
    const uint32_t division = be(12, 2);
    std::vector<std::pair<uint64_t, uint32_t>> tempos; // tick, microseconds per quarter
    uint64_t endTick = 0;
    // The header chunk is 8 bytes of id and size and 6 of data, so the first track starts at 14.
    // Each track counts its ticks from 0 again.
    for (size_t at = 14; at + 8 <= bytes.size();) {
        const size_t end = at + 8 + be(at + 4, 4);
        uint64_t tick = 0;
        uint8_t running = 0;
        for (size_t i = at + 8; i < end;) {
            // Variable-length number: seven bits a byte, and a set high bit says that another byte
            // follows. 0x83 0x60 is 3 * 128 + 96 = 480 ticks.
            uint32_t delta = 0;
            do
                delta = (delta << 7) | (bytes.at(i) & 0x7F);
            while (bytes.at(i++) & 0x80);
            tick += delta;
            uint8_t status = bytes.at(i);
            // A byte without the high bit is already the first data byte of an event that repeats
            // the last status, so the position stays where it is and the running status is used.
            if (status & 0x80)
                ++i;
            else
                status = running;
            // Meta and system exclusive events carry their own length. A meta event has a type
            // byte before it, which must be consumed first.
            if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                const uint8_t type = status == 0xFF ? bytes.at(i++) : 0;
                uint32_t length = 0;
                do
                    length = (length << 7) | (bytes.at(i) & 0x7F);
                while (bytes.at(i++) & 0x80);
                // Type 0x51 is a tempo change with three bytes of microseconds per quarter: 07 A1
                // 20 is 500000.
                if (status == 0xFF && type == 0x51)
                    tempos.emplace_back(tick, be(i, 3));
                i += length;
            } else {
                // Remembered for channel messages alone, so a meta event between two notes does
                // not disturb the running status.
                running = status;
                // Program change (0xC0) and channel pressure (0xD0) have one data byte, the other
                // channel messages two.
                i += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            }
        }
        endTick = std::max(endTick, tick);
        at = end;
    }
    // Changes can come from several tracks, and the sum below needs them in order of time.
    std::sort(tempos.begin(), tempos.end());
    double seconds = 0.0;
    uint64_t from = 0;
    // Until the first tempo change a MIDI file plays at 120 quarters a minute, which is 500000
    // microseconds each.
    uint32_t tempo = 500000;
    for (const auto& [tick, value] : tempos) {
        if (tick >= endTick)
            break;
        // Ticks times microseconds per quarter, divided by ticks per quarter: 960 ticks at
        // division 480 and tempo 500000 are 1 second. The conversion to double comes first, so
        // nothing is cut off by integer division.
        seconds += double(tick - from) * tempo / division / 1e6;
        from = tick;
        tempo = value;
    }
    return seconds + double(endTick - from) * tempo / division / 1e6;
}

// Builds the expected message from the string table. The string must contain "%s"; without it
// replace throws and the test fails.
std::string Formatted(uint32_t id, const std::string& value) {
    std::string text = LoadString(id);
    text.replace(text.find("%s"), 2, value);
    return text;
}

// Replaces any older contents. The stream is a temporary that closes at the end of the statement,
// so the file is complete on return.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The result the fake conversion answers, and whether it writes the WAVE file first.
int32_t g_fakeResult = 0;
bool g_fakeWrites = true;
// Takes the place of the real conversion. It expects the target path in both arguments and leaves
// the MIDI file alone, so a MIDI file gone afterwards was deleted by the converter.
int32_t FakeMidi2Wave(const char*, const char* wavePath, const char* wavePathAgain) {
    EXPECT_STREQ(wavePath, wavePathAgain);
    if (g_fakeWrites)
        WriteText(wavePath, "new sound");
    return g_fakeResult;
}

class Midi2WaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxPresenter(&m_presenter);
        m_midi = m_home.Root() / "temp.mid";
        m_wave = m_home.Root() / "out.wav";
    }
    // All three settings are process-wide, and the presenter is a member of this fixture, so it
    // must be unhooked before it is destroyed.
    void TearDown() override {
        SetMessageBoxPresenter(nullptr);
        SetMidi2WaveFunction(nullptr);
        SetConversionSoundFontPath({});
    }
    // The G-major fixture's sounding performance as a standard MIDI file.
    void WriteFixtureMidi(const fs::path& path) {
        CGMajorRepeatFixture fixture;
        fixture.Build();
        // Checked here, so that a failed save is reported as such and not just as a puzzling
        // conversion result.
        EXPECT_TRUE(CMidiFileWriter(fixture.document.midi.get()).Save(0, path.string()));
    }
    bool HasSoundFont() const { return !FindConversionSoundFont().empty(); }

    CTestHome m_home;
    CRecordingPresenter m_presenter;
    fs::path m_midi;
    fs::path m_wave;
};

TEST_F(Midi2WaveTest, EachResultShowsItsMessageAndKeepsTheWaveFileOnlyWhenDone) {
    SetMidi2WaveFunction(FakeMidi2Wave);
    struct SRow {
        int32_t result;
        uint32_t message; // 0: none
        uint32_t icon;
    };
    // Results 1 and 2 share a message, as do 4 and 5. Result 6 has a message without the error
    // icon 0x10, while 7 and -1 fail silently, yet lose the WAVE file like the others.
    const SRow rows[] = {{0, 0, 0},      {1, 391, 0x10}, {2, 391, 0x10}, {3, 392, 0x10}, {4, 393, 0x10},
                         {5, 393, 0x10}, {6, 394, 0},    {7, 0, 0},      {-1, 0, 0}};
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.result);
        m_presenter.shown.clear();
        WriteText(m_midi, "MThd");
        g_fakeResult = row.result;
        // The fake writes the target in each row, so a missing file after a nonzero result was
        // removed by the converter.
        g_fakeWrites = true;
        EXPECT_EQ(CMidi2WaveConverter(m_midi.string(), m_wave.string()).Convert(), row.result);
        EXPECT_FALSE(fs::exists(m_midi));
        EXPECT_EQ(fs::exists(m_wave), row.result == 0);
        if (row.message == 0) {
            EXPECT_TRUE(m_presenter.shown.empty());
            // Row 0 leaves its WAVE file behind, so the row for result 1 starts with a file at the
            // target, which must be gone afterwards too.
            continue;
        }
        ASSERT_EQ(m_presenter.shown.size(), 1u);
        EXPECT_EQ(m_presenter.shown[0].text, Formatted(row.message, m_wave.string()));
        EXPECT_EQ(m_presenter.shown[0].caption, "MIDI to WAVE conversion");
        // The mask picks the icon out of the style, so the choice of buttons does not matter to
        // the test.
        EXPECT_EQ(m_presenter.shown[0].style & MessageBoxStyle::IconMask, row.icon);
        fs::remove(m_wave);
    }
}

TEST_F(Midi2WaveTest, AFailureThatNeverTouchedTheTargetLeavesTheExistingFile) {
    SetMidi2WaveFunction(FakeMidi2Wave);
    WriteText(m_wave, "old sound");
    WriteText(m_midi, "MThd");
    g_fakeResult = 4;
    // Nothing is written this time, so the file at the target is still the old one. A converter
    // that deleted the target after any failure would lose the user's earlier sound.
    g_fakeWrites = false;
    EXPECT_EQ(CMidi2WaveConverter(m_midi.string(), m_wave.string()).Convert(), 4);
    EXPECT_EQ(ReadText(m_wave), "old sound");
    EXPECT_FALSE(fs::exists(m_midi));
}

TEST_F(Midi2WaveTest, AMissingOrUnusableSoundFontIsNamedAndTheMidiFileStillGoes) {
    struct SRow {
        const char* soundFont;
        const char* contents; // null: no file
        uint32_t message;
    };
    const SRow rows[] = {{"missing.sf2", nullptr, 389}, {"broken.sf2", "not a SoundFont", 390}};
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.message);
        m_presenter.shown.clear();
        const fs::path soundFont = m_home.Root() / row.soundFont;
        if (row.contents)
            WriteText(soundFont, row.contents);
        SetConversionSoundFontPath(soundFont.string());
        // Written anew for each row, because the conversion deletes it even when it fails.
        WriteFixtureMidi(m_midi);
        CMidi2WaveConverter(m_midi.string(), m_wave.string()).Convert();
        EXPECT_FALSE(fs::exists(m_midi));
        EXPECT_FALSE(fs::exists(m_wave));
        ASSERT_EQ(m_presenter.shown.size(), 1u);
        // The message names the SoundFont and not the WAVE file, unlike the messages for the
        // numbered results.
        EXPECT_EQ(m_presenter.shown[0].text, Formatted(row.message, soundFont.string()));
        EXPECT_EQ(m_presenter.shown[0].caption, "MIDI to WAVE conversion");
    }
}

TEST_F(Midi2WaveTest, BadMidiOrAnUnwritableTargetFailsWithoutAWaveFile) {
    if (!HasSoundFont())
        GTEST_SKIP() << "the General MIDI SoundFont is not installed";
    struct SRow {
        const char* midi; // null: no MIDI file
        std::string wave;
        int32_t result;
        uint32_t message;
    };
    // The parent folder does not exist, so the target cannot be created.
    const std::string unwritable = (m_home.Root() / "no-such-folder" / "out.wav").string();
    const SRow rows[] = {
        {nullptr, m_wave.string(), 1, 391},
        {"MThd garbage that is no MIDI file", m_wave.string(), 2, 391},
        {"", unwritable, 4, 393},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.result);
        m_presenter.shown.clear();
        // Runs before each of the two calls, because Convert deletes the MIDI file. Null leaves no
        // file, an empty string stands for the valid fixture, and other text is written as it is.
        auto prepare = [&] {
            if (row.midi == nullptr)
                fs::remove(m_midi);
            else if (*row.midi != '\0')
                WriteText(m_midi, row.midi);
            else
                WriteFixtureMidi(m_midi);
        };
        prepare();
        EXPECT_EQ(Midi2Wave(m_midi.c_str(), row.wave.c_str(), row.wave.c_str()), row.result);
        EXPECT_FALSE(fs::exists(row.wave));
        prepare();
        EXPECT_EQ(CMidi2WaveConverter(m_midi.string(), row.wave).Convert(), row.result);
        EXPECT_FALSE(fs::exists(row.wave));
        EXPECT_FALSE(fs::exists(m_midi));
        // Both calls have run by now, so one message in all means that Midi2Wave reports by its
        // result alone and the converter class is what shows the box.
        ASSERT_EQ(m_presenter.shown.size(), 1u);
        EXPECT_EQ(m_presenter.shown[0].text, Formatted(row.message, row.wave));
    }
    EXPECT_TRUE(fs::is_empty(m_home.Root() / "home"));
}

TEST_F(Midi2WaveTest, TheFixtureRendersItsLengthWithSoundAsFluidSynthItselfDoes) {
    if (!HasSoundFont())
        GTEST_SKIP() << "the General MIDI SoundFont is not installed";
    WriteFixtureMidi(m_midi);
    // Measured before the conversion, which deletes the MIDI file; the copy made below serves the
    // second renderer.
    const double seconds = MidiSeconds(m_midi);
    const fs::path reference = m_home.Root() / "reference.wav";
    const fs::path kept = m_home.Root() / "kept.mid";
    fs::copy_file(m_midi, kept);
    // Guards the checks below: with a very short piece the loop over its loudness would prove
    // little.
    EXPECT_GT(seconds, 10.0);
    // An older file at the target is replaced whole.
    WriteText(m_wave, "old sound");
    EXPECT_EQ(CMidi2WaveConverter(m_midi.string(), m_wave.string()).Convert(), 0);
    EXPECT_TRUE(m_presenter.shown.empty());
    EXPECT_FALSE(fs::exists(m_midi));
    const SWave wave = ReadWave(m_wave);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.rate, 44100);
    EXPECT_EQ(wave.bits, 16);
    // The piece's length, and the few seconds FluidSynth's player lets the last notes ring on after it.
    EXPECT_GE(wave.Frames() / 44100.0, seconds);
    EXPECT_LE(wave.Frames() / 44100.0, seconds + 3.0);
    // Some note sounds throughout the piece (the bass holds whole notes, the treble plays over its rest).
    for (double at = 0.0; at + 0.25 < seconds; at += 0.25)
        EXPECT_GT(wave.Peak(at, at + 0.25), 300) << at;
    // Nothing else in the folder: the renderer's temporary file went with the rename.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_home.Root()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u); // out.wav and kept.mid

    // The checks above need just the SoundFont and have run by now; the program is needed for the
    // comparison alone.
    if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "FluidSynth's command-line program is not installed";
    // The options turn off MIDI input and the interactive shell and render to a file. The paths
    // are in single quotes so that spaces in them survive the shell.
    const std::string command = "fluidsynth -ni -F '" + reference.string() + "' -r 44100 '" +
                                GetConversionSoundFontPath() + "' '" + kept.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const SWave theirs = ReadWave(reference);
    EXPECT_EQ(theirs.channels, 2);
    // Lengths may differ by 64 frames, about 1.5 ms at 44100 Hz. The samples themselves are not
    // compared.
    EXPECT_NEAR(static_cast<double>(wave.Frames()), static_cast<double>(theirs.Frames()), 64.0);
}

} // namespace
