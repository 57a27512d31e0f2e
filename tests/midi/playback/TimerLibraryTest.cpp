/*
 * Runs the timer library's wrappers after two kinds of failed load: a loader that finds no engine,
 * and an engine lacking one export. The fixture installs an answerer that records question texts,
 * so a test can count the messages the user would have seen.
 */
#include <string>
#include <vector>

#include "midi/playback/TimerLibrary.h"
#include "platform/PumpMessageTarget.h"
#include "platform/UiRequests.h"

#include <gtest/gtest.h>

namespace {

class CRecordingAnswerer : public IUiAnswerer {
public:
    SUiAnswer Answer(const SUiQuestion& question) override {
        texts.push_back(question.text);
        return {};
    }
    std::vector<std::string> texts;
};

class TimerLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiAnswerer(&m_answerer); }
    // Loader and answerer are set through free functions and would outlast the test. The answerer
    // is a fixture member, so its pointer is withdrawn before it dies.
    void TearDown() override {
        FreeTimerLibrary();
        SetTimerLibraryLoader({});
        SetUiAnswerer(nullptr);
    }
    CRecordingAnswerer m_answerer;
    CPumpMessageTarget m_window;
};

TEST_F(TimerLibraryTest, AMissingEngineIsReportedOnceAndEveryWrapperStaysInert) {
    SetTimerLibraryLoader([](std::string_view) { return TimerExportLookup{}; });
    EXPECT_FALSE(LoadTimerLibrary(&m_window));
    ASSERT_EQ(m_answerer.texts.size(), 1u);
    EXPECT_EQ(m_answerer.texts[0],
              "Failed to load midi library (quillora-engine). Playback and recording will not be possible.");
    EXPECT_FALSE(IsTimerLibraryLoaded());

    STimerRecord record;
    EXPECT_EQ(StartTimer(1, 2000, 500, -1, 0, &m_window, 1, 0, 1), 0u);
    EXPECT_EQ(SetTimerData(1, 2000, 500, -1, 0, &m_window, 1, 0, 1), 0u);
    EXPECT_EQ(StartRecord(1, &m_window, 1, 2, 0, -1, 0, 1), 0u);
    EXPECT_EQ(AllocCircularBuffer(4096), 0u);
    EXPECT_EQ(PutEvent(1, &record), 0u);
    EXPECT_EQ(GetEvent(1, &record), 0u);
    // Without an engine the buffer reads as full, where the other calls yield 0 or false.
    EXPECT_EQ(IsBufFull(1), 1u);
    EXPECT_EQ(MidiOutGetNumDevs(), 0u);
    EXPECT_EQ(MidiMessage(0x90, 0), 0u);
    EXPECT_FALSE(StartEcho(1, 1));
    EXPECT_FALSE(StopEcho());
    SetLibraryParameter(1, 1);
    // Still the one message from loading: the inert calls above added none.
    EXPECT_EQ(m_answerer.texts.size(), 1u);
}

TEST_F(TimerLibraryTest, AnEngineWithoutInitializeDllIsUnloadedWithoutAMessage) {
    SetTimerLibraryLoader(MakeTimerLibraryLoaderWithout({"InitializeDll"}));
    EXPECT_FALSE(LoadTimerLibrary(&m_window));
    EXPECT_TRUE(m_answerer.texts.empty());
    EXPECT_EQ(IsBufFull(1), 1u);
}

} // namespace
