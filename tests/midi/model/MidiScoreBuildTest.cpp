// Building the MIDI model from a score: the structure and its links, note times and ties, key, meter and
// tempo.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "GridTestDocument.h"
#include "ScoreMidiDocument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/instruments/DrumStyle.h"
#include "score/instruments/DrumTrackSettings.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/PlayOrder.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/instruments/InstrumentTestSupport.h"

namespace {

// The tests put events, chords and marks into the score by hand and then call Attach, which builds
// the MIDI side and links it. Edits made after that are expected to reach the MIDI side by
// themselves. The document comes first among the members because `direct` takes its address and
// its counter, and members are built in the order of their declaration.
class MidiScoreBuild : public ::testing::Test {
protected:
    CScoreMidiDocument document;
    // Without a history the edits made through this transaction leave nothing to undo. Tests of
    // undo set up their own history and transaction.
    COperationTransaction direct{&document, nullptr, &document.counter};
    // Ids for the objects made by hand, counted apart from the document's own counter.
    int32_t nextId = 5000;

    // The measure takes the event over through release(), so the returned pointer is a plain
    // reference for as long as the score keeps the event. The position places the event in order
    // among the others of the measure; its tick comes from the durations before it.
    CVerticalEventChunk* AddEvent(CMeasure* measure, int32_t position, bool grace = false) {
        auto event = std::make_unique<CVerticalEventChunk>(nextId++);
        event->SetMeasurePosition(position);
        event->SetGrace(grace);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(measure->AddChunk(event.release()));
        return added;
    }
    // A chord of one head in voice 0 at the position; the head has velocity 85.
    CNoteChunk* AddNote(CMeasure* measure, int32_t position, int code, int32_t word, bool grace = false) {
        // The chord is handed to a new event of its own, so its stem is remembered first in order
        // to add the head once the chord is in place. The head belongs to the stem from then on.
        auto chord = std::make_unique<CStemChunk>(nextId++, code, 0);
        CStemChunk* stem = chord.get();
        int32_t voice = 0;
        EXPECT_TRUE(AddEvent(measure, position, grace)->TakeVoiceChunk(chord.release(), voice));
        auto* head = new CNoteChunk(nextId++, word);
        EXPECT_TRUE(stem->AddNote(head));
        head->SetVelocity(85);
        return head;
    }
    // The event times of the systems are computed before the link, so that the build started by
    // AttachToScore finds them. Heads, ties and marks have to be in the score by this point unless
    // the test means to change them later.
    void Attach() {
        for (int i = 0; i < document.Grid()->GetSystemCount(); ++i)
            document.Grid()->GetSystem(i)->ComputeEventTimes(false);
        document.midi->AttachToScore(document.score.get());
    }
    // Gives null for a head without a partner as well as for a partner that is not a note, so
    // callers can test one result.
    static CMidiNote* MidiNoteOf(const CNoteBaseChunk* head) {
        return dynamic_cast<CMidiNote*>(head->GetCounterpart());
    }
};

TEST_F(MidiScoreBuild, EveryScoreObjectGetsALinkedPartner) {
    // Part id 7, two staves, three systems. The staff inserted below at index 1 moves the second
    // regular staff to grid index 2, which is why track 2 is compared with staff 2.
    document.AddPart(7, 2, 3);
    CSystemManager* grid = document.Grid();
    // An ossia staff between the two staves gets no track.
    grid->CreateStaff(TakeNextObjectId(&document.counter), 1, 1);
    Attach();

    CMidi& midi = *document.midi;
    ASSERT_EQ(midi.GetPartCount(), 1);
    EXPECT_EQ(document.score->GetMidi(), &midi);
    CMidiPart* part = midi.GetPart(0);
    // Links go by identity and the ids are equal too, so a MIDI part, system or measure can be
    // matched with its score partner in both ways.
    EXPECT_EQ(part->GetCounterpart(), document.score->GetPart(0));
    EXPECT_EQ(part->GetId(), 7);
    ASSERT_EQ(part->GetSystemCount(), 3);
    ASSERT_EQ(part->GetTrackCount(), 3); // the conductor track and one per regular staff, in staff order
    EXPECT_EQ(part->GetTrack(1)->GetStaff(), grid->GetStaff(0));
    EXPECT_EQ(part->GetTrack(2)->GetStaff(), grid->GetStaff(2));
    for (int s = 0; s < 3; ++s) {
        CMidiSystem* system = part->GetSystem(s);
        EXPECT_EQ(system->GetCounterpart(), grid->GetSystem(s));
        EXPECT_EQ(system->GetId(), grid->GetSystem(s)->GetId());
        // A 4/4 system has 4 x 120 = 480 ticks, so the three systems start at 0, 480 and 960.
        EXPECT_EQ(system->GetStartTick(), 480 * s);
        // The conductor track belongs to no staff, so its measures have no partner in the score.
        EXPECT_EQ(part->GetTrack(0)->GetMeasure(s)->GetCounterpart(), nullptr);
        for (int t = 1; t <= 2; ++t) {
            CMidiMeasure* measure = part->GetTrack(t)->GetMeasure(s);
            CMeasure* scoreMeasure = part->GetTrack(t)->GetStaff()->GetMeasure(s);
            EXPECT_EQ(measure->GetCounterpart(), scoreMeasure);
            EXPECT_EQ(measure->GetId(), scoreMeasure->GetId());
            EXPECT_EQ(measure->GetSystem(), system);
        }
    }
    // The score's default tempo (quarter = 100) sits at tick 0 of the conductor measure.
    CMidiTempo* tempo = midi.GetDefaultTempo();
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->GetMeasure(), part->GetTrack(0)->GetMeasure(0));
    EXPECT_EQ(tempo->GetTime(), 0);
    // Tempo is kept in microseconds per quarter: 60,000,000 / 100 = 600,000.
    EXPECT_EQ(tempo->GetTempo(), 600000);
    // Every track ends at the end of the last system.
    for (int t = 0; t < 3; ++t) {
        ASSERT_NE(part->GetTrack(t)->GetEndOfTrack(), nullptr);
        EXPECT_EQ(part->GetTrack(t)->GetEndOfTrack()->GetTime(), 1440) << t;
    }
    // Attaching the same score again changes nothing; null only unlinks.
    midi.AttachToScore(document.score.get());
    // The part must be the same object as before. A rebuild at this point would leave dangling
    // pointers in code that holds on to MIDI parts.
    EXPECT_EQ(midi.GetPart(0), part);
    // The link is dropped on both sides, so neither the sequence nor the score points at the other
    // afterwards.
    midi.AttachToScore(nullptr);
    EXPECT_EQ(midi.GetScore(), nullptr);
    EXPECT_EQ(document.score->GetCounterpart(), nullptr);
}

TEST_F(MidiScoreBuild, AScoreWithoutPartsLeavesTheSequenceEmpty) {
    // There are no systems whose times would have to be computed, so the link is made directly.
    // The sequence still gets its default tempo without a part to hold notes, and a build from a
    // null score reports false.
    document.midi->AttachToScore(document.score.get());
    EXPECT_EQ(document.midi->GetPartCount(), 0);
    EXPECT_NE(document.midi->GetDefaultTempo(), nullptr);
    EXPECT_FALSE(BuildMidiFromScore(nullptr, document.midi.get()));
}

TEST_F(MidiScoreBuild, NotesTakeTheirTimesLeadInAndVelocityFromTheScore) {
    document.AddPart(1, 1, 2);
    CMeasure* first = document.Measure(0, 0);
    // A grace eighth before a quarter with nothing sounding before it: it sounds on the beat and the quarter
    // starts 20 ticks late.
    CNoteChunk* grace = AddNote(first, 0x0800, CDurationChunk::kEighth, 0x88004, true);
    // Positions order the events, and the ticks follow from the durations before them. Here 0x1000
    // starts at tick 0, 0x2000 after one quarter at 120, and 0x3000 after two quarters at 240.
    CNoteChunk* quarter = AddNote(first, 0x1000, CDurationChunk::kQuarter, 0x88002);
    // A half at beat 3 runs to the bar line and is tied to a quarter at the start of the next measure.
    CNoteChunk* half = AddNote(first, 0x3000, CDurationChunk::kHalf, 0x88004);
    CNoteChunk* whole = AddNote(first, 0x2000, CDurationChunk::kQuarter, 0x88003);
    CNoteChunk* tiedEnd = AddNote(document.Measure(1, 0), 0x1000, CDurationChunk::kQuarter, 0x88004);
    // The order of the two heads gives the direction of the tie: the half is the start and the
    // quarter in the next measure the end.
    CTieChunkData tie(nextId++);
    tie.AddNote(half);
    tie.AddNote(tiedEnd);
    Attach();

    // Played and notated values differ where the grace note pushes the quarter: it is notated at 0
    // for 120 ticks but played from 20 for 100, so it still ends at 120.
    struct SCase {
        CNoteChunk* head;
        int32_t time, duration, notatedTime, notatedDuration; // absolute ticks
    };
    for (const SCase& c :
         {SCase{grace, 0, 20, 0, 20}, SCase{quarter, 20, 100, 0, 120}, SCase{whole, 120, 120, 120, 120},
          SCase{half, 240, 240, 240, 240}, SCase{tiedEnd, 480, 120, 480, 120}}) {
        CMidiNote* note = MidiNoteOf(c.head);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->GetTime(), c.time) << c.head->GetId();
        EXPECT_EQ(note->GetDuration(), c.duration) << c.head->GetId();
        EXPECT_EQ(note->GetNotatedTime(), c.notatedTime) << c.head->GetId();
        EXPECT_EQ(note->GetNotatedDuration(), c.notatedDuration) << c.head->GetId();
        // The key is compared with what the head itself reports, so the test does not depend on
        // how the pitch is stored in the head.
        EXPECT_EQ(note->GetKey(), c.head->GetMidiPitch(false));
        EXPECT_EQ(note->GetVelocity(), 85);
        EXPECT_NE(note->GetInstrument(), nullptr);
    }
    // A tie is linked in both directions. Here the half ends at 240 + 240 = 480, exactly where the
    // next note begins.
    EXPECT_EQ(MidiNoteOf(half)->GetTiedTo(), MidiNoteOf(tiedEnd));
    EXPECT_EQ(MidiNoteOf(tiedEnd)->GetTiedFrom(), MidiNoteOf(half));
    EXPECT_EQ(MidiNoteOf(quarter)->GetTiedTo(), nullptr);

    // Building a note again updates its MIDI note in place.
    CMidiMeasure* measure = MidiNoteOf(quarter)->GetMeasure();
    CMidiNote* before = MidiNoteOf(quarter);
    // Passing the existing note makes the build reuse it and return it. The time must stay at 20:
    // if the delay from the grace note were added to the old value, it would come out as 40.
    EXPECT_EQ(BuildMidiNote(quarter, measure, before), before);
    EXPECT_EQ(before->GetTime(), 20);
}

TEST_F(MidiScoreBuild, KeyMeterAndTempoMarksReachTheMidiModel) {
    document.AddPart(1, 1, 2);
    // Key, meter and tempo are put into the score before the link, so this covers the build itself
    // and not the passing on of later edits.
    CKeySignatureChunk* key = InsertKeySignature(&direct, nextId++, document.Measure(0, 0));
    key->ChangeWithUndo(&direct, 1, CKeySignatureChunk::kSharps, 0);
    ASSERT_NE(document.Grid()->GetSystem(1)->SetTimeSignature(&direct, 3, 4), nullptr);
    auto mark = std::make_unique<CTempoMarkChunk>(nextId++);
    mark->SetTempo(4, 0, 60, true);
    mark->SetMeasurePosition(0);
    CTempoMarkChunk* tempoMark = mark.get();
    ASSERT_TRUE(document.Measure(1, 0)->AddChunk(mark.release()));
    Attach();

    CMidiPart* part = document.midi->GetPart(0);
    CMidiMeasure* first = part->GetTrack(1)->GetMeasure(0);
    ASSERT_NE(first->GetKeySignatureEvent(false), nullptr);
    // Sharps count upwards from 0 and flats downwards, so one sharp reads as 1.
    EXPECT_EQ(first->GetKeySignatureEvent(false)->GetSharps(), 1);
    CMidiSystem* second = part->GetSystem(1);
    EXPECT_EQ(second->GetNumerator(), 3);
    EXPECT_EQ(second->GetDenominator(), 4);
    EXPECT_EQ(second->GetClocksPerClick(), 120);
    EXPECT_EQ(second->GetThirtySecondsPerQuarter(), 8);
    // The meter was set on the second system and must not reach back to the first.
    EXPECT_EQ(part->GetSystem(0)->GetNumerator(), 4);
    auto* tempo = tempoMark->GetMidiTempo();
    ASSERT_NE(tempo, nullptr);
    // The tempo event sits in the measure of the staff that holds the mark, while the default
    // tempo sits in the conductor track.
    EXPECT_EQ(tempo->GetMeasure(), part->GetTrack(1)->GetMeasure(1));
    EXPECT_EQ(tempo->GetTime(), 480);
    // A quarter = 60 lasts one second, 60,000,000 / 60 = 1,000,000 microseconds.
    EXPECT_EQ(tempo->GetTempo(), 1000000);
}

TEST_F(MidiScoreBuild, AppliedChangesReDeriveOnlyTheQueuedMeasures) {
    document.AddPart(1, 1, 2);
    // A whole note fills each of the two measures, so one can be applied while the other shows
    // that it was left alone.
    CNoteChunk* first = AddNote(document.Measure(0, 0), 0x1000, CDurationChunk::kWhole, 0x88004);
    CNoteChunk* second = AddNote(document.Measure(1, 0), 0x1000, CDurationChunk::kWhole, 0x88004);
    auto mark = std::make_unique<CTempoMarkChunk>(nextId++);
    mark->SetTempo(4, 0, 60, true);
    CTempoMarkChunk* tempoMark = mark.get();
    ASSERT_TRUE(document.Measure(0, 0)->AddChunk(mark.release()));
    // Without a sequence the mark has no tempo event.
    EXPECT_EQ(tempoMark->GetMidiTempo(), nullptr);
    Attach();

    // The score changes while the build switch is off (as while MIDI edits are written back), so that
    // nothing follows until the measure is applied.
    SetMidiBuildEnabled(false);
    first->SetVelocity(60);
    second->SetVelocity(70);
    tempoMark->SetTempo(4, 0, 120, true);
    // The switch has to be on again before the changes are applied. No ASSERT stands between the
    // two calls, since a fatal failure there would leave the test with the switch still off.
    SetMidiBuildEnabled(true);
    // The MIDI note still has the velocity from the build, which shows that the score change was
    // held back.
    EXPECT_EQ(MidiNoteOf(first)->GetVelocity(), 85);
    CMidiMeasure* queued = MidiNoteOf(first)->GetMeasure();
    const int eventCount = queued->GetEventCount();
    // Queues this one measure; ApplyChanges then derives its events from the score again. The
    // count taken before shows whether events were updated in place or added a second time.
    queued->MarkChanged(false);
    queued->ApplyChanges(true);
    EXPECT_EQ(MidiNoteOf(first)->GetVelocity(), 60);
    // A quarter = 120 gives 60,000,000 / 120 = 500,000.
    EXPECT_EQ(tempoMark->GetMidiTempo()->GetTempo(), 500000);
    // The measure that was not queued keeps what it had.
    EXPECT_EQ(MidiNoteOf(second)->GetVelocity(), 85);
    // Nothing was duplicated.
    EXPECT_EQ(queued->GetEventCount(), eventCount);
}

TEST_F(MidiScoreBuild, ScoreEditsUndoAndRedoReachTheMidiModel) {
    document.AddPart(1, 1, 1);
    CMeasure* measure = document.Measure(0, 0);
    CNoteChunk* head = AddNote(measure, 0x1000, CDurationChunk::kWhole, 0x88004);
    CKeySignatureChunk* key = InsertKeySignature(&direct, nextId++, measure);
    key->ChangeWithUndo(&direct, 1, CKeySignatureChunk::kSharps, 0);
    auto mark = std::make_unique<CTempoMarkChunk>(nextId++);
    mark->SetTempo(4, 0, 60, true);
    CTempoMarkChunk* tempoMark = mark.get();
    ASSERT_TRUE(measure->AddChunk(mark.release()));
    Attach();
    CMidiMeasure* partner = MidiNoteOf(head)->GetMeasure();
    // Reads velocity, tempo and key through the links on each call, so it stays right if an edit
    // replaces an event. A missing event shows as -1 or -99, values that neither a tempo nor a key
    // signature can have.
    auto state = [&] {
        auto* tempo = tempoMark->GetMidiTempo();
        CMidiMetaKeySignature* keyEvent = partner->GetKeySignatureEvent(false);
        return std::vector<int32_t>{MidiNoteOf(head)->GetVelocity(), tempo ? tempo->GetTempo() : -1,
                                    keyEvent ? keyEvent->GetSharps() : -99};
    };
    const std::vector<int32_t> before{85, 1000000, 1};
    ASSERT_EQ(state(), before);

    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    // The three edits between Begin and End form one step, so a single Undo or Redo has to carry
    // the velocity, the tempo and the key together.
    transaction.Begin(0);
    head->SetVelocityWithUndo(&transaction, 40);
    tempoMark->SetTempoWithUndo(&transaction, 4, 0, 120);
    key->ChangeWithUndo(&transaction, 2, CKeySignatureChunk::kFlats, 0);
    transaction.End();
    // Two flats read as -2, and quarter = 120 is 500,000 microseconds.
    const std::vector<int32_t> after{40, 500000, -2};
    EXPECT_EQ(state(), after);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(state(), before);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(state(), after);
}

TEST_F(MidiScoreBuild, AKeyChangeReDerivesTheCrossStaffHeadsThatVisitTheStaff) {
    document.AddPart(1, 2, 2);
    // A chord of the lower staff with one head on its own staff and one on the staff above (F4 there); the
    // visiting event on the staff above gives that head its context; its MIDI note is the lower track's.
    CNoteChunk* own = AddNote(document.Measure(0, 1), 0x1000, CDurationChunk::kQuarter, 0x88004);
    auto* cross = new CNoteChunk(nextId++, 0x208001);
    ASSERT_TRUE(dynamic_cast<CStemChunk*>(own->GetStem())->AddNote(cross));
    cross->SetVelocity(85);
    Attach();
    ASSERT_NE(MidiNoteOf(cross), nullptr);
    CMidiMeasure* lower = document.Measure(0, 1)->GetMidiMeasure();
    // The head sounds in the track of the chord it belongs to, even though it is written on the
    // other staff. An update that searched only the upper track for notes to change would miss it.
    EXPECT_EQ(MidiNoteOf(cross)->GetMeasure(), lower);
    // The visiting event is the connection from the upper staff to the head, so the key change
    // below depends on its being there.
    ASSERT_NE(own->GetStem()->GetVerticalEvent()->GetVisitingAbove(), nullptr);
    auto keys = [&] { return std::vector<int32_t>{MidiNoteOf(own)->GetKey(), MidiNoteOf(cross)->GetKey()}; };
    // 71 is B4 and 65 is F4, counting middle C as 60 and C4.
    const std::vector<int32_t> before{71, 65};
    ASSERT_EQ(keys(), before);
    // Drops the link and builds again from the score. Equal keys mean that the update in place
    // gave the same result as a fresh build. The notes are looked up anew, since a rebuild may
    // replace them.
    auto expectFreshBuildKeys = [&](const std::vector<int32_t>& expected) {
        document.midi->AttachToScore(nullptr);
        document.midi->AttachToScore(document.score.get());
        EXPECT_EQ(keys(), expected);
    };

    // One sharp on the upper staff raises the visiting head alone, in the lower track's measure, with undo
    // and redo; the lower staff keeps its key.
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    transaction.Begin(0);
    // The key is set on the upper staff's measure. One sharp turns F into F sharp, 65 to 66, and
    // leaves the B of the lower staff at 71.
    ASSERT_NE(document.Measure(0, 0)->SetKeySignature(&transaction, 1, CKeySignatureChunk::kSharps, true),
              nullptr);
    transaction.End();
    const std::vector<int32_t> after{71, 66};
    EXPECT_EQ(keys(), after);
    expectFreshBuildKeys(after);
    // The MIDI side was rebuilt since the edit was recorded, so the undo has to work from the
    // score and find the new notes.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(keys(), before);
    expectFreshBuildKeys(before);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(keys(), after);
}

TEST_F(MidiScoreBuild, AMeterChangeRetimesTheMidiSystemsWithUndo) {
    document.AddPart(1, 1, 3);
    Attach();
    CMidiPart* part = document.midi->GetPart(0);
    // The pointer is kept through the edit, the undo and the redo: the meter is changed on the
    // existing MIDI system and no new one takes its place.
    CMidiSystem* second = part->GetSystem(1);
    auto meter = [&] { return std::vector<int32_t>{second->GetNumerator(), second->GetDenominator()}; };
    ASSERT_EQ(meter(), (std::vector<int32_t>{4, 4}));

    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    transaction.Begin(0);
    ASSERT_NE(document.Grid()->GetSystem(1)->SetTimeSignature(&transaction, 3, 4), nullptr);
    transaction.End();
    EXPECT_EQ(meter(), (std::vector<int32_t>{3, 4}));
    // Tests the relation and not a fixed tick: the systems after the changed one must join its new
    // end without a gap or an overlap.
    EXPECT_EQ(part->GetSystem(2)->GetStartTick(), second->GetStartTick() + second->GetLength());
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(meter(), (std::vector<int32_t>{4, 4}));
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(meter(), (std::vector<int32_t>{3, 4}));
}

TEST_F(MidiScoreBuild, ATieFromANoteEndingBeforeTheBarLineLeavesTwoNotes) {
    document.AddPart(1, 1, 2);
    AddNote(document.Measure(0, 0), 0x1000, CDurationChunk::kHalf, 0x88004);
    // Coming after a half, this position means tick 240, and the quarter ends at 360. A tie is
    // turned into a link when the first note reaches the start of the second, here 480.
    CNoteChunk* early = AddNote(document.Measure(0, 0), 0x2000, CDurationChunk::kQuarter, 0x88004);
    CNoteChunk* next = AddNote(document.Measure(1, 0), 0x1000, CDurationChunk::kQuarter, 0x88004);
    CTieChunkData tie(nextId++);
    tie.AddNote(early);
    tie.AddNote(next);
    Attach();
    // The first ends at 360, a quarter before the bar line: no link, and each note keeps its end marker.
    ASSERT_EQ(MidiNoteOf(early)->GetTime() + MidiNoteOf(early)->GetDuration(), 360);
    EXPECT_EQ(MidiNoteOf(early)->GetTiedTo(), nullptr);
    EXPECT_EQ(MidiNoteOf(next)->GetTiedFrom(), nullptr);
    // Two separate notes need two markers. Had they been linked, the first would have none.
    EXPECT_NE(MidiNoteOf(early)->GetEndEvent(), nullptr);
    EXPECT_NE(MidiNoteOf(next)->GetEndEvent(), nullptr);
}

TEST_F(MidiScoreBuild, AMeterWithoutDenominatorCountsItsNumeratorAsTheBeat) {
    document.AddPart(1, 1, 2);
    CTimeSignatureChunk* meter = document.Grid()->GetSystem(1)->SetTimeSignature(&direct, 3, 4);
    ASSERT_NE(meter, nullptr);
    // The chunk is made as 3/4 first, because SetTimeSignature supplies the object to change, and
    // then loses its denominator.
    meter->SetMeter(3, 0, 0);
    Attach();
    CMidiSystem* system = document.midi->GetPart(0)->GetSystem(1);
    EXPECT_EQ(system->GetNumerator(), 3);
    EXPECT_EQ(system->GetDenominator(), 3);
    // Three beats that are each a third of a whole note, 3 x 160, add up to 480 ticks.
    EXPECT_EQ(system->GetLength(), 480);
}

TEST(MidiScoreFixture, TheModelKeptInStepWithTheEditsGivesTheEventTable) {
    CGMajorRepeatFixture fixture;
    // With true the sequence is linked while the score is being built, so the table is reached by
    // a series of small updates. The next test passes false and links a finished score; both must
    // end in the same rows.
    fixture.Build(true);
    CMidi& midi = *fixture.document.midi;
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(midi)), midi_test::Lines(CGMajorRepeatFixture::Table()));
    EXPECT_EQ(midi_test::Check(midi), "");
    // Check looks at the MIDI model by itself and CheckScoreLinks at its ties to the score. An
    // empty text means that nothing was found.
    EXPECT_EQ(midi_test::CheckScoreLinks(midi), "");
    auto* tied = dynamic_cast<CMidiNote*>(fixture.tiedD5->GetCounterpart());
    ASSERT_NE(tied, nullptr);
    // The two forms differ for this chain: it is played for 350 ticks and notated for 360.
    EXPECT_EQ(tied->GetTiedDuration(false), 350);
    EXPECT_EQ(tied->GetTiedDuration(true), 360);

    // Applying every change set again, or building afresh (twice), changes nothing and duplicates nothing.
    midi.ApplyAllChanges(true);
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(midi)), midi_test::Lines(CGMajorRepeatFixture::Table()));
    // The second pass starts from a model that was itself rebuilt, so it would show events left
    // behind by the unlinking before it.
    for (int build = 0; build < 2; ++build) {
        midi.AttachToScore(nullptr);
        midi.AttachToScore(fixture.document.score.get());
        EXPECT_EQ(midi_test::Lines(midi_test::TableRows(midi)),
                  midi_test::Lines(CGMajorRepeatFixture::Table()))
            << "build " << build;
    }
    EXPECT_EQ(midi_test::CheckScoreLinks(midi), "");
}

TEST(MidiScoreFixture, AScoreBuiltBeforeTheLinkGivesTheSameTable) {
    CGMajorRepeatFixture fixture;
    // The score is complete before the link here, so the whole table comes from one build.
    fixture.Build(false);
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(*fixture.document.midi)),
              midi_test::Lines(CGMajorRepeatFixture::Table()));
    EXPECT_EQ(midi_test::Check(*fixture.document.midi), "");
}

TEST(MidiScoreFixture, ThePlayOrderFollowsTheRepeatUnlessMeasuresAreSelected) {
    CGMajorRepeatFixture fixture;
    fixture.Build(true);
    CMidiPart* part = fixture.document.midi->GetPart(0);
    // Makes a new play order on each call, so a change of the selection is seen. A null result
    // gives an empty list, because the loop tests the pointer before it asks for the count.
    auto order = [&] {
        std::vector<std::pair<int32_t, int32_t>> entries;
        std::unique_ptr<CPlayOrder> playOrder = part->CreatePlayOrder();
        for (int i = 0; playOrder && i < playOrder->GetCount(); ++i)
            entries.emplace_back(playOrder->GetAt(i).columnIndex, playOrder->GetAt(i).pass);
        return entries;
    };
    using Entries = std::vector<std::pair<int32_t, int32_t>>;
    // The end of repeat without a start sends playback back to the first column once.
    EXPECT_EQ(order(), (Entries{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}}));
    // Five columns are played, the first two of them twice: 5 x 480 = 2400.
    EXPECT_EQ(part->CreatePlayOrder()->GetTotalTicks(), 2400);

    // Selected measures play their run of columns once, from the first selected one to the next column
    // without a selected measure.
    struct SCase {
        std::vector<std::pair<int, int>> selected; // column, staff
        Entries expected;
    };
    // A column counts as selected if one of its staves is, so {1, 0} and {2, 1} make a run of two.
    // In the second case column 1 is missing and the run stops after column 0. In the third, two
    // staves of one column still play it once. The repeat has no effect on a selection, so the
    // pass stays 0.
    for (const SCase& c : {SCase{{{1, 0}, {2, 1}}, {{1, 0}, {2, 0}}}, SCase{{{0, 1}, {2, 0}}, {{0, 0}}},
                           SCase{{{2, 0}, {2, 1}}, {{2, 0}}}}) {
        for (const auto& [column, row] : c.selected)
            fixture.document.Measure(column, row)->SelectMeasure();
        EXPECT_EQ(order(), c.expected);
        // The selection is taken back so that the next case starts without one.
        for (const auto& [column, row] : c.selected)
            fixture.document.Measure(column, row)->DeselectMeasure();
    }

    // A part without a score partner has no play order.
    CMidiPart unlinked(1, fixture.document.midi.get());
    EXPECT_EQ(unlinked.CreatePlayOrder(), nullptr);
}

TEST(MidiScoreFixture, PlayingAColumnAsWrittenClearsItsFreeFlagWithUndo) {
    CGMajorRepeatFixture fixture;
    fixture.Build(true);
    // The pointer is held across the edit, undo and redo, and the flag is read from the same
    // system each time. The edit is made on the score's column, so the flag also shows that the
    // change reached its MIDI partner.
    CMidiSystem* system = fixture.document.midi->GetPart(0)->GetSystem(1);
    ASSERT_TRUE(system->IsFree());
    fixture.Edit([&] {
        ASSERT_TRUE(fixture.document.Grid()->GetSystem(1)->SetProperty(&fixture.transaction,
                                                                       CSystem::PropertyFollowsMeter, 0));
    });
    // The column's voices fill the bar, so the length and every event stay as they were.
    EXPECT_FALSE(system->IsFree());
    EXPECT_EQ(system->GetLength(), 480);
    // The full table is compared, not just the length, since a new length would have moved the
    // events of the later columns.
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(*fixture.document.midi)),
              midi_test::Lines(CGMajorRepeatFixture::Table()));
    ASSERT_EQ(fixture.history.Undo(), 1);
    EXPECT_TRUE(system->IsFree());
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(*fixture.document.midi)),
              midi_test::Lines(CGMajorRepeatFixture::Table()));
    ASSERT_EQ(fixture.history.Redo(), 1);
    EXPECT_FALSE(system->IsFree());
    EXPECT_EQ(midi_test::Check(*fixture.document.midi), "");
}

TEST(MidiNoteTiming, ClipToMeasureCutsAtTheBarLine) {
    struct SCase {
        int32_t start, duration, clippedStart, clippedDuration;
    };
    // The cases run from inside to outside. 400 + 120 passes the bar line at 480 and keeps 80
    // ticks. A start on the line keeps its place with nothing left, and a start at 500 is pulled
    // back to 480.
    for (const SCase& c : {SCase{0, 120, 0, 120}, SCase{400, 120, 400, 80}, SCase{480, 120, 480, 0},
                           SCase{500, 10, 480, 0}, SCase{480, 0, 480, 0}}) {
        // ClipToMeasure writes its results into these variables, so the values of the constant
        // case are copied first.
        int32_t start = c.start;
        int32_t duration = c.duration;
        ClipToMeasure(480, start, duration);
        EXPECT_EQ(start, c.clippedStart) << c.start;
        EXPECT_EQ(duration, c.clippedDuration) << c.start;
    }
}

// ---- The automatic drum track
// ------------------------------------------------------------------------------

// A score of its own drum part, with a per-user style folder holding "Beat": one 4-beat measure of a note on
// every beat (keys 36..39, half a beat long, velocity 100).
class MidiDrumTrack : public InstrumentFolders {
protected:
    void SetUp() override {
        // The base class prepares the folders first, because Save below writes the style into one
        // of them.
        InstrumentFolders::SetUp();
        CDrumStyle beat;
        beat.SetName("Beat");
        beat.SetBeats(4);
        // The beat index runs from 0 to 3 and the key rises with it, so a test can tell from the
        // key which beat it is looking at. The length of 500 is half a beat, 60 ticks where a beat
        // is a quarter of 120.
        for (uint8_t b = 0; b < 4; ++b)
            beat.AddEvent(CDrumEvent{0, b, 0, uint8_t(36 + b), 500, 100});
        ASSERT_TRUE(beat.Save());
        // The pattern is entered by its name, so the style must have been saved before
        // EnsureLoaded goes to look for it.
        patterns.Insert("Beat", 0);
        ASSERT_TRUE(patterns.EnsureLoaded());
    }
    // Makes a part with one staff and computes its event times but does not link the sequence, so
    // a test can still set meters or drum settings before it attaches.
    CPart* AddDrumPart(CScoreMidiDocument& doc, int systemCount) {
        CPart* part = doc.AddPart(1, 1, systemCount);
        for (int i = 0; i < systemCount; ++i)
            doc.Grid()->GetSystem(i)->ComputeEventTimes(false);
        return part;
    }
    // Looks without building: GetDrumTrack would create the track and hide that it was missing. A
    // sequence without parts gives null.
    static CMidiTrack* DrumTrackOf(CScoreMidiDocument& doc) {
        return doc.midi->GetPartCount() ? doc.midi->GetPart(0)->GetDrumTrackIfAny() : nullptr;
    }
    // (time, key, duration) of every note of the measure; controller × 1000 + 7-bit value of its control
    // events.
    static std::vector<std::vector<int32_t>> Notes(const CMidiMeasure* measure) {
        std::vector<std::vector<int32_t>> notes;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            // Note-offs are skipped, so a note gives one row. The times are absolute ticks, not
            // times within the measure.
            if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && !note->IsNoteOff())
                notes.push_back({note->GetTime(), note->GetKey(), note->GetDuration()});
        }
        return notes;
    }
    static std::vector<int32_t> Mix(const CMidiMeasure* measure) {
        std::vector<int32_t> mix;
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            // The value is the third byte of the message, bits 16 to 22. Pan 64 gives 10 x 1000 +
            // 64 = 10064 and volume 100 gives 7100.
            if (auto* control = dynamic_cast<CMidiControlEvent*>(measure->GetEvent(i)))
                mix.push_back(control->GetController() * 1000 + int32_t(control->GetMessage(0) >> 16 & 0x7F));
        }
        // Sorted, so the result does not depend on the order of the two events at the same time.
        std::sort(mix.begin(), mix.end());
        return mix;
    }

    CDrumTrackSettings patterns;
};

TEST_F(MidiDrumTrack, PatternBeatsFollowTheMeterAndNullSettingsRemoveTheTrack) {
    CScoreMidiDocument doc;
    CPart* part = AddDrumPart(doc, 2);
    COperationTransaction direct{&doc, nullptr, &doc.counter};
    ASSERT_NE(doc.Grid()->GetSystem(0)->SetTimeSignature(&direct, 3, 4), nullptr);
    ASSERT_NE(doc.Grid()->GetSystem(1)->SetTimeSignature(&direct, 4, 4), nullptr);
    doc.midi->AttachToScore(doc.score.get());
    // The link alone makes no drum track; it appears once the score is given its settings.
    ASSERT_EQ(DrumTrackOf(doc), nullptr);
    EXPECT_EQ(doc.score->SetDrumTrack(&patterns, part), 1);

    CMidiTrack* drums = DrumTrackOf(doc);
    ASSERT_NE(drums, nullptr);
    EXPECT_FALSE(drums->IsRegular());
    ASSERT_EQ(drums->GetMeasureCount(), 2);
    // 3/4: beats 0-2 sound, beat 3 lies on the bar line and gives nothing in this bar; 4/4 plays all four.
    using Rows = std::vector<std::vector<int32_t>>;
    // The 3/4 bar has 360 ticks. Beat 3 would start at 3 x 120 = 360, which already belongs to the
    // next measure, where the pattern begins again with key 36.
    EXPECT_EQ(Notes(drums->GetMeasure(0)), (Rows{{0, 36, 60}, {120, 37, 60}, {240, 38, 60}}));
    EXPECT_EQ(Notes(drums->GetMeasure(1)),
              (Rows{{360, 36, 60}, {480, 37, 60}, {600, 38, 60}, {720, 39, 60}}));
    // The first measure carries the percussion instrument's mix, which defaults to pan 64 and volume 100.
    EXPECT_EQ(Mix(drums->GetMeasure(0)), (std::vector<int32_t>{7100, 10064}));
    EXPECT_TRUE(Mix(drums->GetMeasure(1)).empty());

    // A meter change refills the track; filling it again duplicates nothing.
    ASSERT_NE(doc.Grid()->GetSystem(0)->SetTimeSignature(&direct, 4, 4), nullptr);
    EXPECT_EQ(Notes(drums->GetMeasure(0)).size(), 4u);
    // The first measure has grown from 360 to 480 ticks, so the second starts its pattern 120
    // ticks later.
    EXPECT_EQ(Notes(drums->GetMeasure(1)).front(), (std::vector<int32_t>{480, 36, 60}));
    const int events = drums->GetMeasure(0)->GetEventCount();
    doc.score->SetDrumTrack(&patterns, part);
    // The same track object is filled again. Old notes and controllers have to go first, or the
    // event count and the mix would double.
    EXPECT_EQ(DrumTrackOf(doc), drums);
    EXPECT_EQ(drums->GetMeasure(0)->GetEventCount(), events);
    EXPECT_EQ(Mix(drums->GetMeasure(0)), (std::vector<int32_t>{7100, 10064}));

    // Null settings: no part keeps a drum track.
    const int tracks = doc.midi->GetPart(0)->GetTrackCount();
    EXPECT_EQ(doc.score->SetDrumTrack(nullptr, part), 1);
    EXPECT_EQ(DrumTrackOf(doc), nullptr);
    // Just the drum track goes; the conductor track and the staff's track stay.
    EXPECT_EQ(doc.midi->GetPart(0)->GetTrackCount(), tracks - 1);
}

TEST_F(MidiDrumTrack, PanAndVolumeGoThroughSaveAndLoad) {
    struct SCase {
        int32_t storedPan, storedVolume; // on the percussion instrument, or in the score without a drum track
        bool drumTrack;
        int32_t pan, volume; // written, and the loaded percussion instrument's
    };
    // The first case stores the mix on the percussion instrument of a score with a drum track. The
    // second has no drum track and stores it in the score itself, with values outside 0..127: 5000
    // ends up as 127 and -3 as 0.
    for (const SCase& c : {SCase{30, 90, true, 30, 90}, SCase{5000, -3, false, 127, 0}}) {
        const fs::path path = Root() / "drums.zud";
        {
            // The source lives in a block of its own and is gone before the file is loaded, so the
            // target can take nothing from it except through the file.
            CScoreMidiDocument source;
            CPart* part = AddDrumPart(source, 2);
            if (c.drumTrack) {
                CMidiInstrument* percussion = source.instruments.GetPercussionInstrument();
                percussion->SetPan(c.storedPan);
                percussion->SetVolume(c.storedVolume);
                // Drum part and patterns are set before the link, so here the build makes the drum
                // track without a call to SetDrumTrack.
                source.score->SetDrumPart(part);
                source.score->GetDrumTrackSettings() = patterns;
            } else {
                source.score->SetDrumMix(c.storedPan, c.storedVolume);
            }
            source.midi->AttachToScore(source.score.get());
            if (c.drumTrack) {
                ASSERT_NE(DrumTrackOf(source), nullptr);
                // The track carries the instrument's values and not the defaults: volume 90 as
                // 7090 and pan 30 as 10030.
                EXPECT_EQ(Mix(DrumTrackOf(source)->GetMeasure(0)), (std::vector<int32_t>{7090, 10030}));
            }
            ASSERT_TRUE(CScoreFile::SaveFile(*source.score, path).ok);
        }
        CScoreMidiDocument target;
        CScoreFile::SResult result;
        target.score = CScoreFile::LoadFile(&target, path, result);
        ASSERT_TRUE(target.score) << result.message;
        // Asks without creating: the instrument has to come from the loaded file.
        // GetPercussionInstrument would make a new one and hide its absence.
        CMidiInstrument* percussion = target.instruments.GetPercussionInstrumentIfAny();
        ASSERT_NE(percussion, nullptr) << c.storedPan;
        EXPECT_EQ(percussion->GetPan(), c.pan);
        EXPECT_EQ(percussion->GetVolume(), c.volume);
        // The loaded score builds its drum track from the instrument.
        target.score->SetDrumPart(target.score->GetPart(0));
        target.score->GetDrumTrackSettings() = patterns;
        target.midi->AttachToScore(target.score.get());
        ASSERT_NE(DrumTrackOf(target), nullptr);
        // In the second case this gives 7000 and 10127, the limited values, so the mix of a score
        // saved without a drum track is there when one is added.
        EXPECT_EQ(Mix(DrumTrackOf(target)->GetMeasure(0)),
                  (std::vector<int32_t>{7000 + c.volume, 10000 + c.pan}));
    }
}

} // namespace
