#include <memory>

#include <gtest/gtest.h>

#include "midi/playback/TimerLibrary.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/engine/SystemDevices.h"
#include "midi/playback/engine/TimerEngine.h"
#include "platform/PumpMessageTarget.h"

namespace {

// Device index 0 (the MIDI Mapper): without an ALSA port it plays on the built-in synthesizer.
constexpr uint32_t NoteOn(uint32_t key, uint32_t velocity = 100) {
    return 0x90 | key << 8 | velocity << 16;
}
constexpr uint32_t NoteOff(uint32_t key) {
    return 0x80 | key << 8;
}

// The real engine on the virtual clock with the machine's devices, its ALSA ports left out and the
// synthesizer's sound kept in memory at the clock's time.
class SynthPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        m_sink->SetTimeSource([clock = m_clock] { return clock->Now(); });
        SetTimerEngineClock(m_clock);
        SetTimerEngineDeviceProvider([sink = m_sink] {
            SSystemDeviceOptions options;
            options.alsaPorts = false;
            options.synthSink = sink;
            return CreateSystemDeviceProvider(options);
        });
        ASSERT_TRUE(LoadTimerLibrary(&m_window));
        m_buffer = AllocCircularBuffer(4096);
        ASSERT_NE(m_buffer, 0u);
    }
    void TearDown() override {
        FreeTimerLibrary();
        SetTimerEngineClock(nullptr);
        SetTimerEngineDeviceProvider(nullptr);
    }
    void AdvanceMs(int64_t milliseconds) {
        for (int64_t step = 0; step < milliseconds; step += 10) {
            m_clock->AdvanceBy(10'000);
            m_sink->AdvanceTo(static_cast<uint64_t>(m_clock->Now()));
            m_window.DeliverPosted();
            SetPending_WM_PERIOD(m_buffer, 0);
            SetPending_WM_TAKENEVENT(m_buffer, 0);
        }
    }
    float Peak(uint64_t fromMs, uint64_t toMs) const { return m_sink->GetPeak(fromMs * 1000, toMs * 1000); }

    std::shared_ptr<CVirtualEngineClock> m_clock = std::make_shared<CVirtualEngineClock>();
    std::shared_ptr<CSynthCaptureSink> m_sink = std::make_shared<CSynthCaptureSink>();
    CPumpMessageTarget m_window;
    TimerBuffer m_buffer = 0;
};

// Two notes of half a second each at 120 ticks per quarter and 120 quarters per minute, then a third held
// until playback stops: each sounds inside its window and all is silent after the stop and the release.
TEST_F(SynthPlayback, NotesSoundInTheirWindowsAndStopSilences) {
    ASSERT_EQ(MidiOutGetNumDevs(), 1u);
    SMidiOutCaps caps;
    ASSERT_EQ(MidiOutGetDevCapsA(0, &caps, sizeof caps), 0u);
    EXPECT_STREQ(caps.name, kBuiltInSynthName);
    EXPECT_EQ(caps.technology, 7);

    MidiMessage(MakeWord24(0x88, 120 * 1024), 1);
    MidiMessage(MakeWord24(0x89, 500000), 0);
    EnableSound(1);
    const STimerRecord records[] = {
        {0, NoteOn(67), 0, 0, 0},    {120, NoteOff(67), 0, 0, 0}, {240, NoteOn(71), 0, 0, 0},
        {360, NoteOff(71), 0, 0, 0}, {480, NoteOn(74), 0, 0, 0},
    };
    for (const STimerRecord& record : records)
        ASSERT_EQ(PutEvent(m_buffer, &record), 1u);
    ASSERT_NE(StartTimer(1, 2000, 500, -1, 0, &m_window, m_buffer, 0, 1), 0u);
    AdvanceMs(2500);
    StopTimer();
    AllNotesOff();
    AdvanceMs(3000);

    EXPECT_GT(Peak(20, 480), 0.01f);    // G
    EXPECT_GT(Peak(1020, 1480), 0.01f); // B
    EXPECT_GT(Peak(2020, 2480), 0.01f); // D, held until the stop at 2.5 s
    EXPECT_LT(Peak(5000, 5500), 1e-5f); // silent after the stop and the release
}

} // namespace
