// Playing a score with a repeat: the feeder walks the play order and the transport's part positions follow
// it.

#include <gtest/gtest.h>

#include "FakeTimerEngine.h"
#include "GMajorRepeatFixture.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiTransport.h"
#include "platform/PumpMessageTarget.h"
#include "score/undo/Operation.h"

namespace {

// Each test gets the built score with playback running against the fake timer engine. Messages
// posted to the window wait there until a test delivers them.
class PlayOrderPlayback : public ::testing::Test, public CGMajorRepeatFixture {
protected:
    void SetUp() override {
        Build();
        playback = GetMidiPlayback();
        window = dynamic_cast<CPumpMessageTarget*>(playback->GetWindow());
        ASSERT_NE(window, nullptr);
        SFakeTimerEngine::Install(window);
    }
    // Playback and the device manager are deleted while the fake engine is still installed, so
    // whatever they call on it while going away still reaches the fake.
    void TearDown() override {
        DeleteMidiPlayback();
        DeleteMidiDeviceManager();
        SFakeTimerEngine::Uninstall();
    }

    CMidiPlayback* playback = nullptr;
    CPumpMessageTarget* window = nullptr;
};

TEST_F(PlayOrderPlayback, PartPositionsFollowTheUnfoldedColumns) {
    CMidi* midi = document.midi.get();
    midi->Play();
    ASSERT_TRUE(midi->IsPlaying());
    CMidiTransport* transport = midi->GetTransport(false);
    CMidiPart* part = midi->GetPart(0);
    SFakeTimerEngine& engine = SFakeTimerEngine::Get();
    std::vector<int> columns;
    std::vector<uint32_t> times;
    // Each turn plays everything due at the front record's time and delivers the messages that
    // follow from it. The guard ends the test if the buffer never runs dry.
    for (int guard = 0; guard < 10000 && !engine.buffer.empty(); ++guard) {
        const uint32_t time = engine.buffer.front().time;
        engine.Play(time);
        window->DeliverPosted();
        times.push_back(time);
        // Delivering may have ended playback, and a stopped transport no longer gives a position
        // worth recording.
        if (!midi->IsPlaying())
            break;
        const int32_t position =
            transport->GetPartPositions().empty() ? -1 : transport->GetPartPositions()[0];
        CMidiSystem* system = position >= 0 ? part->FindSystemAt(position, false) : nullptr;
        // Several records fall into one column, so only a change of column is recorded: 0, 0, 1,
        // 1, 0 becomes 0, 1, 0.
        const int column = system ? system->GetIndex() : -1;
        if (column >= 0 && (columns.empty() || columns.back() != column))
            columns.push_back(column);
    }
    const std::vector<int> expected{0, 1, 0, 1, 2};
    EXPECT_EQ(columns, expected);
    // The library's time only grows: the repeat is unfolded into played ticks.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_FALSE(midi->IsPlaying());
}

TEST_F(PlayOrderPlayback, ARangeStartOfZeroIsRaisedToThePlayMarkedMeasure) {
    CMidi* midi = document.midi.get();
    midi->SetPlayRange(0, 1, false, false);
    CMidiTransport* transport = midi->GetTransport(false);
    transport->Reset();
    EXPECT_EQ(transport->GetRangeStart(), -1);
    EXPECT_EQ(transport->GetPosition(), 0);
    // The range stays 0 to 1. Only the selection differs between the two resets, so it alone moves
    // the start.
    document.Measure(1, 0)->SelectMeasure();
    transport->Reset();
    const int32_t columnStart = midi->GetPart(0)->GetSystem(1)->GetStartTick();
    // Without this check a column starting at 0 would let the next two lines pass with nothing
    // raised.
    ASSERT_GT(columnStart, 0);
    EXPECT_EQ(transport->GetRangeStart(), columnStart);
    EXPECT_EQ(transport->GetPosition(), columnStart);
}

} // namespace
