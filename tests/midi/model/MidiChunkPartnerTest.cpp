// The MIDI partners of the score's MIDI-event chunks and lyrics: built with the model, re-derived when the
// chunk changes (with undo and redo), and safe when either side goes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GridTestDocument.h"
#include "MidiModelTools.h"
#include "ScoreMidiDocument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiTrack.h"
#include "score/model/MidiChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/VisitingPedalChunk.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

constexpr int32_t kHalfQuarter = 21504; // an eighth note in score units: 60 ticks

class MidiChunkPartner : public ::testing::Test {
protected:
    CScoreMidiDocument document;
    COperationTransaction direct{&document, nullptr, &document.counter};
    int32_t nextId = 5000;

    void SetUp() override { document.AddPart(1, 1, 2); }

    // A whole-note chord of one head in voice 0 at the start of the measure; its vertical event.
    CVerticalEventChunk* AddChord(CMeasure* measure) {
        auto event = std::make_unique<CVerticalEventChunk>(nextId++);
        event->SetMeasurePosition(0x1000);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(measure->AddChunk(event.release()));
        auto chord = std::make_unique<CStemChunk>(nextId++, CDurationChunk::kWhole, 0);
        CStemChunk* stem = chord.get();
        int32_t voice = 0;
        EXPECT_TRUE(added->TakeVoiceChunk(chord.release(), voice));
        EXPECT_TRUE(stem->AddNote(new CNoteChunk(nextId++, 0x88004)));
        return added;
    }
    void Attach() {
        for (int i = 0; i < document.Grid()->GetSystemCount(); ++i)
            document.Grid()->GetSystem(i)->ComputeEventTimes(false);
        document.midi->AttachToScore(document.score.get());
    }
    CMidiMeasure* MidiMeasureOf(CMeasure* measure) {
        return dynamic_cast<CMidiMeasure*>(measure->GetCounterpart());
    }
};

// The values of a chunk's partner that an edit can change, as one list.
std::vector<int32_t> PartnerState(const CMidiTrackEvent* event) {
    if (!event)
        return {};
    std::vector<int32_t> state{event->GetTime()};
    if (auto* key = dynamic_cast<const CMidiKeyPressure*>(event))
        state.push_back(key->GetKey());
    if (auto* channel = dynamic_cast<const CMidiEvent*>(event))
        state.push_back(channel->GetPrimaryValue());
    if (auto* control = dynamic_cast<const CMidiControlEvent*>(event))
        state.push_back(control->GetValue());
    std::vector<uint8_t> bytes;
    if (auto* raw = dynamic_cast<const CMidiMetaData*>(event))
        bytes = raw->GetData();
    if (auto* sysEx = dynamic_cast<const CMidiSysExEvent*>(event))
        bytes = sysEx->GetDataBytes();
    state.insert(state.end(), bytes.begin(), bytes.end());
    return state;
}

TEST_F(MidiChunkPartner, EveryKindOfMidiChunkBuildsALinkedEvent) {
    CMeasure* measure = document.Measure(1, 0);
    auto* program = InsertProgramChangeChunk(&direct, measure, nextId++, kHalfQuarter, 0, 42);
    auto* pressure = InsertChanPressureChunk(&direct, measure, nextId++, 0, 1, 30);
    auto* keyPressure = InsertKeyPressureChunk(&direct, measure, nextId++, kHalfQuarter, 0, 50, 60);
    auto* bend = InsertPitchBendChunk(&direct, measure, nextId++, 2 * kHalfQuarter, 0, -9000);
    auto* control = InsertControlEvChunk(&direct, measure, nextId++, 3 * kHalfQuarter, 0, 7, 100);
    auto* raw = InsertMetaEvChunk(&direct, measure, nextId++, 0x7F, kHalfQuarter, {1, 2, 3});
    auto* text = InsertMetaTextChunk(&direct, measure, nextId++, 1, 0, "cue");
    auto* sysEx = InsertSysExEvChunk(&direct, measure, nextId++, 0xF0, 0, {0x7E, 0x7F, 0xF7});
    auto* common = InsertSysExEvChunk(&direct, measure, nextId++, 0xF7, 0, {0x43});
    auto* endMarker = InsertMetaEvChunk(&direct, measure, nextId++, CMidiTrackEvent::kMetaEndOfTrack, 0, {});
    ASSERT_TRUE(program && pressure && keyPressure && bend && control && raw && text && sysEx && common &&
                endMarker);
    Attach();

    CMidiMeasure* partner = MidiMeasureOf(measure);
    ASSERT_NE(partner, nullptr);
    CStaff* staff = measure->GetStaff();
    struct Case {
        CMidiChunk* chunk;
        uint32_t status;
        std::vector<int32_t> state; // absolute tick, then the kind's values
    };
    // The second system starts at tick 480; an eighth is 60 ticks; the bend is clamped to its range.
    const std::vector<Case> cases{
        {program, CMidiTrackEvent::kStatusProgram, {540, 42}},
        {pressure, CMidiTrackEvent::kStatusChannelPressure, {480, 30}},
        {keyPressure, CMidiTrackEvent::kStatusKeyPressure, {540, 60, 50}},
        {bend, CMidiTrackEvent::kStatusPitchBend, {600, -8192}},
        {raw, CMidiTrackEvent::kStatusMeta, {540, 1, 2, 3}},
        {text, CMidiTrackEvent::kStatusMeta, {480}},
        {sysEx, CMidiTrackEvent::kStatusSysEx, {480, 0x7E, 0x7F, 0xF7}},
        {common, CMidiTrackEvent::kStatusSysCommon, {480, 0x43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk->GetId());
        CMidiTrackEvent* event = c.chunk->GetMidiEvent();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetMeasure(), partner);
        EXPECT_EQ(event->GetCounterpart(), c.chunk);
        EXPECT_EQ(event->GetStatus(0) & 0xF0u, c.status & 0xF0u);
        EXPECT_EQ(PartnerState(event), c.state);
        // Channel events play on the instrument of the chunk's staff voice.
        if (auto* channel = dynamic_cast<CMidiEvent*>(event)) {
            EXPECT_EQ(channel->GetInstrument(), staff->GetVoiceInstrumentSlot(c.chunk->GetVoice()));
        }
    }
    EXPECT_EQ(dynamic_cast<CMidiMetaText*>(text->GetMidiEvent())->GetMetaType(), 1);
    // The track keeps its own end marker: an end-of-track chunk plays nothing.
    EXPECT_EQ(endMarker->GetMidiEvent(), nullptr);
    EXPECT_EQ(partner->GetTrack()->GetEndOfTrack()->GetTime(), 960);

    // The controller chunk's event is linked through the chunk's control list, not as its partner.
    CMidiControlEvent* controlEvent = control->GetMidiControlEvent();
    ASSERT_NE(controlEvent, nullptr);
    EXPECT_EQ(controlEvent->GetMeasure(), partner);
    EXPECT_EQ(controlEvent->GetSource(), control);
    EXPECT_EQ(controlEvent->GetSourceIndex(), 0);
    EXPECT_EQ(PartnerState(controlEvent), (std::vector<int32_t>{660, 7, 100}));
    EXPECT_EQ(controlEvent->GetInstrument(), staff->GetVoiceInstrumentSlot(0));
    ASSERT_EQ(control->GetEvents().size(), 1u);

    // Re-applying the measure re-derives every partner in place: nothing is added or lost.
    const int count = partner->GetEventCount();
    partner->MarkChanged(false);
    partner->ApplyChanges(true);
    EXPECT_EQ(partner->GetEventCount(), count);
    EXPECT_EQ(control->GetMidiControlEvent(), controlEvent);
    EXPECT_EQ(PartnerState(program->GetMidiEvent()), (std::vector<int32_t>{540, 42}));
}

TEST(MidiControlSource, AnEventMovesBetweenSourcesAndTakesTheirControllerAndValue) {
    auto source = [](int32_t id, int32_t controller, int32_t value) {
        auto chunk = std::make_unique<CControlEvChunk>(id);
        tagMidiChunkData data = chunk->GetData();
        data.voice = 0;
        data.first = controller;
        data.second = value;
        chunk->SetData(data);
        return chunk;
    };
    auto volume = source(1, 7, 100);
    auto pan = source(2, 10, 20);
    CMidiControlEvent event(3);
    event.SetSource(volume.get(), 0);
    EXPECT_EQ(event.GetSource(), volume.get());
    EXPECT_EQ(event.GetController(), 7);
    EXPECT_EQ(event.GetValue(), 100);
    ASSERT_EQ(volume->GetEvents().size(), 1u);
    // The same source again registers nothing twice.
    event.SetSource(volume.get(), 0);
    EXPECT_EQ(volume->GetEvents().size(), 1u);
    event.SetSource(pan.get(), 0);
    EXPECT_TRUE(volume->GetEvents().empty());
    ASSERT_EQ(pan->GetEvents().size(), 1u);
    EXPECT_EQ(pan->GetEvents()[0].event, &event);
    EXPECT_EQ(event.GetController(), 10);
    EXPECT_EQ(event.GetValue(), 20);
    // A source that goes first lets go of its events.
    pan.reset();
    EXPECT_EQ(event.GetSource(), nullptr);
    EXPECT_EQ(event.GetSourceIndex(), -1);
    event.SetSource(volume.get(), 0);
    event.SetSource(nullptr, -1);
    EXPECT_TRUE(volume->GetEvents().empty());
    EXPECT_EQ(event.GetValue(), 100);
}

TEST_F(MidiChunkPartner, ChunkEditsReachTheirPartnersThroughUndoAndRedo) {
    CMeasure* measure = document.Measure(0, 0);
    auto* program = InsertProgramChangeChunk(&direct, measure, nextId++, 0, 0, 40);
    auto* keyPressure = InsertKeyPressureChunk(&direct, measure, nextId++, 0, 0, 50, 60);
    auto* bend = InsertPitchBendChunk(&direct, measure, nextId++, 0, 0, 100);
    auto* control = InsertControlEvChunk(&direct, measure, nextId++, 0, 0, 64, 0);
    auto* raw = InsertMetaEvChunk(&direct, measure, nextId++, 0x7F, 0, {1});
    auto* sysEx = InsertSysExEvChunk(&direct, measure, nextId++, 0xF0, 0, {0x7E});
    Attach();
    auto state = [&] {
        return std::vector<std::vector<int32_t>>{
            PartnerState(program->GetMidiEvent()), PartnerState(keyPressure->GetMidiEvent()),
            PartnerState(bend->GetMidiEvent()),    PartnerState(control->GetMidiControlEvent()),
            PartnerState(raw->GetMidiEvent()),     PartnerState(sysEx->GetMidiEvent())};
    };
    const auto before = state();
    ASSERT_EQ(before[0], (std::vector<int32_t>{0, 40}));

    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    transaction.Begin(0);
    program->SetProgramWithUndo(&transaction, 41);
    keyPressure->SetKeyWithUndo(&transaction, 62);
    keyPressure->SetPressureWithUndo(&transaction, 51);
    tagMidiChunkData moved = bend->GetData();
    moved.time = 2 * kHalfQuarter;
    moved.first = -100;
    bend->SetDataWithUndo(&transaction, moved);
    control->ApplyToPlayback(&transaction, 0, 127);
    raw->SetDataBytesWithUndo(&transaction, {9, 8});
    tagMidiChunkData message = sysEx->GetData();
    message.data = {0x7D, 0x01};
    sysEx->SetDataWithUndo(&transaction, message);
    transaction.End();

    const std::vector<std::vector<int32_t>> after{{0, 41},      {0, 62, 51}, {120, -100},
                                                  {0, 64, 127}, {0, 9, 8},   {0, 0x7D, 0x01}};
    EXPECT_EQ(state(), after);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(state(), before);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(state(), after);
}

TEST_F(MidiChunkPartner, AProgramChangeTheTrackKeepsForItsInstrumentIsNotReDerived) {
    CMeasure* measure = document.Measure(0, 0);
    auto* program = InsertProgramChangeChunk(&direct, measure, nextId++, 0, 0, 40);
    Attach();
    auto* event = dynamic_cast<CMidiProgramChange*>(program->GetMidiEvent());
    ASSERT_NE(event, nullptr);
    event->SetUpdatesInstrument(true);
    program->SetProgramWithUndo(&direct, 12);
    // The event's own program byte stays (while it follows, its effective program is the instrument's).
    EXPECT_EQ(event->GetPrimaryValue(), 40);
    event->SetUpdatesInstrument(false);
    EXPECT_EQ(RefreshEventFromChunk(event), event);
    EXPECT_EQ(event->GetProgram(), 12);
}

TEST_F(MidiChunkPartner, LyricLineZeroBecomesALyricEventAtTheChordsOnset) {
    CVerticalEventChunk* sung = AddChord(document.Measure(0, 0));
    CVerticalEventChunk* held = AddChord(document.Measure(1, 0));
    ASSERT_TRUE(sung->SetLyric(CVeLyric("la", ' ', 0), 0));
    ASSERT_TRUE(held->SetLyric(CVeLyric("_", ' ', 0), 0));
    Attach();

    auto* lyric = dynamic_cast<CMidiLyricText*>(sung->GetCounterpart());
    ASSERT_NE(lyric, nullptr);
    EXPECT_EQ(lyric->GetMeasure(), MidiMeasureOf(document.Measure(0, 0)));
    EXPECT_EQ(lyric->GetText(), "la ");
    EXPECT_EQ(lyric->GetTime(), lyric->GetMeasure()->ScoreUnitsToTicks(sung->GetOnset()));
    auto* extender = dynamic_cast<CMidiLyricText*>(held->GetCounterpart());
    ASSERT_NE(extender, nullptr);
    EXPECT_EQ(extender->GetText(), "");
    EXPECT_EQ(extender->GetTime(), 480 + extender->GetMeasure()->ScoreUnitsToTicks(held->GetOnset()));

    // Edits of line 0 reach the event with undo and redo: a hyphen separator is not sung, and emptying the
    // line deletes the event (undo builds a new one); other lines are not played.
    CMidiMeasure* partner = lyric->GetMeasure();
    const int count = partner->GetEventCount();
    auto sungText = [&] {
        auto* event = dynamic_cast<CMidiLyricText*>(sung->GetCounterpart());
        return event ? event->GetText() : std::string("(none)");
    };
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    transaction.Begin(0);
    ASSERT_TRUE(sung->SetLyricWithUndo(&transaction, 0, CVeLyric("ta", '-', 0)));
    ASSERT_TRUE(sung->SetLyricWithUndo(&transaction, 1, CVeLyric("lo", ' ', 1)));
    transaction.End();
    EXPECT_EQ(sungText(), "ta");
    EXPECT_EQ(partner->GetEventCount(), count);
    transaction.Begin(0);
    ASSERT_TRUE(sung->SetLyricWithUndo(&transaction, 0, CVeLyric()));
    transaction.End();
    EXPECT_EQ(sungText(), "(none)");
    EXPECT_EQ(partner->GetEventCount(), count - 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(sungText(), "ta");
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(sungText(), "la ");
    EXPECT_EQ(partner->GetEventCount(), count);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(sungText(), "ta");
    // Refreshing a lyric event whose line emptied while the build switch was off deletes it.
    auto* event = dynamic_cast<CMidiLyricText*>(sung->GetCounterpart());
    ASSERT_NE(event, nullptr);
    SetMidiBuildEnabled(false);
    ASSERT_TRUE(sung->SetLyric(CVeLyric(), 0));
    SetMidiBuildEnabled(true);
    EXPECT_EQ(RefreshEventFromChunk(event), nullptr);
    EXPECT_EQ(partner->GetEventCount(), count - 1);
}

TEST_F(MidiChunkPartner, ChunksEnteringAndLeavingAMeasureTakeTheirPartnersAlong) {
    CMeasure* measure = document.Measure(1, 0);
    Attach();
    CMidiMeasure* partner = MidiMeasureOf(measure);
    const int baseCount = partner->GetEventCount();
    const int32_t firstId = nextId;
    auto partnerOf = [&](int32_t id) -> CMidiTrackEvent* {
        auto* chunk = dynamic_cast<CMidiChunk*>(measure->FindChunkById(id));
        if (auto* control = dynamic_cast<CControlEvChunk*>(chunk))
            return control->GetMidiControlEvent();
        return chunk ? chunk->GetMidiEvent() : nullptr;
    };
    auto state = [&] {
        std::vector<std::vector<int32_t>> all;
        for (int32_t id = firstId; id < firstId + 4; ++id) {
            CMidiTrackEvent* event = partnerOf(id);
            all.push_back(event && event->GetMeasure() == partner ? PartnerState(event)
                                                                  : std::vector<int32_t>{});
        }
        return all;
    };

    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    // Chunks inserted into a measure of a followed score get their partners at once.
    transaction.Begin(0);
    InsertProgramChangeChunk(&transaction, measure, nextId++, kHalfQuarter, 0, 42);
    InsertPitchBendChunk(&transaction, measure, nextId++, 0, 0, 300);
    InsertControlEvChunk(&transaction, measure, nextId++, 2 * kHalfQuarter, 0, 7, 100);
    InsertSysExEvChunk(&transaction, measure, nextId++, 0xF0, 0, {0x7E, 0xF7});
    transaction.End();
    const std::vector<std::vector<int32_t>> inserted{{540, 42}, {480, 300}, {600, 7, 100}, {480, 0x7E, 0xF7}};
    EXPECT_EQ(state(), inserted);
    EXPECT_EQ(partner->GetEventCount(), baseCount + 4);

    // Deleted, they take their partners (the controller chunk its listed events) out of the model.
    transaction.Begin(0);
    for (int32_t id = firstId; id < firstId + 4; ++id)
        ASSERT_TRUE(measure->FindChunkById(id)->DeleteWithUndo(&transaction, 0));
    transaction.End();
    const std::vector<std::vector<int32_t>> none(4);
    EXPECT_EQ(state(), none);
    EXPECT_EQ(partner->GetEventCount(), baseCount);

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(state(), inserted);
    EXPECT_EQ(partner->GetEventCount(), baseCount + 4);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(state(), none);
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(state(), none);
    EXPECT_EQ(partner->GetEventCount(), baseCount);
}

TEST_F(MidiChunkPartner, MidiEditsOfLinkedEventsGoThroughTheirChunks) {
    CMeasure* measure = document.Measure(0, 0);
    auto* pressure = InsertChanPressureChunk(&direct, measure, nextId++, 0, 0, 30);
    auto* keyPressure = InsertKeyPressureChunk(&direct, measure, nextId++, kHalfQuarter, 0, 50, 60);
    auto* control = InsertControlEvChunk(&direct, measure, nextId++, 0, 0, 7, 90);
    const int32_t keyPressureId = keyPressure->GetId();
    Attach();
    CMidiMeasure* partner = MidiMeasureOf(measure);
    auto* pressureEvent = dynamic_cast<CMidiChannelPressure*>(pressure->GetMidiEvent());
    auto* keyEvent = dynamic_cast<CMidiKeyPressure*>(keyPressure->GetMidiEvent());
    CMidiControlEvent* controlEvent = control->GetMidiControlEvent();
    ASSERT_TRUE(pressureEvent && keyEvent && controlEvent);
    auto state = [&] {
        return std::vector<int32_t>{pressure->GetPressure(),   pressureEvent->GetPressure(),
                                    keyPressure->GetKey(),     keyEvent->GetKey(),
                                    control->GetData().second, controlEvent->GetValue()};
    };
    const std::vector<int32_t> before{30, 30, 60, 60, 90, 90};
    ASSERT_EQ(state(), before);

    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    transaction.Begin(0);
    EXPECT_TRUE(pressureEvent->ChangePressure(&transaction, 31));
    EXPECT_TRUE(keyEvent->ChangeKey(&transaction, 62));
    EXPECT_TRUE(controlEvent->ChangeControl(&transaction, 7, 100));
    transaction.End();
    // The chunks took the values (recorded as score edits) and their events followed.
    const std::vector<int32_t> after{31, 31, 62, 62, 100, 100};
    EXPECT_EQ(state(), after);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(state(), before);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(state(), after);

    // Removing a linked event deletes its chunk from the score; undo brings both back.
    const int count = partner->GetEventCount();
    transaction.Begin(0);
    EXPECT_TRUE(keyEvent->Remove(&transaction));
    transaction.End();
    EXPECT_EQ(measure->FindChunkById(keyPressureId), nullptr);
    EXPECT_EQ(partner->GetEventCount(), count - 1);
    ASSERT_EQ(history.Undo(), 1);
    auto* restored = dynamic_cast<CKeyPressureChunk*>(measure->FindChunkById(keyPressureId));
    ASSERT_NE(restored, nullptr);
    auto* restoredEvent = dynamic_cast<CMidiKeyPressure*>(restored->GetMidiEvent());
    ASSERT_NE(restoredEvent, nullptr);
    EXPECT_EQ(restoredEvent->GetMeasure(), partner);
    EXPECT_EQ(restoredEvent->GetKey(), 62);
    EXPECT_EQ(partner->GetEventCount(), count);
}

TEST_F(MidiChunkPartner, MovingOrRevoicingALinkedEventMovesItsChunkInTheScore) {
    CMeasure* first = document.Measure(0, 0);
    CMeasure* second = document.Measure(1, 0);
    // A channel event, a meta event and a controller chunk, whose event is linked through its control list.
    auto* bend = InsertPitchBendChunk(&direct, first, nextId++, kHalfQuarter, 0, 100);
    auto* meta = InsertMetaEvChunk(&direct, first, nextId++, 0x7F, kHalfQuarter, {1, 2});
    auto* control = InsertControlEvChunk(&direct, first, nextId++, kHalfQuarter, 0, 7, 90);
    ASSERT_TRUE(bend && meta && control);
    Attach();
    auto partnerOf = [](CMidiChunk* chunk) -> CMidiTrackEvent* {
        if (auto* controlChunk = dynamic_cast<CControlEvChunk*>(chunk))
            return controlChunk->GetMidiControlEvent();
        return chunk->GetMidiEvent();
    };
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    for (CMidiChunk* chunk : std::vector<CMidiChunk*>{bend, meta, control}) {
        SCOPED_TRACE(chunk->GetId());
        auto where = [&] {
            const CMidiTrackEvent* event = partnerOf(chunk);
            return std::vector<int32_t>{
                chunk->GetMeasure() == second ? 1 : 0, chunk->GetTime(), event ? event->GetTime() : -1,
                event && event->GetMeasure() == MidiMeasureOf(chunk->GetMeasure()) ? 1 : 0};
        };
        const std::vector<int32_t> before{0, kHalfQuarter, 60, 1};
        ASSERT_EQ(where(), before);

        // Tick 600 lies in the second column, 120 ticks (a quarter) after its start: the chunk moves there
        // in the score with undo, and its event follows into the second column's MIDI measure.
        transaction.Begin(0);
        EXPECT_TRUE(partnerOf(chunk)->ChangeTime(&transaction, 600));
        transaction.End();
        const std::vector<int32_t> moved{1, 2 * kHalfQuarter, 600, 1};
        EXPECT_EQ(where(), moved);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(where(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(where(), moved);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(where(), before);
    }
    EXPECT_EQ(midi_test::Check(*document.midi), "");

    // The channel and controller events change their chunks' voices.
    for (CMidiChunk* chunk : std::vector<CMidiChunk*>{bend, control}) {
        SCOPED_TRACE(chunk->GetId());
        auto* event = dynamic_cast<CMidiEvent*>(partnerOf(chunk));
        ASSERT_NE(event, nullptr);
        transaction.Begin(0);
        EXPECT_TRUE(event->ChangeVoice(&transaction, 2));
        transaction.End();
        EXPECT_EQ(chunk->GetVoice(), 2);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(chunk->GetVoice(), 0);
    }

    // A MIDI event without a score partner has no voice to change.
    CMidiPitchBend unlinked(nextId++);
    EXPECT_FALSE(unlinked.ChangeVoice(&transaction, 1));
    CMidiControlEvent unlinkedControl(nextId++);
    EXPECT_FALSE(unlinkedControl.ChangeVoice(&transaction, 1));
}

// A pedal mark whose kind a test can turn in place (no score edit turns a mark).
class CTurnablePedal : public CPedalChunk {
public:
    using CPedalChunk::CPedalChunk;
    void Turn(int32_t kind) { SetKindValue(kind); }
};

// Pedal symbols send the sustain controller to the four voice instruments of every staff of their barline
// group: a score of its own, a grand staff of two columns, because voices 1-3 bring instruments of their own.
class PedalControllers : public ::testing::Test {
protected:
    CScoreMidiDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    COperationTransaction direct{&document, nullptr, &document.counter};

    void SetUp() override {
        document.AddPart(1, 2, 2);
        CSystemManager* grid = document.Grid();
        grid->GetStaff(0)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceStart);
        grid->GetStaff(1)->SetGroupFlags(CStaff::GroupDefault | CStaff::GroupBrace | CStaff::GroupBraceEnd);
    }
    void Attach() {
        for (int i = 0; i < document.Grid()->GetSystemCount(); ++i)
            document.Grid()->GetSystem(i)->ComputeEventTimes(false);
        document.midi->AttachToScore(document.score.get());
    }
    // The events a controller source lists, each as (absolute tick, controller, value, voice of its
    // instrument on the measure's staff, -1 for none), in list order; an event outside the measure's MIDI
    // partner shows -2 as its tick.
    static std::vector<std::vector<int32_t>> EventsOf(const IControlChange& source, const CMeasure* measure) {
        std::vector<std::vector<int32_t>> events;
        const CMidiMeasure* partner = measure ? measure->GetMidiMeasure() : nullptr;
        for (const IControlChange::tagEventEntry& entry : source.GetEvents()) {
            const CMidiControlEvent* event = entry.event;
            events.push_back({event->GetMeasure() == partner ? event->GetTime() : -2, event->GetController(),
                              event->GetValue(), VoiceOf(event, measure->GetStaff())});
        }
        return events;
    }
    static int32_t VoiceOf(const CMidiControlEvent* event, const CStaff* staff) {
        for (int voice = 0; voice < 4; ++voice) {
            if (event->GetInstrument() && event->GetInstrument() == staff->GetVoiceInstrumentSlot(voice))
                return voice;
        }
        return -1;
    }
    // Every controller event of the part, as text with ids left out, sorted: compares a kept model with a
    // fresh build.
    std::vector<std::string> AllControllerEvents() const {
        std::vector<std::string> all;
        CMidiPart* part = document.midi->GetPart(0);
        for (int t = 1; part && t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                CMidiMeasure* measure = track->GetMeasure(m);
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    auto* event = dynamic_cast<const CMidiControlEvent*>(measure->GetEvent(e));
                    if (!event)
                        continue;
                    all.push_back(std::to_string(t) + "/" + std::to_string(m) +
                                  " t=" + std::to_string(event->GetTime()) + " " +
                                  std::to_string(event->GetController()) + "=" +
                                  std::to_string(event->GetValue()) +
                                  " voice=" + std::to_string(VoiceOf(event, track->GetStaff())) +
                                  (event->GetSource() ? " linked" : " unlinked"));
                }
            }
        }
        std::sort(all.begin(), all.end());
        return all;
    }
    void ExpectSoundAndEqualToAFreshBuild() {
        EXPECT_EQ(midi_test::Check(*document.midi), "");
        EXPECT_EQ(midi_test::CheckScoreLinks(*document.midi), "");
        const std::vector<std::string> kept = AllControllerEvents();
        document.midi->AttachToScore(nullptr);
        document.midi->AttachToScore(document.score.get());
        EXPECT_EQ(AllControllerEvents(), kept);
    }
};

// A pedal down: to each voice 0 then 127; a pedal up: 0 to each voice.
std::vector<std::vector<int32_t>> PressAt(int32_t tick) {
    std::vector<std::vector<int32_t>> events;
    for (int32_t i = 0; i < 8; ++i)
        events.push_back({tick, 64, i % 2 ? 127 : 0, i / 2});
    return events;
}
std::vector<std::vector<int32_t>> ReleaseAt(int32_t tick) {
    std::vector<std::vector<int32_t>> events;
    for (int32_t i = 0; i < 4; ++i)
        events.push_back({tick, 64, 0, i});
    return events;
}

TEST_F(PedalControllers, PedalMarksAndTheirVisitorsSendTheSustainControllerToEveryVoice) {
    CMeasure* upper = document.Measure(0, 0);
    CMeasure* lower = document.Measure(0, 1);
    // A quarter into the first column (120 ticks) and three quarters into the second (480 + 360).
    auto* down = new CTurnablePedal(TakeNextObjectId(&document.counter), CPedalChunk::kKindDown);
    down->SetMeasurePosition(0x2000);
    ASSERT_TRUE(upper->AddChunk(down));
    CPedalChunk* up = InsertPedal(&direct, document.Measure(1, 0), CPedalChunk::kKindUp, 0x6000);
    ASSERT_TRUE(down && up);
    ASSERT_EQ(down->GetVisitors().size(), 1u);
    Attach();

    EXPECT_EQ(EventsOf(*down, upper), PressAt(120));
    EXPECT_EQ(EventsOf(*down->GetVisitors()[0], lower), PressAt(120));
    EXPECT_EQ(EventsOf(*up, document.Measure(1, 0)), ReleaseAt(840));
    EXPECT_EQ(EventsOf(*up->GetVisitors()[0], document.Measure(1, 1)), ReleaseAt(840));
    // Voices 1-3 play on instruments of their own, which the build made for the staves.
    for (int row = 0; row < 2; ++row) {
        const CStaff* staff = document.Grid()->GetStaff(row);
        for (int voice = 1; voice < 4; ++voice) {
            EXPECT_NE(staff->GetVoiceInstrumentSlot(voice), nullptr);
            EXPECT_NE(staff->GetVoiceInstrumentSlot(voice), staff->GetVoiceInstrumentSlot(0));
        }
    }
    // Re-applying a measure keeps the events as they are.
    const std::vector<CMidiControlEvent*> before{down->GetEvents().front().event,
                                                 down->GetEvents().back().event};
    upper->GetMidiMeasure()->MarkChanged(false);
    upper->GetMidiMeasure()->ApplyChanges(true);
    EXPECT_EQ(EventsOf(*down, upper), PressAt(120));
    EXPECT_EQ(down->GetEvents().front().event, before[0]);
    EXPECT_EQ(down->GetEvents().back().event, before[1]);
    ExpectSoundAndEqualToAFreshBuild();

    // A pedal mark inserted with undo brings its events and its visitor's; undo takes them all out.
    const std::vector<std::string> withoutThird = AllControllerEvents();
    transaction.Begin(0);
    CPedalChunk* third = InsertPedal(&transaction, document.Measure(1, 0), CPedalChunk::kKindDown, 0);
    transaction.End();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(EventsOf(*third, document.Measure(1, 0)), PressAt(480));
    EXPECT_EQ(AllControllerEvents().size(), withoutThird.size() + 16);
    ExpectSoundAndEqualToAFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(AllControllerEvents(), withoutThird);
    ExpectSoundAndEqualToAFreshBuild();

    // Moving the mark with undo moves its events and its visitor's (a quarter on: tick 240).
    transaction.Begin(0);
    down->SetPositionWithUndo(&transaction, 0x4000);
    transaction.End();
    EXPECT_EQ(EventsOf(*down, upper), PressAt(240));
    EXPECT_EQ(EventsOf(*down->GetVisitors()[0], lower), PressAt(240));
    ExpectSoundAndEqualToAFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(EventsOf(*down, upper), PressAt(120));
    EXPECT_EQ(EventsOf(*down->GetVisitors()[0], lower), PressAt(120));
    ExpectSoundAndEqualToAFreshBuild();

    // A mark whose count drops from 8 to 4 (down turned up) keeps its first four events at its measure's
    // next apply and deletes the other four.
    std::vector<CMidiControlEvent*> eight;
    for (const IControlChange::tagEventEntry& entry : down->GetEvents())
        eight.push_back(entry.event);
    const int count = upper->GetMidiMeasure()->GetEventCount();
    down->Turn(CPedalChunk::kKindUp);
    upper->GetMidiMeasure()->MarkChanged(false);
    upper->GetMidiMeasure()->ApplyChanges(true);
    EXPECT_EQ(EventsOf(*down, upper), ReleaseAt(120));
    std::vector<CMidiControlEvent*> four;
    for (const IControlChange::tagEventEntry& entry : down->GetEvents())
        four.push_back(entry.event);
    EXPECT_EQ(four, std::vector<CMidiControlEvent*>(eight.begin(), eight.begin() + 4));
    EXPECT_EQ(upper->GetMidiMeasure()->GetEventCount(), count - 4);
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    // Turned down again, it makes the four it lacks.
    down->Turn(CPedalChunk::kKindDown);
    upper->GetMidiMeasure()->MarkChanged(false);
    upper->GetMidiMeasure()->ApplyChanges(true);
    EXPECT_EQ(EventsOf(*down, upper), PressAt(120));
    ExpectSoundAndEqualToAFreshBuild();
}

TEST_F(PedalControllers, AStepWhosePlaceOnItsLineChangesKeepsOrDropsEventsToMatch) {
    // A line from a quarter into the first column to a quarter into the second: its first step presses the
    // pedal (8 events), its last releases it (4).
    CLongPedalChunkData* line =
        CreateLongPedal(nullptr, 8, document.Measure(0, 0), 0x2000, document.Measure(1, 0), 0x2000);
    ASSERT_NE(line, nullptr);
    Attach();
    CLongPedalStepChunk* first = line->GetSteps()[0];
    CLongPedalStepChunk* last = line->GetSteps()[1];
    ASSERT_EQ(last->GetVisitors().size(), 1u);
    CLongPedalStepVisitingChunk* visitor = last->GetVisitors()[0];
    CMeasure* measure = document.Measure(1, 0);
    CMeasure* visited = document.Measure(1, 1);
    EXPECT_EQ(EventsOf(*first, document.Measure(0, 0)), PressAt(120));
    EXPECT_EQ(EventsOf(*last, measure), ReleaseAt(600));
    EXPECT_EQ(EventsOf(*visitor, visited), ReleaseAt(600));
    ExpectSoundAndEqualToAFreshBuild();
    CMidiControlEvent* kept = last->GetEvents()[0].event;
    const int count = measure->GetMidiMeasure()->GetEventCount();
    const int visitedCount = visited->GetMidiMeasure()->GetEventCount();

    // Deleting the first step makes the last one the line's only step, which presses the pedal: 4 events
    // become 8 in each staff.
    transaction.Begin(0);
    ASSERT_TRUE(first->DeleteWithUndo(&transaction, 0));
    transaction.End();
    ASSERT_EQ(line->GetSteps().size(), 1u);
    EXPECT_EQ(EventsOf(*last, measure), PressAt(600));
    EXPECT_EQ(EventsOf(*visitor, visited), PressAt(600));
    EXPECT_EQ(measure->GetMidiMeasure()->GetEventCount(), count + 4);
    EXPECT_EQ(visited->GetMidiMeasure()->GetEventCount(), visitedCount + 4);
    EXPECT_EQ(last->GetEvents()[0].event, kept);
    ExpectSoundAndEqualToAFreshBuild();

    // Undo: the step sends 4 again; it keeps four of its eight events and the other four leave the model.
    // (The fresh build above made the events anew.)
    std::vector<CMidiControlEvent*> eight;
    for (const IControlChange::tagEventEntry& entry : last->GetEvents())
        eight.push_back(entry.event);
    ASSERT_EQ(history.Undo(), 1);
    first = line->GetSteps()[0];
    ASSERT_EQ(line->GetSteps().size(), 2u);
    ASSERT_EQ(line->GetSteps()[1], last);
    EXPECT_EQ(EventsOf(*last, measure), ReleaseAt(600));
    EXPECT_EQ(EventsOf(*visitor, visited), ReleaseAt(600));
    EXPECT_EQ(EventsOf(*first, document.Measure(0, 0)), PressAt(120));
    EXPECT_EQ(measure->GetMidiMeasure()->GetEventCount(), count);
    EXPECT_EQ(visited->GetMidiMeasure()->GetEventCount(), visitedCount);
    std::vector<CMidiControlEvent*> four;
    for (const IControlChange::tagEventEntry& entry : last->GetEvents())
        four.push_back(entry.event);
    EXPECT_EQ(four, std::vector<CMidiControlEvent*>(eight.begin(), eight.begin() + 4));
    ExpectSoundAndEqualToAFreshBuild();

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(EventsOf(*last, measure), PressAt(600));
    EXPECT_EQ(EventsOf(*visitor, visited), PressAt(600));
    ExpectSoundAndEqualToAFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(EventsOf(*last, measure), ReleaseAt(600));
    ExpectSoundAndEqualToAFreshBuild();

    // A step moved with undo takes its events and its visitor's along (half-way: tick 480 + 240).
    transaction.Begin(0);
    last->SetPositionWithUndo(&transaction, 0x4000);
    transaction.End();
    EXPECT_EQ(EventsOf(*last, measure), ReleaseAt(720));
    EXPECT_EQ(EventsOf(*visitor, visited), ReleaseAt(720));
    ExpectSoundAndEqualToAFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(EventsOf(*last, measure), ReleaseAt(600));
    EXPECT_EQ(EventsOf(*visitor, visited), ReleaseAt(600));
}

// A step plays at the time its place has between the vertical events of its measure, and its visitor at the
// step's time. When an event moves past the step, the step's time changes: the visitor's events in the other
// staff follow it, as a fresh build places them, and so do undo and redo.
TEST_F(PedalControllers, AVisitorFollowsItsStepWhenAnEventOfTheStepsMeasureMoves) {
    CMeasure* measure = document.Measure(1, 0);
    CMeasure* visited = document.Measure(1, 1);
    ASSERT_NE(measure->InsertNoteAt(&direct, 72, 0.0, 1u << (11 - CDurationChunk::kQuarter), 0), nullptr);
    CNoteChunk* second = measure->InsertNoteAt(&direct, 74, 0.25, 1u << (11 - CDurationChunk::kQuarter), 0);
    ASSERT_NE(second, nullptr);
    CVerticalEventChunk* moved = second->GetStemChunk()->GetVerticalEvent();
    CLongPedalChunkData* line = CreateLongPedal(nullptr, 8, document.Measure(0, 0), 0x2000, measure, 0x6000);
    ASSERT_NE(line, nullptr);
    Attach();
    CLongPedalStepChunk* last = line->GetSteps()[1];
    ASSERT_EQ(last->GetVisitors().size(), 1u);
    CLongPedalStepVisitingChunk* visitor = last->GetVisitors()[0];
    const std::vector<std::vector<int32_t>> before = EventsOf(*last, measure);
    ASSERT_EQ(EventsOf(*visitor, visited), before);
    ExpectSoundAndEqualToAFreshBuild();

    transaction.Begin(0);
    moved->SetPositionWithUndo(&transaction, 0x7000);
    transaction.End();
    const std::vector<std::vector<int32_t>> after = EventsOf(*last, measure);
    ASSERT_NE(after, before);
    EXPECT_EQ(EventsOf(*visitor, visited), after);
    ExpectSoundAndEqualToAFreshBuild();

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(EventsOf(*last, measure), before);
    EXPECT_EQ(EventsOf(*visitor, visited), before);
    ExpectSoundAndEqualToAFreshBuild();
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(EventsOf(*visitor, visited), after);
    ExpectSoundAndEqualToAFreshBuild();
}

} // namespace
