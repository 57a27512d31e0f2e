// The controller, transport and feeder driving the real engine on the virtual clock: the engine's messages
// reach the controller through its pump window, what the engine sends is kept by capture outputs (or heard
// by the built-in synthesizer on a capture or file sink), and time only moves when the test advances it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestRig.h"
#include "GMajorRepeatFixture.h"
#include "PlaybackFixture.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/playback/engine/SystemDevices.h"
#include "score/model/NoteChunk.h"
#include "score/spanning/TieChunkData.h"
#include "tests/platform/TestEnvironment.h"

namespace {

struct SNote {
    int64_t ms;
    bool on;
    int key;
    bool operator==(const SNote&) const = default;
};

// The note-ons (velocity above 0) and note-offs among the messages sent, with their times in milliseconds.
std::vector<SNote> NotesOf(const std::vector<CCaptureLog::SSent>& sent) {
    std::vector<SNote> notes;
    for (const CCaptureLog::SSent& entry : sent) {
        const uint32_t status = entry.message & 0xF0;
        const bool on = status == 0x90 && ((entry.message >> 16) & 0x7F) != 0;
        if (on || status == 0x80 || status == 0x90)
            notes.push_back({entry.timeUs / 1000, on, int((entry.message >> 8) & 0x7F)});
    }
    return notes;
}

[[maybe_unused]] std::string Describe(const std::vector<SNote>& notes) {
    std::string text;
    for (const SNote& note : notes)
        text += std::to_string(note.ms) + (note.on ? " on " : " off ") + std::to_string(note.key) + "; ";
    return text;
}

std::vector<int> KeysOn(const std::vector<SNote>& notes) {
    std::vector<int> keys;
    for (const SNote& note : notes)
        if (note.on)
            keys.push_back(note.key);
    return keys;
}

// Every note-on is followed by a note-off of its key (stopping may send further note-offs).
bool AllEnded(const std::vector<SNote>& notes) {
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].on && std::none_of(notes.begin() + std::ptrdiff_t(i) + 1, notes.end(),
                                        [&](const SNote& n) { return !n.on && n.key == notes[i].key; }))
            return false;
    return true;
}

// An all-notes-off controller or an output reset reached the first output.
bool Silenced(const CCaptureLog& log) {
    for (const CCaptureLog::SSent& sent : log.GetSentTo(0))
        if ((sent.message & 0xF0) == 0xB0 && ((sent.message >> 8) & 0x7F) == 123)
            return true;
    return log.GetResetCount(0) > 0;
}

// The controller on the real engine: the rig's clock and capture outputs (the MIDI Mapper plays on the first,
// "Port A"), loaded with the controller's own pump window.
class CEngineController {
public:
    CEngineController() : rig({{"Port A", 1}, {"Synthesizer", 7}}, {"Keyboard In"}, {}, false) {
        playback = GetMidiPlayback();
        window = dynamic_cast<CPumpMessageTarget*>(playback->GetWindow());
        loaded = window != nullptr && playback->LoadTimerLibrary();
    }
    ~CEngineController() {
        DeleteMidiPlayback();
        DeleteMidiDeviceManager();
    }
    // Moves the clock on in steps of 10 ms, delivering what the engine posted and running due timers.
    void Advance(int64_t milliseconds) {
        for (int64_t done = 0; done < milliseconds; done += 10) {
            rig.clock->AdvanceBy(10'000);
            window->AdvanceTime(10);
            window->DeliverPosted();
        }
    }
    std::vector<SNote> Notes() const { return NotesOf(rig.log->GetSentTo(0)); }

    CEngineTestRig rig;
    CMidiPlayback* playback = nullptr;
    CPumpMessageTarget* window = nullptr;
    bool loaded = false;
};

// The MIDI model tests' sequence (one part, four systems of 480 ticks at 120 ticks per quarter and 600,000 µs
// a quarter: 5 ms a tick, 2.4 s a system) on the real engine.
class EnginePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.loaded);
        document.instruments.SetDocument(&document);
        part = document.AddPart(3, 4);
        instrument = document.instruments.CreateInstrument();
        instrument->SetChannel(0);
    }
    void Note(int system, int32_t time, int32_t duration, int32_t key) {
        auto note = std::make_unique<CMidiNote>(document.midi.NewObjectId(), key, 80, time, duration);
        note->SetInstrument(instrument);
        part->GetSystem(system)->GetMeasure(1)->AddEvent(std::move(note));
    }
    CMidi& Midi() { return document.midi; }

    CEngineController engine;
    CPlaybackDocument document;
    CMidiPart* part = nullptr;
    CMidiInstrument* instrument = nullptr;
};

TEST_F(EnginePlayback, PlaysEachNoteAtItsTimeThenStopsAndRewindsAtTheEnd) {
    Note(0, 0, 120, 60);
    Note(1, 0, 240, 62);
    Midi().Play();
    EXPECT_TRUE(Midi().IsPlaying());
    engine.Advance(4500);
    const std::vector<SNote> expected{{0, true, 60}, {600, false, 60}, {2400, true, 62}, {3600, false, 62}};
    const std::vector<SNote> notes = engine.Notes();
    ASSERT_GE(notes.size(), expected.size()) << Describe(notes);
    EXPECT_EQ(std::vector<SNote>(notes.begin(), notes.begin() + 4), expected);
    EXPECT_FALSE(Midi().IsPlaying());
    EXPECT_TRUE(Midi().GetTransport(false)->IsRewound());
    // The highlights went on and off with the notes.
    int lit = 0;
    for (const auto& highlight : document.highlights)
        lit += highlight.on ? 1 : -1;
    EXPECT_EQ(lit, 0);
    EXPECT_GE(document.highlights.size(), 4u);
}

TEST_F(EnginePlayback, StopSilencesAndNothingMoreIsSent) {
    Note(0, 0, 960, 60);
    Note(1, 0, 120, 62);
    Midi().Play();
    engine.Advance(1000);
    Midi().StopPlayback();
    EXPECT_FALSE(Midi().IsPlaying());
    EXPECT_TRUE(Silenced(*engine.rig.log));
    engine.Advance(3000);
    EXPECT_EQ(KeysOn(engine.Notes()), std::vector<int>{60});
}

TEST_F(EnginePlayback, LocatingWhilePlayingRestartsThere) {
    Note(0, 0, 120, 60);
    Note(1, 0, 120, 62);
    Note(2, 0, 120, 64);
    Midi().Play();
    engine.Advance(1000);
    Midi().GetTransport(false)->Locate(960);
    EXPECT_TRUE(Midi().IsPlaying());
    engine.Advance(3000);
    EXPECT_EQ(KeysOn(engine.Notes()), (std::vector<int>{60, 64}));
    EXPECT_FALSE(Midi().IsPlaying());
}

// The range is the second system: it plays once and rewinds to its start.
TEST_F(EnginePlayback, ReachingTheRangeEndStopsAndRewinds) {
    Note(0, 0, 120, 60);
    Note(1, 0, 120, 62);
    Note(2, 0, 120, 64);
    Midi().SetPlayRange(1, 1, false, false);
    Midi().Play();
    engine.Advance(5000);
    EXPECT_FALSE(Midi().IsPlaying());
    EXPECT_EQ(KeysOn(engine.Notes()), std::vector<int>{62});
    EXPECT_EQ(Midi().GetTransport(false)->GetPosition(), 480);
}

// With the loop on, the range plays again and again until stopped, each note switched off.
TEST_F(EnginePlayback, ALoopedRangePlaysAgainUntilStopped) {
    Note(0, 0, 120, 60);
    Note(1, 0, 120, 62);
    Note(2, 0, 120, 64);
    Midi().SetPlayRange(1, 1, false, true);
    Midi().Play();
    engine.Advance(4000);
    EXPECT_TRUE(Midi().IsPlaying());
    Midi().StopPlayback();
    const std::vector<SNote> notes = engine.Notes();
    EXPECT_EQ(KeysOn(notes), (std::vector<int>{62, 62}));
    EXPECT_TRUE(AllEnded(notes)) << Describe(notes);
}

// The G-major fixture (columns 0 1 0 1 2, ticks of 5 ms up to the last column, which has quarter = 60) on the
// real engine.
class EngineRepeatPlayback : public ::testing::Test, public CGMajorRepeatFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.loaded);
        Build();
    }

    CEngineController engine;
};

TEST_F(EngineRepeatPlayback, HintsCarryTheUnfoldedPositionsAndANoteHeldAcrossTheRepeatEndsAtIt) {
    // The half B4 that ends column 1 is tied into a B4 added to the whole G4 of column 2: on the first pass
    // it is still held when the repeat jumps back.
    CNoteChunk* heldB4 = nullptr;
    Edit([&] {
        heldB4 = CNoteChunk::InsertNoteChunk(&transaction, wholeG4->GetStemChunk(),
                                             WordOf(document.Measure(2, 0), {6, 4}));
        ASSERT_NE(heldB4, nullptr);
        heldB4->SetVelocityWithUndo(&transaction, 85);
    });
    Edit([&] { ASSERT_NE(CreateTie(&transaction, halfB4, heldB4), nullptr); });

    CMidi* midi = document.midi.get();
    CMidiPart* part = midi->GetPart(0);
    std::vector<int> columns;
    std::vector<int32_t> times;
    document.viewHint = [&](int32_t hint, CMidiHint* data) {
        const auto* time = dynamic_cast<const CPlayTimeHint*>(data);
        if (hint != kHintPlayTime || time == nullptr || !time->playing)
            return;
        times.push_back(time->time);
        // A position on a bar line counts to the column that ends there.
        const CMidiSystem* system = part->FindSystemAt(time->GetPartPosition(0), true);
        if (system != nullptr && (columns.empty() || columns.back() != system->GetIndex()))
            columns.push_back(system->GetIndex());
    };
    midi->Play();
    engine.Advance(14000);
    document.viewHint = nullptr;
    EXPECT_FALSE(midi->IsPlaying());

    EXPECT_EQ(columns, (std::vector<int>{0, 1, 0, 1, 2}));
    // The hints' times are played ticks: they only grow, past the sequence's 1440 ticks.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    ASSERT_FALSE(times.empty());
    EXPECT_GT(times.back(), 1920);

    // B4 (71) on the first pass: on at played tick 720 (3.6 s), off at the jump at 960 (4.8 s), not left
    // sounding into the repeat.
    std::vector<SNote> b4;
    for (const SNote& note : engine.Notes())
        if (note.key == 71 && note.ms >= 3500 && note.ms <= 4850)
            b4.push_back(note);
    EXPECT_EQ(b4, (std::vector<SNote>{{3600, true, 71}, {4800, false, 71}}));
    EXPECT_TRUE(AllEnded(engine.Notes()));
}

// An output of the machine's provider that also keeps every message it is given in a capture log.
class CLoggedOutput final : public IEngineOutput {
public:
    CLoggedOutput(std::unique_ptr<IEngineOutput> output, std::shared_ptr<CCaptureLog> log, size_t index)
        : m_output(std::move(output)), m_log(std::move(log)), m_index(index) {}
    const std::string& GetName() const override { return m_output->GetName(); }
    uint16_t GetTechnology() const override { return m_output->GetTechnology(); }
    bool Open() override { return m_output->Open(); }
    void Close() override { m_output->Close(); }
    bool IsOpen() const override { return m_output->IsOpen(); }
    void SendShort(uint32_t message) override {
        m_log->Record(m_index, message);
        m_output->SendShort(message);
    }
    void Reset() override {
        m_log->NoteReset(m_index);
        m_output->Reset();
    }
    bool HasAudioDevice() const override { return m_output->HasAudioDevice(); }

private:
    std::unique_ptr<IEngineOutput> m_output;
    std::shared_ptr<CCaptureLog> m_log;
    size_t m_index;
};

class CLoggedProvider final : public IEngineDeviceProvider {
public:
    CLoggedProvider(std::unique_ptr<IEngineDeviceProvider> provider, std::shared_ptr<CCaptureLog> log)
        : m_provider(std::move(provider)), m_log(std::move(log)) {}
    std::vector<std::unique_ptr<IEngineOutput>> CreateOutputs() override {
        std::vector<std::unique_ptr<IEngineOutput>> outputs = m_provider->CreateOutputs();
        for (size_t i = 0; i < outputs.size(); ++i)
            outputs[i] = std::make_unique<CLoggedOutput>(std::move(outputs[i]), m_log, i);
        return outputs;
    }
    std::vector<std::unique_ptr<IEngineInput>> CreateInputs() override { return m_provider->CreateInputs(); }

private:
    std::unique_ptr<IEngineDeviceProvider> m_provider;
    std::shared_ptr<CCaptureLog> m_log;
};

// The G-major fixture played by the controller on the built-in synthesizer (the machine's ALSA ports left
// out, so the MIDI Mapper plays on it), its sound going to the sink the test gives; the messages it was sent
// are kept as well.
class GMajorOnSynth : public ::testing::Test, public CGMajorRepeatFixture {
protected:
    void Start(std::shared_ptr<CSynthRenderSink> sink) {
        m_sink = sink;
        sink->SetTimeSource([clock = m_clock] { return clock->Now(); });
        SetTimerEngineClock(m_clock);
        SetTimerEngineDeviceProvider([sink, log = m_log] {
            SSystemDeviceOptions options;
            options.alsaPorts = false;
            options.synthSink = sink;
            return std::make_unique<CLoggedProvider>(CreateSystemDeviceProvider(options), log);
        });
        m_playback = GetMidiPlayback();
        m_window = dynamic_cast<CPumpMessageTarget*>(m_playback->GetWindow());
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(m_playback->LoadTimerLibrary());
        Build();
    }
    void TearDown() override { Unload(); }
    // Ends playback, unloads the engine (which closes the synthesizer and completes a file) and restores the
    // engine's defaults.
    void Unload() {
        DeleteMidiPlayback();
        DeleteMidiDeviceManager();
        FreeTimerLibrary();
        SetTimerEngineClock(nullptr);
        SetTimerEngineDeviceProvider(nullptr);
    }
    // Moves the clock on in steps of 10 ms, the synthesizer rendering up to it; with untilStopped, only while
    // the sequence plays.
    int64_t Advance(int64_t milliseconds, bool untilStopped = false) {
        int64_t done = 0;
        for (; done < milliseconds && (!untilStopped || document.midi->IsPlaying()); done += 10) {
            m_clock->AdvanceBy(10'000);
            m_sink->AdvanceTo(uint64_t(m_clock->Now()));
            m_window->AdvanceTime(10);
            m_window->DeliverPosted();
        }
        return done;
    }

    std::shared_ptr<CVirtualEngineClock> m_clock = std::make_shared<CVirtualEngineClock>();
    std::shared_ptr<CCaptureLog> m_log = std::make_shared<CCaptureLog>(m_clock);
    std::shared_ptr<CSynthRenderSink> m_sink;
    CMidiPlayback* m_playback = nullptr;
    CPumpMessageTarget* m_window = nullptr;
};

TEST_F(GMajorOnSynth, SoundsInsideEachNoteAndIsSilentAfterStop) {
    auto capture = std::make_shared<CSynthCaptureSink>();
    ASSERT_NO_FATAL_FAILURE(Start(capture));
    CMidi* midi = document.midi.get();
    midi->Play();
    ASSERT_TRUE(midi->IsPlaying());
    // Into the repeat of the first column, then Stop.
    constexpr int64_t kStopMs = 6000;
    Advance(kStopMs);
    midi->StopPlayback();
    Advance(3500);

    // Each note's window, from its note-on to its note-off (or the stop), taken from the messages the
    // synthesizer was sent; a few milliseconds are left at each edge for the attack and the release.
    const std::vector<SNote> notes = NotesOf(m_log->GetSent());
    int windows = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (!notes[i].on)
            continue;
        int64_t end = kStopMs;
        for (size_t j = i + 1; j < notes.size(); ++j)
            if (notes[j].key == notes[i].key && !notes[j].on) {
                end = std::min(end, notes[j].ms);
                break;
            }
        if (end - notes[i].ms < 40)
            continue;
        ++windows;
        EXPECT_GT(capture->GetPeak(uint64_t(notes[i].ms + 10) * 1000, uint64_t(end - 10) * 1000), 0.001f)
            << "key " << notes[i].key << " at " << notes[i].ms << " ms";
    }
    EXPECT_GE(windows, 8);
    EXPECT_LT(capture->GetPeak((kStopMs + 2500) * 1000, (kStopMs + 3500) * 1000), 1e-5f);
}

// The RIFF size of the "data" chunk of a WAVE file, in bytes; 0 when the file has none.
uint32_t WaveDataBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0)
            return size;
        at += 8 + size + (size & 1);
    }
    return 0;
}

TEST_F(GMajorOnSynth, TheFileRendererWritesAWaveFileOfThePiecesLength) {
    const CTestHome folder;
    const std::string path = (folder.Root() / "gmajor.wav").string();
    auto file = std::make_shared<CSynthFileSink>(path);
    ASSERT_NO_FATAL_FAILURE(Start(file));
    document.midi->Play();
    ASSERT_TRUE(document.midi->IsPlaying());
    // Rendered while the piece plays: it ends by itself.
    const int64_t played = Advance(20000, true);
    EXPECT_FALSE(document.midi->IsPlaying());
    Unload();
    // As long as the piece played: up to its last message, to within the 10 ms steps and the renderer's
    // blocks of 64 frames. Stereo, 16 bits.
    const std::vector<CCaptureLog::SSent> sent = m_log->GetSent();
    ASSERT_FALSE(sent.empty());
    const double seconds = double(WaveDataBytes(path)) / 4 / kSynthSampleRate;
    EXPECT_NEAR(seconds, double(sent.back().timeUs) / 1e6, 0.03) << "played " << played << " ms";
    EXPECT_GE(seconds, 12.0);
}

} // namespace
