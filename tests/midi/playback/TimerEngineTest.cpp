/*
 * Drives the timer engine through its library calls on a virtual clock and compares what it sends
 * and posts with ticks and milliseconds worked out by hand. A typical test fills a circular buffer
 * with records, starts the timer, advances the clock, then reads the rig's log of sent messages
 * and its list of posted window messages. A report is not posted again while its pending flag on
 * the buffer is set, so tests clear the flags themselves. Device index 0 is the Mapper; the rig's
 * outputs start at index 1, while the log counts them from 0.
 */
#include <cstdio>
#include <vector>

#include "tests/midi/playback/EngineTestRig.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kPort = 1; // device index of the rig's first output ("Port A", provider output 0)

// Packs a short message with the device index in the top byte: NoteOn(1, 0, 60) is 0x01643C90. The
// log shows what the port gets, without the device byte: 0x643C90.
uint32_t NoteOn(uint32_t device, uint32_t channel, uint32_t key, uint32_t velocity = 100) {
    return device << 24 | velocity << 16 | key << 8 | 0x90 | channel;
}
uint32_t NoteOff(uint32_t device, uint32_t channel, uint32_t key) {
    return device << 24 | key << 8 | 0x80 | channel;
}

// The word plays forwards and the reverse word plays when the buffer runs backwards; the cookie
// comes back in the taken-event report once the record has been passed.
struct SRecordSpec {
    uint32_t time;
    uint32_t word;
    uint32_t reverse = 0;
    uint32_t cookie = 0;
};

class TimerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_rig.loaded);
        m_buffer = AllocCircularBuffer(4096);
        ASSERT_NE(m_buffer, 0u);
        // 120 ticks per quarter, passed times 1024, and 500000 µs per quarter: the base for the
        // expected times below, where 120 ticks last 500 ms.
        MidiMessage(MakeWord24(0x88, 120 * 1024), 1);
        MidiMessage(MakeWord24(0x89, 500000), 0);
        // The mask has one bit per device index, so bit 1 opens Port A.
        EnableSound(1u << kPort);
    }
    void Put(const std::vector<SRecordSpec>& records) {
        for (const SRecordSpec& spec : records) {
            const STimerRecord record{spec.time, spec.word, spec.reverse, spec.cookie, 0};
            // A failed ASSERT leaves only this helper, not the test that called it.
            ASSERT_EQ(PutEvent(m_buffer, &record), 1u);
        }
    }
    uint32_t Start(int32_t startTime = 0) {
        return StartTimer(1, 2000, 500, -1, startTime, &m_rig.window, m_buffer, 0, 1u << kPort);
    }
    // Times (ms) and messages sent to the port.
    std::vector<std::pair<int64_t, uint32_t>> Sent() const {
        std::vector<std::pair<int64_t, uint32_t>> sent;
        // Provider output 0 is the device with index 1, because the Mapper takes index 0.
        for (const auto& entry : m_rig.log->GetSentTo(0)) {
            sent.emplace_back(entry.timeUs / 1000, entry.message);
        }
        return sent;
    }

    CEngineTestRig m_rig;
    TimerBuffer m_buffer = 0;
};

using Sends = std::vector<std::pair<int64_t, uint32_t>>;

TEST_F(TimerEngineTest, RecordsAreSentAtTheTimesTheirTicksAndTheTempoGive) {
    struct SCase {
        const char* name;
        std::vector<SRecordSpec> records;
        uint32_t rateWord; // 0: none
        Sends expected;
    };
    // The tempo record halves the quarter to 250 ms from tick 120 on, so tick 240 falls at 500 +
    // 250 = 750 ms. At a rate of 50 % the first 120 ticks take 1000 ms instead of 500. The loop
    // record at tick 240 sets the time back to 0 without a pause: the records after it, at ticks 0
    // and 120, sound at 1000 and 1500 ms.
    const SCase cases[] = {
        {"plain",
         {{0, NoteOn(kPort, 0, 60)}, {120, NoteOn(kPort, 0, 62)}, {240, NoteOn(kPort, 0, 64)}},
         0,
         {{0, 0x643C90}, {500, 0x643E90}, {1000, 0x644090}}},
        {"tempo record",
         {{0, NoteOn(kPort, 0, 60)},
          {120, MakeWord24(0x89, 250000)},
          {120, NoteOn(kPort, 0, 62)},
          {240, NoteOn(kPort, 0, 64)}},
         0,
         {{0, 0x643C90}, {500, 0x643E90}, {750, 0x644090}}},
        {"rate 50 %",
         {{0, NoteOn(kPort, 0, 60)}, {120, NoteOn(kPort, 0, 62)}},
         MakeWord12x12(0x9D, 50, 100),
         {{0, 0x643C90}, {1000, 0x643E90}}},
        {"loop",
         {{0, NoteOn(kPort, 0, 60)},
          {120, NoteOn(kPort, 0, 62)},
          {240, 0x96000000 | 0, 0x96000000 | 0},
          {0, NoteOn(kPort, 0, 64)},
          {120, NoteOn(kPort, 0, 65)}},
         0,
         {{0, 0x643C90}, {500, 0x643E90}, {1000, 0x644090}, {1500, 0x644190}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_rig.log->ClearSent();
        // Rate and tempo belong to the engine and outlast a run, so each case puts them back
        // first; otherwise the 50 % of one case would slow the next.
        MidiMessage(MakeWord12x12(0x9D, 100, 100), uint32_t(-1));
        MidiMessage(MakeWord24(0x89, 500000), 0);
        ClearCircularBuffer(m_buffer);
        Put(c.records);
        if (c.rateWord != 0) {
            MidiMessage(c.rateWord, uint32_t(-1));
        }
        // The clock runs on from case to case, so the times are compared relative to this start.
        const int64_t origin = m_rig.clock->Now() / 1000;
        ASSERT_EQ(Start(), 1u);
        m_rig.AdvanceMs(3000);
        Sends sent = Sent();
        for (auto& entry : sent) {
            entry.first -= origin;
        }
        EXPECT_EQ(sent, c.expected);
        StopTimer();
    }
}

TEST_F(TimerEngineTest, TheVirtualClockTellsItsListenerEachSpanBeforeTheWorkAtItsEnd) {
    // What a renderer driven by the clock sees: the spans it must render, each before the sends at its end.
    std::vector<std::pair<int64_t, size_t>> spans; // span end (ms), messages sent when it was told
    m_rig.clock->SetAdvanceListener([&](int64_t fromUs, int64_t toUs) {
        EXPECT_LT(fromUs, toUs);
        spans.emplace_back(toUs / 1000, m_rig.log->GetSentTo(0).size());
    });
    Put({{0, NoteOn(kPort, 0, 60)}, {120, NoteOn(kPort, 0, 62)}});
    ASSERT_EQ(Start(), 1u);
    m_rig.clock->AdvanceBy(1000 * 1000);
    // The listener refers to the local list of spans, which dies before the rig does, so it is
    // taken off here.
    m_rig.clock->SetAdvanceListener(nullptr);
    // The period report is pending (nobody clears it here), so the clock only stops for the records.
    const std::vector<std::pair<int64_t, size_t>> expected = {{500, 1}, {1000, 2}};
    // When the span ending at 500 ms is told, only the note of tick 0 is out; the note due at 500
    // ms is sent after that and is counted in the next span.
    EXPECT_EQ(spans, expected);
}

TEST_F(TimerEngineTest, BackwardsTheReverseWordsPlay) {
    // Backwards, the records go in with falling times and the start lies at the highest tick. Each
    // sends its reverse word: the note-off of key 64 at once and that of key 62 after 120 ticks.
    // The last has a reverse word of 0 and sends nothing.
    CBufSetDir(m_buffer, -1);
    Put({{240, NoteOn(kPort, 0, 64), NoteOff(kPort, 0, 64)},
         {120, NoteOn(kPort, 0, 62), NoteOff(kPort, 0, 62)},
         {0, NoteOn(kPort, 0, 60), 0}});
    ASSERT_EQ(Start(240), 1u);
    m_rig.AdvanceMs(2000);
    EXPECT_EQ(Sent(), (Sends{{0, 0x4080}, {500, 0x3E80}}));
}

TEST_F(TimerEngineTest, ShuttleGoToTimePlaysThePassedRecordsAtOnce) {
    Put({{0, NoteOn(kPort, 0, 60)}, {120, NoteOn(kPort, 0, 62)}, {240, NoteOn(kPort, 0, 64)}});
    ASSERT_EQ(SetTimerData(1, 2000, 500, -1, 0, &m_rig.window, m_buffer, 0, 1u << kPort), 1u);
    m_rig.AdvanceMs(1000);
    EXPECT_TRUE(Sent().empty()) << "a prepared timer does not run";
    // Going to tick 130 passes the records at 0 and 120 but not the one at 240. Both are sent
    // inside the call, with no advance of the clock.
    ASSERT_EQ(GoToTime(130, &m_rig.window, m_buffer, 0), 1u);
    EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(TimerEngineTest, TakenEventsCarryTheLastCookieAndWaitForTheirPendingFlags) {
    // The third record has a word of 0: it sends no note, but its cookie is still reported.
    Put({{0, NoteOn(kPort, 0, 60), 0, 11}, {120, NoteOn(kPort, 0, 62), 0, 12}, {240, 0, 0, 13}});
    ASSERT_EQ(Start(), 1u);
    m_rig.AdvanceMs(0);
    ASSERT_EQ(m_rig.Posted(WM_TAKENEVENT).size(), 1u);
    EXPECT_EQ(m_rig.Posted(WM_TAKENEVENT)[0].lParam, 11);
    EXPECT_EQ(m_rig.Posted(WM_PERIOD).size(), 1u);

    m_rig.AdvanceMs(1100);
    EXPECT_EQ(m_rig.Posted(WM_TAKENEVENT).size(), 1u) << "pending: not posted again";
    EXPECT_EQ(m_rig.Posted(WM_PERIOD).size(), 1u) << "pending: not posted again";
    EXPECT_TRUE(m_rig.Posted(WM_PLAYEND).empty()) << "the end waits for the report of the last records";

    // Clearing the flags lets the held reports out. One taken event covers both records passed
    // meanwhile and carries the cookie and time of the later one, 13 and 240.
    SetPending_WM_TAKENEVENT(m_buffer, 0);
    SetPending_WM_PERIOD(m_buffer, 0);
    m_rig.AdvanceMs(0);
    ASSERT_EQ(m_rig.Posted(WM_TAKENEVENT).size(), 2u);
    EXPECT_EQ(m_rig.Posted(WM_TAKENEVENT)[1].lParam, 13);
    EXPECT_EQ(m_rig.Posted(WM_TAKENEVENT)[1].wParam, 240u);
    ASSERT_EQ(m_rig.Posted(WM_PERIOD).size(), 2u);
    // 1100 * 120 / 500 = 264: the period report gives the position at the time of posting, not the
    // one at which it first fell due.
    EXPECT_EQ(m_rig.Posted(WM_PERIOD)[1].lParam, 264) << "1100 ms at 120 ticks per 500 ms";
    ASSERT_EQ(m_rig.Posted(WM_PLAYEND).size(), 1u);
    // The end comes after the taken event that retires the last records.
    size_t takenAt = 0, endAt = 0;
    // Each index ends on the last message of its kind, so the final taken event is compared with
    // the end message.
    for (size_t i = 0; i < m_rig.posted.size(); ++i) {
        takenAt = m_rig.posted[i].message == WM_TAKENEVENT ? i : takenAt;
        endAt = m_rig.posted[i].message == WM_PLAYEND ? i : endAt;
    }
    EXPECT_LT(takenAt, endAt);
}

TEST_F(TimerEngineTest, ChannelWordsTransposeMuteAndMoveTheNotes) {
    // Global transposition -1 (0xFFF in the low field), the port's channel 1 transposed by +30 (clamped to
    // 24), channel 2 muted, records of channel 3 moved to channel 4.
    MidiMessage(MakeWord12x12(0x82, 0xFFF, uint32_t(-1)), 0);
    // Unlike the global word, this one names a device and channel, and its shift is added to the
    // global one: 60 - 1 + 24 = 83, which is 0x53.
    MidiMessage(MakeWordDevChan(0x82, kPort, 1, 30), 1);
    MidiMessage(MakeWordDevChan(0x81, kPort, 2, 0x80), 0);
    MidiMessage(MakeWord12x12(0x9C, MakeDeviceChannel(kPort, 3), MakeDeviceChannel(kPort, 4)), 0);
    Put({{0, NoteOn(kPort, 0, 60)},
         {0, NoteOn(kPort, 9, 38)},
         {0, NoteOn(kPort, 1, 60)},
         {0, NoteOn(kPort, 2, 60)},
         {0, NoteOn(kPort, 3, 60)},
         {0, NoteOn(kPort, 0, 127)}});
    ASSERT_EQ(Start(), 1u);
    m_rig.AdvanceMs(0);
    // While the note sounds the transposition changes; its note-off still ends the key it was sent on.
    MidiMessage(MakeWord12x12(0x82, 0xFFF, 5), 0);
    // The note-on went out as key 59, so the note-off must be 59 (0x3B) too. With the new shift of
    // 5 it would be 65, and the sounding key would never be released.
    MidiMessage(NoteOff(kPort, 0, 60), 0);
    // Six records give five note-ons, as the one on muted channel 2 is missing; the sixth message
    // is the note-off.
    EXPECT_EQ(Sent(), (Sends{{0, 0x643B90},    // 60 - 1
                             {0, 0x642699},    // channel 10 is not transposed globally
                             {0, 0x645391},    // 60 - 1 + 24
                             {0, 0x643B94},    // moved from channel 4 to 5, transposed -1
                             {0, 0x647E90},    // 127 - 1
                             {0, 0x003B80}})); // the note-off of 60 on the key sent
}

TEST_F(TimerEngineTest, ExtremeWordsAreClampedAndNeverStallTheClock) {
    struct SCase {
        const char* name;
        uint32_t word;
        uint32_t second;
        int64_t expectedSecondUs; // when the record at tick 120 is sent
    };
    // The second note is 120 ticks after the first, one quarter at the base setting. A tempo of 0
    // acts as 1 µs per quarter. A rate of 0 or below acts as 1 %, so 500000 µs become 50000000.
    // With 0 ticks per quarter the engine counts 1, and 120 ticks last 120 quarters of 500000 µs,
    // 60 s.
    const SCase cases[] = {
        {"tempo 0 us", MakeWord24(0x89, 0), 0, 1},
        {"tempo above 0xFFFFFF", MakeWord24(0x89, 0x1FFFFFF), 0, 0xFFFFFF},
        {"rate 0 %", MakeWord12x12(0x9D, 0, 100), uint32_t(-1), 50000000},
        {"rate -100 %", MakeWord12x12(0x9D, uint32_t(-100), 100), uint32_t(-1), 50000000},
        {"0 ticks per quarter", MakeWord24(0x88, 0), 1, 60000000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_rig.log->ClearSent();
        MidiMessage(MakeWord24(0x88, 120 * 1024), 1);
        MidiMessage(MakeWord24(0x89, 500000), 0);
        MidiMessage(MakeWord12x12(0x9D, 100, 100), uint32_t(-1));
        MidiMessage(c.word, c.second);
        ClearCircularBuffer(m_buffer);
        Put({{0, NoteOn(kPort, 0, 60)}, {120, NoteOn(kPort, 0, 62)}});
        const int64_t origin = m_rig.clock->Now();
        ASSERT_EQ(Start(), 1u);
        // 70 s reach past the slowest case, whose second note is due at 60 s.
        m_rig.clock->AdvanceBy(70000000);
        const auto sent = m_rig.log->GetSentTo(0);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].timeUs - origin, c.expectedSecondUs);
        StopTimer();
        // Delivers what the case posted and clears both flags, so the next case starts with no
        // report outstanding on the buffer.
        m_rig.window.DeliverPosted();
        SetPending_WM_PERIOD(m_buffer, 0);
        SetPending_WM_TAKENEVENT(m_buffer, 0);
    }
}

TEST_F(TimerEngineTest, BadHandlesAndRecordsAreRefused) {
    const STimerRecord record{};
    EXPECT_EQ(PutEvent(m_buffer + 1000, &record), 0u);
    // An unknown handle counts as full, so a loop that feeds until the buffer is full ends instead
    // of spinning.
    EXPECT_EQ(IsBufFull(m_buffer + 1000), 1u);
    EXPECT_EQ(StartTimer(1, 0, 0, -1, 0, &m_rig.window, m_buffer + 1000, 0, 1), 0u);
    FreeCircularBuffer(m_buffer);
    // Once freed, the old handle is refused in the same way as one that was never given out.
    EXPECT_EQ(PutEvent(m_buffer, &record), 0u);
    // A full buffer refuses the next record.
    const TimerBuffer small = AllocCircularBuffer(2);
    // The capacity counts records: two fit and the third is refused without waiting for space.
    EXPECT_EQ(PutEvent(small, &record), 1u);
    EXPECT_EQ(PutEvent(small, &record), 1u);
    EXPECT_EQ(IsBufFull(small), 1u);
    EXPECT_EQ(PutEvent(small, &record), 0u);
}

TEST_F(TimerEngineTest, TheMapperPlaysOnTheFirstPortAndTheCustomOutputFollowsTheProvidersOutputs) {
    // Device byte 0 addresses the Mapper, and the message arrives at provider output 0, Port A.
    MidiMessage(NoteOn(0, 0, 60), 1);
    ASSERT_EQ(m_rig.log->GetSentTo(0).size(), 1u) << "Mapper on Port A";
    EXPECT_EQ(MidiOutGetNumDevs(), 2u);
    SMidiOutCaps caps;
    // Capability queries leave the Mapper out: index 0 is Port A, 1 the synthesizer, and 2 is past
    // the end and gives an error. In a message's device byte the same outputs are one higher.
    ASSERT_EQ(MidiOutGetDevCapsA(1, &caps, sizeof caps), 0u);
    EXPECT_STREQ(caps.name, "Synthesizer");
    EXPECT_EQ(caps.technology, 7);
    EXPECT_NE(MidiOutGetDevCapsA(2, &caps, sizeof caps), 0u);
}

TEST(TimerEngineDevices, WithoutAPortTheMapperPlaysOnTheSynthesizer) {
    // The only output is of technology 7, so there is no port for the Mapper to prefer.
    CEngineTestRig rig({{"Synthesizer", 7}}, {});
    ASSERT_TRUE(rig.loaded);
    MidiMessage(NoteOn(0, 0, 60), 1);
    EXPECT_EQ(rig.log->GetSentTo(0).size(), 1u);
}

// The fake custom output: one device whose calls are counted.
struct SFakeCustom {
    // The hooks are plain functions with no context argument, so their state has to be static. It
    // outlasts a test, which must set the values it depends on.
    static inline int opens = 0, closes = 0;
    static inline std::vector<uint32_t> messages;
    static inline uint32_t count = 1;
    // The count can be changed while the engine is loaded, to mimic an output that turns up late.
    static uint32_t NumDevs() { return count; }
    static uint32_t Caps(uint32_t, SMidiOutCaps* caps, uint32_t) {
        std::snprintf(caps->name, sizeof caps->name, "VST plugins");
        caps->technology = 7;
        return 0;
    }
    static uint32_t Open(CustomMidiOutHandle* handle, uint32_t) {
        ++opens;
        *handle = 77;
        return 0;
    }
    static uint32_t Close(CustomMidiOutHandle) {
        ++closes;
        return 0;
    }
    static uint32_t Reset(CustomMidiOutHandle) { return 0; }
    static uint32_t Short(CustomMidiOutHandle, uint32_t message) {
        messages.push_back(message);
        return 0;
    }
};

TEST(TimerEngineDevices, TheCustomOutputOpensAndClosesWithEnableSound) {
    SFakeCustom::opens = 0;
    SFakeCustom::closes = 0;
    SFakeCustom::messages.clear();
    SCustomMidiOutHooks hooks;
    hooks.getNumDevs = &SFakeCustom::NumDevs;
    hooks.getDevCaps = &SFakeCustom::Caps;
    hooks.open = &SFakeCustom::Open;
    hooks.close = &SFakeCustom::Close;
    hooks.reset = &SFakeCustom::Reset;
    hooks.shortMsg = &SFakeCustom::Short;
    SetCustomMidiOutHooks(hooks);
    {
        // The rig lives in an inner scope, so the engine is gone, and has closed its devices,
        // before the last count of closes is checked.
        CEngineTestRig rig;
        ASSERT_TRUE(rig.loaded);
        ASSERT_EQ(MidiOutGetNumDevs(), 3u);
        SMidiOutCaps caps;
        MidiOutGetDevCapsA(2, &caps, sizeof caps);
        EXPECT_STREQ(caps.name, "VST plugins");

        // Device 3 is the custom output: 0 is the Mapper, 1 and 2 are the rig's own outputs.
        MidiMessage(NoteOn(3, 0, 60), 0);
        EXPECT_TRUE(SFakeCustom::messages.empty()) << "closed until EnableSound opens it";
        EnableSound(1u << 3);
        EXPECT_EQ(SFakeCustom::opens, 1);
        MidiMessage(NoteOn(3, 0, 60), 0);
        ASSERT_EQ(SFakeCustom::messages.size(), 1u);
        EXPECT_EQ(SFakeCustom::messages[0], 0x03643C90u) << "the device index in the top byte";
        // The mask is the whole set of open devices, not an addition: leaving out bit 3 closes the
        // custom output.
        EnableSound(1u);
        EXPECT_EQ(SFakeCustom::closes, 1);
        // Opened once more, so that unloading has something to close and the count goes from 1 to
        // 2.
        EnableSound(1u << 3);
    }
    EXPECT_EQ(SFakeCustom::closes, 2) << "closed at exit";
    // The hooks are global; empty ones keep the fake out of the tests that follow.
    SetCustomMidiOutHooks({});
}

// The player offers its output only once a plug-in chain is set, which the user may do after start-up: the
// next enumeration lists it.
TEST(TimerEngineDevices, ACustomOutputOfferedAfterLoadingIsListedAtTheNextEnumeration) {
    SFakeCustom::count = 0;
    SCustomMidiOutHooks hooks;
    hooks.getNumDevs = &SFakeCustom::NumDevs;
    hooks.getDevCaps = &SFakeCustom::Caps;
    hooks.open = &SFakeCustom::Open;
    hooks.close = &SFakeCustom::Close;
    hooks.reset = &SFakeCustom::Reset;
    hooks.shortMsg = &SFakeCustom::Short;
    SetCustomMidiOutHooks(hooks);
    {
        CEngineTestRig rig;
        ASSERT_TRUE(rig.loaded);
        EXPECT_EQ(MidiOutGetNumDevs(), 2u);
        SFakeCustom::count = 1;
        // The count is asked for again at each enumeration, so the late output appears without
        // reloading the engine.
        ASSERT_EQ(MidiOutGetNumDevs(), 3u);
        SMidiOutCaps caps;
        MidiOutGetDevCapsA(2, &caps, sizeof caps);
        EXPECT_STREQ(caps.name, "VST plugins");
        EXPECT_EQ(MidiOutGetNumDevs(), 3u) << "listed once";
    }
    // Puts back the default of 1, which the other custom output test relies on without setting it.
    SFakeCustom::count = 1;
    SetCustomMidiOutHooks({});
}

TEST(TimerEngineExports, APartialEngineLeavesItsWrappersInert) {
    // The last list names the entry points the engine is to lack.
    CEngineTestRig rig({{"Port A", 1}}, {"In"}, {"StartEcho", "IsBufFull"});
    ASSERT_TRUE(rig.loaded) << "missing entry points are no failure";
    const TimerBuffer buffer = AllocCircularBuffer(4096);
    ASSERT_NE(buffer, 0u);
    EXPECT_FALSE(StartEcho(2, 1));
    // Without its entry point the wrapper answers 1, full, just as for a bad handle.
    EXPECT_EQ(IsBufFull(buffer), 1u) << "every feed stops at once";
    EXPECT_TRUE(StopEcho());
}

class TimerEngineRecordTest : public TimerEngineTest {
protected:
    void SendMetronomeSettings(uint32_t countIn) {
        SetLibraryParameter(6, 6);
        // As the expected clicks show, 0x8E and 0x8C are key and velocity of the first beat of a
        // bar (37, 120), 0x8F and 0x8D those of the other beats (42, 90). 0x8A and 0x8B give
        // device and channel, 0x90 the bars of count-in.
        for (const auto& [code, value] : std::vector<std::pair<uint32_t, uint32_t>>{{0x8A, kPort},
                                                                                    {0x8B, 9},
                                                                                    {0x8E, 37},
                                                                                    {0x8C, 120},
                                                                                    {0x8F, 42},
                                                                                    {0x8D, 90},
                                                                                    {0x90, countIn}}) {
            MidiMessage(MakeWordShift8(code, value), 0);
        }
        SetLibraryParameter(1, 6);
    }
    // Allocated in the initializer, which works because the base class, and with it the rig that
    // loads the engine, is constructed first.
    TimerBuffer m_record = AllocCircularBuffer(4096);
};

TEST_F(TimerEngineRecordTest, TheCountInClicksEveryBeatBeforeTheFirstRecordedTick) {
    SendMetronomeSettings(2);
    ASSERT_EQ(SetTimerData(1, 2000, 500, -1, 0, &m_rig.window, m_buffer, 6, 1u << kPort), 1u);
    ASSERT_EQ(StartRecord(1, &m_rig.window, m_buffer, m_record, 0, -1, 0, 1), 1u);
    m_rig.AdvanceMs(3999); // 960 ticks (two bars of 4/4 at 120 ticks per quarter) end at 4000 ms
    Sends clicks;
    for (const auto& [ms, message] : Sent()) {
        // Keeps only note-ons with a velocity, so the messages that end a click do not count. The
        // log's words carry no device byte, so the bits from 16 up are the velocity alone.
        if ((message & 0xF0) == 0x90 && (message >> 16) != 0) {
            clicks.emplace_back(ms, message);
        }
    }
    // Two bars of four beats, 500 ms apart. 0x782599 is key 37 at velocity 120 on channel index 9
    // and opens each bar; 0x5A2A99 is key 42 at velocity 90.
    const Sends expected = {{0, 0x782599},    {500, 0x5A2A99},  {1000, 0x5A2A99}, {1500, 0x5A2A99},
                            {2000, 0x782599}, {2500, 0x5A2A99}, {3000, 0x5A2A99}, {3500, 0x5A2A99}};
    EXPECT_EQ(clicks, expected);
}

TEST_F(TimerEngineRecordTest, InputIsRecordedWithItsDeviceIndexAndSynchroStartWaitsForIt) {
    SendMetronomeSettings(0);
    ASSERT_EQ(SetTimerData(1, 2000, 500, -1, 0, &m_rig.window, m_buffer, 0, 1u << kPort), 1u);
    // The 1 before the last argument asks for the synchro start; the other recordings here pass 0
    // and run at once.
    ASSERT_EQ(StartRecord(1, &m_rig.window, m_buffer, m_record, 0, -1, 1, 1), 1u);
    m_rig.AdvanceMs(1000);
    EXPECT_TRUE(m_rig.Posted(WM_PERIOD).empty()) << "time stands until the first message";

    ASSERT_TRUE(m_rig.log->Inject(0, 0x403C90));
    // The first message arrived after 1000 ms and became tick 0. Time runs from there, so the
    // second, 500 ms later, is recorded at tick 120.
    m_rig.AdvanceMs(500);
    ASSERT_TRUE(m_rig.log->Inject(0, 0x003C80));
    m_rig.AdvanceMs(0);
    // Two messages came in but only one report was posted, since its flag is still pending; the
    // reader has to empty the buffer on each report.
    ASSERT_EQ(m_rig.Posted(WM_INPUTEVENT).size(), 1u);
    STimerRecord record;
    ASSERT_EQ(GetEvent(m_record, &record), 1u);
    EXPECT_EQ(record.time, 0u);
    // The top byte holds the input's device index, here 0.
    EXPECT_EQ(record.word, 0x00403C90u);
    ASSERT_EQ(GetEvent(m_record, &record), 1u);
    EXPECT_EQ(record.time, 120u);
    EXPECT_EQ(GetEvent(m_record, &record), 0u);
    SetPending_WM_INPUTEVENT(m_record, 0);
    m_rig.AdvanceMs(0);
    EXPECT_EQ(m_rig.Posted(WM_INPUTEVENT).size(), 1u) << "nothing waits";
}

TEST_F(TimerEngineRecordTest, AnExternallyTimedRecordingMovesWithTheInputsClocks) {
    SendMetronomeSettings(0);
    Put({{120, NoteOn(kPort, 0, 60)}});
    // The 1 before the output mask selects the external timing; the synchro test passes 0 there
    // and follows the machine's clock.
    ASSERT_EQ(SetTimerData(1, 2000, 500, -1, 0, &m_rig.window, m_buffer, 1, 1u << kPort), 1u);
    ASSERT_EQ(StartRecord(1, &m_rig.window, m_buffer, m_record, 0, -1, 0, 1), 1u);
    m_rig.AdvanceMs(2000);
    EXPECT_TRUE(Sent().empty()) << "the clock of the machine does not move it";
    // MIDI sends 24 clocks per quarter, so each moves the position by 120 / 24 = 5 ticks, and the
    // loop ends exactly on tick 120.
    for (int clock = 0; clock < 24; ++clock) {
        m_rig.log->Inject(0, 0xF8);
    }
    m_rig.log->Inject(0, 0x403C90);
    m_rig.AdvanceMs(0);
    // The time is still 2000 ms: the clocks moved the position while the virtual clock stood.
    EXPECT_EQ(Sent(), (Sends{{2000, 0x643C90}})) << "one quarter of clocks reaches tick 120";
    STimerRecord record;
    ASSERT_EQ(GetEvent(m_record, &record), 1u);
    EXPECT_EQ(record.time, 120u);
    EXPECT_EQ(record.word, 0x403C90u);
    EXPECT_EQ(GetEvent(m_record, &record), 0u) << "clocks are not recorded";
}

TEST_F(TimerEngineRecordTest, EchoSendsInputToTheTargetOrTheEchoOutputs) {
    ASSERT_TRUE(StartEcho(2, 1u << kPort)); // input 0
    ASSERT_TRUE(m_rig.log->Inject(0, 0x403C91));
    m_rig.AdvanceMs(0);
    // Until now the echo kept the channel of the input, 0x91. With a target set, the channel is
    // replaced, so the same message leaves as 0x99.
    SetEchoTarget(kPort, 9);
    ASSERT_TRUE(m_rig.log->Inject(0, 0x403C91));
    m_rig.AdvanceMs(0);
    // A keyboard note taken as input sounds on the echo target too.
    MidiMessage(0x9E552399, 1u << kPort);
    m_rig.AdvanceMs(0);
    // Data bytes out of range are clamped.
    ASSERT_TRUE(m_rig.log->Inject(0, 0xC0BC91));
    m_rig.AdvanceMs(0);
    // In the last message both data bytes, 0xBC and 0xC0, exceed 0x7F and are cut to it, giving
    // 0x7F7F99.
    EXPECT_EQ(Sent(), (Sends{{0, 0x403C91}, {0, 0x403C99}, {0, 0x552399}, {0, 0x7F7F99}}));
    ASSERT_TRUE(StopEcho());
    EXPECT_FALSE(m_rig.log->Inject(0, 0x403C91)) << "the input closes";
}

} // namespace
