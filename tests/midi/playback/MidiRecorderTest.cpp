/*
 * Feeds packed MIDI messages to a recorder and checks what reaches the tracks, the undo history
 * and the transport position. The first fixture hands each message and its tick straight to
 * Record, so those tests need no timer. The second puts stub functions in place of the timer
 * library, queues records in a global deque and lets OnInput pull them out, which also covers the
 * playback, the count-in and the keyboard player. The devices, the playback, the keyboard player
 * and the timer library are global state, so the fixtures set them up and take them down for every
 * test.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "MidiModelFixture.h"
#include <algorithm>
#include <deque>
#include <string_view>

#include "midi/playback/KeyboardPlayer.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/MidiTransport.h"

namespace {

constexpr uint32_t kStatusMidiStopForTest = 0xFC;

// Packs the status into the lowest byte, then the two data bytes, with the input device's index on
// top: Message(0x90, 60, 100) gives 0x643C90. Nothing is masked, so an argument above 255 would
// spill into the next field.
uint32_t Message(uint32_t status, uint32_t data1, uint32_t data2, uint32_t input = 0) {
    return status | data1 << 8 | data2 << 16 | input << 24;
}

// The recorder of a stand-alone sequence (the fixture's MIDI document) with one MIDI input device, recording
// into track 1 (or tracks 1 and 2).
class MidiRecorderTest : public MidiModelTest {
protected:
    void SetUp() override {
        MidiModelTest::SetUp();
        GetMidiDeviceManager()->SetInputDevices({CMidiInDevice(0, "Keys")}, 0b10);
        transport = document.midi.GetTransport(true);
        recorder = std::make_unique<CMidiRecorder>(transport);
    }
    void TearDown() override {
        // The recorder goes first, so that it does not outlive the device manager.
        recorder.reset();
        DeleteMidiDeviceManager();
    }

    // The notes and controllers of a track, each as "kind key/controller @tick value".
    static std::vector<std::string> Events(const CMidiTrack* track) {
        // Lines follow measure order and, within a measure, the order of its events, so an
        // expected list depends on that order too.
        std::vector<std::string> lines;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                CMidiTrackEvent* event = measure->GetEvent(i);
                std::ostringstream line;
                if (auto* note = dynamic_cast<CMidiNote*>(event)) {
                    // A tied note is listed once, at its first part, with the length of the whole
                    // chain. Without this check its later parts would show up as extra notes.
                    if (note->GetTiedFrom())
                        continue;
                    line << "note " << note->GetKey() << " @" << note->GetTime() << " len "
                         << note->GetTiedDuration() << " vel " << note->GetVelocity();
                } else if (auto* control = dynamic_cast<CMidiControlEvent*>(event)) {
                    line << "ctrl " << control->GetController() << " @" << control->GetTime() << " = "
                         << control->GetValue();
                } else {
                    continue;
                }
                lines.push_back(line.str());
            }
        }
        return lines;
    }

    // Borrowed from the document and not deleted here, unlike the recorder, which the fixture
    // owns.
    CMidiTransport* transport = nullptr;
    std::unique_ptr<CMidiRecorder> recorder;
};

using Lines = std::vector<std::string>;

TEST_F(MidiRecorderTest, NoteOnWithVelocityZeroEndsTheHeldNote) {
    recorder->SetRecordTrack(Track(1));
    recorder->Begin(CMidiRecorder::kTypeRealTime);
    recorder->Record(30, Message(0x90, 60, 100));
    // Velocity 0 makes this a release: 150 - 30 gives the length 120. The second note ends with a
    // real note-off, whose velocity 64 does not replace the 90 it was struck with.
    recorder->Record(150, Message(0x90, 60, 0));
    recorder->Record(200, Message(0x91, 62, 90));
    recorder->Record(500, Message(0x81, 62, 64));
    // A note-off without a held note-on is ignored.
    recorder->Record(600, Message(0x80, 64, 64));
    // Checked before End, so a note has to be in the track as soon as its key is released.
    EXPECT_EQ(Events(Track(1)), (Lines{"note 60 @30 len 120 vel 100", "note 62 @200 len 300 vel 90"}));
    recorder->End();
    // The recording is one undoable step, "Record midi".
    ASSERT_EQ(document.history.CountUndoable(), 1);
    EXPECT_EQ(document.history.GetCurrent()->GetLabel(), CMidiRecorder::kLabelRecordMidi);
    document.history.Undo();
    EXPECT_EQ(Events(Track(1)), Lines{});
}

TEST_F(MidiRecorderTest, FineControllerAtTheCoarseTickCompletesIt) {
    recorder->SetRecordTrack(Track(1));
    recorder->Begin(CMidiRecorder::kTypeRealTime);
    // Controller 39 is the fine half of controller 7 (7 + 32). At the same tick the two merge into
    // one 14-bit value, 100 * 128 + 5 = 12805. A coarse value alone is scaled as well, 90 * 128 =
    // 11520, while a lone fine one keeps its own number and raw value.
    recorder->Record(10, Message(0xB0, 7, 100));
    recorder->Record(10, Message(0xB0, 39, 5));
    // At two ticks: two events.
    recorder->Record(20, Message(0xB0, 7, 90));
    recorder->Record(21, Message(0xB0, 39, 6));
    // Fine before coarse: two events.
    recorder->Record(40, Message(0xB0, 39, 7));
    recorder->Record(40, Message(0xB0, 7, 80));
    Lines events = Events(Track(1));
    // Sorting removes any dependence on the order of events at one tick. It compares text, so
    // "ctrl 39" comes before "ctrl 7".
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (Lines{"ctrl 39 @21 = 6", "ctrl 39 @40 = 7", "ctrl 7 @10 = 12805", "ctrl 7 @20 = 11520",
                             "ctrl 7 @40 = 10240"}));
    recorder->End();
}

TEST_F(MidiRecorderTest, SplitKeyAndInputDeviceChooseWhereInputGoes) {
    // Each track takes the keys up to and including the limit at its own index: key 60 goes to
    // track 1, key 61 passes that limit and goes to track 2.
    recorder->SetRecordTracks({Track(1), Track(2)}, {60, CMidiRecorder::kAllKeys});
    recorder->Begin(CMidiRecorder::kTypeRealTime);
    for (uint32_t key : {60u, 61u}) {
        recorder->Record(0, Message(0x90, key, 100));
        recorder->Record(60, Message(0x80, key, 0));
    }
    // Input device 1 is not in the input list: dropped.
    recorder->Record(100, Message(0x90, 50, 100, 1));
    recorder->Record(160, Message(0x80, 50, 0, 1));
    EXPECT_EQ(Events(Track(1)), (Lines{"note 60 @0 len 60 vel 100"}));
    EXPECT_EQ(Events(Track(2)), (Lines{"note 61 @0 len 60 vel 100"}));
    recorder->End();
}

TEST_F(MidiRecorderTest, StepTimeChordAdvancesOnceAndStepBackUndoesTheLastStepOnly) {
    recorder->SetRecordTrack(Track(1));
    recorder->Begin(CMidiRecorder::kTypeStep);
    ASSERT_EQ(transport->GetPosition(), 0);
    EXPECT_EQ(recorder->GetStepLength(), 120);
    // A chord: the position moves once, after its last key.
    recorder->Record(0, Message(0x90, 60, 100));
    recorder->Record(0, Message(0x90, 64, 100));
    // Key 64 is still held, so this release must not move the position.
    recorder->Record(0, Message(0x80, 60, 0));
    EXPECT_EQ(transport->GetPosition(), 0);
    recorder->Record(0, Message(0x80, 64, 0));
    EXPECT_EQ(transport->GetPosition(), 120);
    recorder->Record(0, Message(0x90, 67, 90));
    recorder->Record(0, Message(0x80, 67, 0));
    EXPECT_EQ(transport->GetPosition(), 240);
    // Steps are counted per note, not per chord: two for the chord and one for key 67.
    EXPECT_EQ(recorder->GetStepCount(), 3);
    EXPECT_EQ(Events(Track(1)), (Lines{"note 60 @0 len 120 vel 100", "note 64 @0 len 120 vel 100",
                                       "note 67 @120 len 120 vel 90"}));
    // Step back with an eighth chosen: back by the current length, the last note taken back alone.
    recorder->OnStepCommand(319);
    EXPECT_EQ(recorder->GetStepLength(), 60);
    recorder->OnStepCommand(kStepCommandBack);
    // 240 - 60 = 180, which is not the start of the removed note at 120.
    EXPECT_EQ(transport->GetPosition(), 180);
    EXPECT_EQ(recorder->GetStepCount(), 2);
    EXPECT_EQ(Events(Track(1)), (Lines{"note 60 @0 len 120 vel 100", "note 64 @0 len 120 vel 100"}));
    // A key held while the position moves forward lasts the distance moved.
    recorder->Record(0, Message(0x90, 72, 80));
    recorder->OnStepCommand(kStepCommandNextMeasure);
    EXPECT_EQ(transport->GetPosition(), 480);
    recorder->Record(0, Message(0x80, 72, 0));
    // From 180 to the bar line at 480 makes 300 ticks.
    EXPECT_EQ(Events(Track(1)).back(), "note 72 @180 len 300 vel 80");
    // The position already moved while the key was down, so the release adds no further step.
    EXPECT_EQ(transport->GetPosition(), 480);
    recorder->End();
}

// An engine whose record buffer hands out the records a test queues, and which starts every recording.
std::deque<STimerRecord> g_input;

uint32_t One() {
    return 1;
}
uint32_t InitializeEngine(CMessageTarget*) {
    return 1;
}
TimerBuffer AllocBuffer(uint32_t) {
    return 1;
}
uint32_t BufferDone(TimerBuffer) {
    return 1;
}
uint32_t SetPending(TimerBuffer, uint32_t) {
    return 1;
}
// Hands out the oldest queued record and removes it; 0 means that nothing is left to read.
uint32_t TakeInput(TimerBuffer, STimerRecord* record) {
    if (g_input.empty())
        return 0;
    *record = g_input.front();
    g_input.pop_front();
    return 1;
}
// Reports success without starting a clock, so input arrives only when a test calls OnInput.
uint32_t StartRecording(uint32_t, CMessageTarget*, TimerBuffer, TimerBuffer, int32_t, int32_t, uint32_t,
                        uint32_t) {
    return 1;
}

class MidiRecorderInputTest : public MidiRecorderTest {
protected:
    void SetUp() override {
        // The queue is global and could still hold records an earlier test left unread.
        g_input.clear();
        SetTimerLibraryLoader([](std::string_view) -> TimerExportLookup {
            return [](std::string_view name) -> TimerExport {
                // The cast drops the signature, so each stub has to match the parameters and
                // result the caller expects under that name.
                if (name == "InitializeDll")
                    return reinterpret_cast<TimerExport>(&InitializeEngine);
                if (name == "AllocCircularBuffer")
                    return reinterpret_cast<TimerExport>(&AllocBuffer);
                if (name == "ClearCircularBuffer" || name == "FreeCircularBuffer")
                    return reinterpret_cast<TimerExport>(&BufferDone);
                if (name == "SetPending_WM_INPUTEVENT")
                    return reinterpret_cast<TimerExport>(&SetPending);
                if (name == "GetEvent")
                    return reinterpret_cast<TimerExport>(&TakeInput);
                if (name == "StartRecord")
                    return reinterpret_cast<TimerExport>(&StartRecording);
                if (name == "StopRecord" || name == "StopTimer")
                    return reinterpret_cast<TimerExport>(&One);
                return nullptr;
            };
        });
        // Needs the loader set above. If it fails, SetUp returns before the base part and gtest
        // skips the test body.
        ASSERT_TRUE(LoadTimerLibrary(nullptr));
        MidiRecorderTest::SetUp();
    }
    void TearDown() override {
        // The playback goes first and the library is freed only after the recorder, the device
        // manager and the keyboard player are gone; the empty loader then keeps the stubs out of
        // later tests.
        DeleteMidiPlayback();
        MidiRecorderTest::TearDown();
        DeleteKeyboardPlayer();
        FreeTimerLibrary();
        SetTimerLibraryLoader({});
    }
};

TEST_F(MidiRecorderInputTest, CountInInputIsDroppedAndMidiStopEndsTheDrumKitRecording) {
    // The transport's own recorder, not the fixture's, is the one that document.midi.Record
    // drives.
    CMidiRecorder* own = transport->GetRecorder();
    own->SetRecordTrack(Track(1));
    // Two bars of 4/4 at 120 ticks per quarter.
    GetMidiPlayback();
    EXPECT_EQ(own->CountInOffset(CMidiRecorder::kTypeRealTime), -960);
    EXPECT_EQ(own->CountInOffset(CMidiRecorder::kTypeStep), 0);
    document.midi.Record(CMidiRecorder::kTypeDrumKit);
    ASSERT_TRUE(GetMidiPlayback()->IsRecording());
    EXPECT_EQ(transport->GetOffset(), -960);
    EXPECT_TRUE(GetKeyboardPlayer()->IsEnabled());
    // The computer keyboard's notes come back on channel 10; during the count-in they are dropped.
    g_input = {{100, 0x99 | 35 << 8 | 85 << 16},
               {900, 0x89 | 35 << 8 | 85 << 16},
               {1000, 0x99 | 36 << 8 | 85 << 16},
               {1100, 0x89 | 36 << 8 | 85 << 16}};
    // Record times count from the start of the count-in, so 960 is subtracted: 100 and 900 fall
    // before tick 0 and are dropped, while 1000 and 1100 become 40 and 140, a note of length 100.
    own->OnInput();
    EXPECT_EQ(Events(Track(1)), (Lines{"note 36 @40 len 100 vel 85"}));
    g_input = {{1200, kStatusMidiStopForTest}, {1300, 0x99 | 38 << 8 | 85 << 16}};
    own->OnInput();
    EXPECT_FALSE(GetMidiPlayback()->IsRecording());
    EXPECT_FALSE(GetKeyboardPlayer()->IsEnabled());
    // What follows the stop stays in the buffer, unrecorded; the drum kit is one undoable step.
    EXPECT_EQ(g_input.size(), 1u);
    ASSERT_EQ(document.history.CountUndoable(), 1);
    EXPECT_EQ(document.history.GetCurrent()->GetLabel(), CMidiRecorder::kLabelRecordDrumKit);
}

} // namespace
