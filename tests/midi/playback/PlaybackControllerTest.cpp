// The playback controller and the sequence's play state against the stand-in engine.

#include "PlaybackFixture.h"

#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiRecorder.h"

// StartTimer is made to answer 0, which the controller takes as a refused start. The first message
// then carries 0 where a successful start carries 1, and the stop message follows it.
TEST_F(PlaybackTest, FailedStartTellsListenersOfTheFailureThenOfTheStop) {
    Note(1, 0, 0, 120, 60, first);
    CPumpMessageTarget listener;
    std::vector<std::pair<uint32_t, uintptr_t>> received;
    listener.SetMessageHandler(
        [&](uint32_t message, uintptr_t wParam, intptr_t) { received.emplace_back(message, wParam); });
    // The listener is local to the test while the controller lives until TearDown, so it must be
    // removed before the body ends.
    playback->AddListener(&listener);
    Engine().startTimerResult = 0;
    Midi().Play();
    listener.DeliverPosted();
    const std::vector<std::pair<uint32_t, uintptr_t>> expected{{WM_USER, 0}, {WM_USER + 1, 0}};
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(Midi().IsPlaying());
    EXPECT_TRUE(Transport()->IsRewound());
    playback->RemoveListener(&listener);
}

TEST_F(PlaybackTest, StartingAtTimeZeroPassesZeroAndPlaysTheNotes) {
    Note(1, 0, 0, 120, 60, first);
    CPumpMessageTarget listener;
    std::vector<std::pair<uint32_t, uintptr_t>> received;
    listener.SetMessageHandler(
        [&](uint32_t message, uintptr_t wParam, intptr_t) { received.emplace_back(message, wParam); });
    playback->AddListener(&listener);
    Midi().Play();
    const SFakeTimerEngine::SCall* start = Engine().FindCall("StartTimer");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->args[4], 0);
    // System length 480 ticks and beat 120 ticks at quarter = 100 (600,000 microseconds) in milliseconds.
    EXPECT_EQ(start->args[1], 2400);
    EXPECT_EQ(start->args[2], 600);
    EXPECT_TRUE(Midi().IsPlaying());
    EXPECT_FALSE(Midi().IsPaused());
    // PlayAll delivers only the messages of the controller's window. The listener has a queue of
    // its own, which holds both notices until DeliverPosted below.
    PlayAll();
    const std::vector<std::pair<uint32_t, uint32_t>> notes{{0x90, 60}, {0x80, 60}};
    EXPECT_EQ(PlayedNotes(), notes);
    // The end of the data stops and rewinds.
    EXPECT_FALSE(Midi().IsPlaying());
    EXPECT_TRUE(Transport()->IsRewound());
    listener.DeliverPosted();
    const std::vector<std::pair<uint32_t, uintptr_t>> expected{{WM_USER, 1}, {WM_USER + 1, 0}};
    EXPECT_EQ(received, expected);
    playback->RemoveListener(&listener);
}

// Types 0 and 2 depend on a selected MIDI input, and none is set up here. The call log is cleared
// in each round so that the check for StartRecord covers that type alone.
TEST_F(PlaybackTest, RecordingFromMidiInputWithoutASelectedInputFailsBeforeStartRecord) {
    for (int32_t type : {0, 2}) {
        SCOPED_TRACE(type);
        Engine().calls.clear();
        Midi().Record(type);
        EXPECT_FALSE(Engine().Called("StartRecord"));
        EXPECT_FALSE(Midi().IsRecording());
        EXPECT_FALSE(Midi().IsPlaying());
    }
}

TEST_F(PlaybackTest, RecordingSendsTheMetronomeSettingsInOrder) {
    Midi().Record(1);
    std::vector<uint32_t> codes;
    // Words with a top byte from 0x8A to 0x90 carry settings, and their value sits in the
    // second-lowest byte: 0x8C007800 holds 0x78, which is 120, and 0x8D005A00 holds 0x5A, which is
    // 90.
    for (const auto& [word, second] : Engine().words)
        if ((word >> 24) >= 0x8A && (word >> 24) <= 0x90)
            codes.push_back(word);
    // Device 0, channel 9, click keys 42 and velocities 120 and 90, no count-in for the drum kit.
    const std::vector<uint32_t> expected{0x8A000000, 0x8B000900, 0x8E002A00, 0x8C007800,
                                         0x8F002A00, 0x8D005A00, 0x90000000};
    EXPECT_EQ(codes, expected);
    // The drum kit needs no MIDI input: the engine records.
    EXPECT_TRUE(Engine().Called("StartRecord"));
    EXPECT_TRUE(Midi().IsRecording());
    Midi().Stop();
    EXPECT_FALSE(Midi().IsRecording());
}

// The largest tick count would come to about 8.9 billion milliseconds, far beyond the 32-bit limit
// that the result is held to.
TEST_F(PlaybackTest, PreviewWithoutTransportLastsAtOneHundredTwentyQuartersPerMinute) {
    // 240 ticks at 120 ticks per quarter and 500,000 microseconds per quarter: one second.
    EXPECT_EQ(PreviewDurationMs(nullptr, 240), 1000);
    // A length past 32 bits of milliseconds is clamped.
    EXPECT_EQ(PreviewDurationMs(nullptr, std::numeric_limits<int32_t>::max()),
              std::numeric_limits<int32_t>::max());
    playback->PlayNotePreview(64, 240, static_cast<CMidiInstrument*>(nullptr), false);
    ASSERT_EQ(Engine().words.size(), 1u);
    // Key 64 is 0x40 in the second byte and velocity 85 is 0x55 in the third. Without an
    // instrument the note goes out on channel 0.
    EXPECT_EQ(Engine().words[0].first, 0x00554090u);
    EXPECT_TRUE(window->IsTimerSet(kPreviewTimerId));
    // One millisecond short of the second the note still sounds. The next one fires the timer,
    // which sends the note-off, is removed and leaves no preview behind.
    window->AdvanceTime(999);
    EXPECT_EQ(Engine().words.size(), 1u);
    window->AdvanceTime(1);
    ASSERT_EQ(Engine().words.size(), 2u);
    EXPECT_EQ(Engine().words[1].first & 0xFFFF, 0x4080u);
    EXPECT_FALSE(window->IsTimerSet(kPreviewTimerId));
    EXPECT_EQ(playback->GetPreview(), nullptr);
}

// With hold set, a duration of 0 means no time limit, so no timer is started and even 100 seconds
// do not end the note.
TEST_F(PlaybackTest, HeldPreviewSoundsUntilEndOrTheNextPreview) {
    // The note words sent directly (the channel set-up that opening the instrument sends is left out).
    const auto notes = [this] {
        std::vector<uint32_t> words;
        // The mask 0xFFF0 drops velocity and channel and leaves key and status: 0x3C90 is key 60
        // going on, 0x3E80 is key 62 going off.
        for (const auto& [word, second] : Engine().words)
            if ((word >> 24) < 0x80 && ((word & 0xF0) == 0x80 || (word & 0xF0) == 0x90))
                words.push_back(word & 0xFFF0);
        return words;
    };
    playback->PlayNotePreview(60, 0, first, true);
    EXPECT_FALSE(window->IsTimerSet(kPreviewTimerId));
    window->AdvanceTime(100000);
    EXPECT_EQ(notes(), std::vector<uint32_t>{0x3C90});
    // The next preview ends the held one first.
    playback->PlayNotePreview(62, 0, first, true);
    EXPECT_EQ(notes(), (std::vector<uint32_t>{0x3C90, 0x3C80, 0x3E90}));
    playback->EndPreview();
    EXPECT_EQ(notes(), (std::vector<uint32_t>{0x3C90, 0x3C80, 0x3E90, 0x3E80}));
    // Ending the preview also makes the shared preview note let go of its instrument.
    EXPECT_EQ(CMidiPlayback::GetPreviewNote().GetInstrument(), nullptr);
    // A duration of 0 without hold sounds nothing.
    playback->PlayNotePreview(60, 0, first, false);
    EXPECT_EQ(notes().size(), 4u);
}

// The three calls together send exactly two words, the note-on and then the note-off. The mask
// 0xF0 leaves the status without its channel.
TEST_F(PlaybackTest, SendEventMessagesCountsFromFirstByStep) {
    CMidiNote* note = Note(1, 0, 0, 120, 60, first);
    playback->SendEventMessages(note, 1, 0, 0);
    playback->SendEventMessages(note, -1, -1, 1);
    playback->SendEventMessages(note, 1, 2, 1);
    ASSERT_EQ(Engine().words.size(), 2u);
    EXPECT_EQ(Engine().words[0].first & 0xF0, 0x90u);
    EXPECT_EQ(Engine().words[1].first & 0xF0, 0x80u);
}

// The flags are 2 with the metronome on and the external timer off, and 1 the other way round. The
// stored count-in of 3 applies to type 0 but not to type 2, and synchro start suppresses it for
// type 0 as well.
TEST_F(PlaybackTest, RecordFlagsFollowTheMetronomeSettings) {
    IPropertiesOwner settings;
    settings.CreateSettingSet(false);
    settings.AddBool(kSettingExternalTimer, false, false);
    settings.AddBool(kSettingMetronome, false, true);
    settings.AddBool(kSettingClick1On, false, true);
    settings.AddBool(kSettingClick2On, false, false);
    settings.AddBool(kSettingSynchroStart, false, false);
    settings.AddInt(kSettingCountIn, false, 3);
    playback->SetSettings(&settings);
    EXPECT_EQ(playback->GetRecordFlags(), 2u);
    playback->SetExternalTimer(true);
    playback->SetMetronomeOn(false);
    EXPECT_EQ(playback->GetRecordFlags(), 1u);
    EXPECT_EQ(playback->GetCountIn(0), 3);
    EXPECT_EQ(playback->GetCountIn(2), 0);
    playback->SetSynchroStart(true);
    EXPECT_EQ(playback->GetCountIn(0), 0);
    // The settings are local to the test, so the controller must drop its pointer before they are
    // destroyed.
    playback->SetSettings(nullptr);
}

TEST_F(PlaybackTest, LocatingInStepTimeOnlyMovesThePosition) {
    // Record(2) needs a selected input, so one device is listed and its mask bit set; without it
    // the recording would not start.
    GetMidiDeviceManager()->SetInputDevices({CMidiInDevice(0, "keyboard")}, DeviceMaskBit(0));
    Midi().Record(2);
    ASSERT_TRUE(Midi().IsRecording());
    const SFakeTimerEngine::SCall* record = Engine().FindCall("StartRecord");
    ASSERT_NE(record, nullptr);
    // Step time runs no timer; input 0 is recorded.
    EXPECT_EQ(record->args[0], 0);
    EXPECT_EQ(record->args[4], 1);
    // Cleared so that the checks below see only what Locate causes. Position 960 is the start of
    // the third system of 480 ticks.
    Engine().calls.clear();
    Transport()->Locate(960);
    EXPECT_FALSE(Engine().Called("StopTimer"));
    EXPECT_FALSE(Engine().Called("SetTimerData"));
    EXPECT_EQ(Transport()->GetPosition(), 960);
    EXPECT_TRUE(Midi().IsRecording());
    Midi().Stop();
    EXPECT_FALSE(Midi().IsRecording());
}
