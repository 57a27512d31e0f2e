// Placing events by absolute tick: tie chains split at bar lines, end markers, the end of track, and the
// automatic program changes of the drum track.

#include <gtest/gtest.h>

#include "MidiModelFixture.h"
#include "score/model/NoteChunk.h"

namespace {

// AddNote turns an absolute tick into a system and a time within it, which is what InsertMidiNote
// takes: tick 1200 lies in the system starting at 960, so the time is 240. The pointer it returns
// is the first piece when the note is split at bar lines.
class MidiPlacement : public MidiModelTest {
protected:
    // A note made with undo in track 1 at an absolute tick.
    CMidiNote* AddNote(int32_t tick, int32_t duration, int32_t key = 60,
                       CMidiInstrument* instrument = nullptr) {
        CMidiNote* note = nullptr;
        Edit([&](COperationTransaction* t) {
            // The tick must lie in an existing system, since the result is used without a check.
            // The end of the note may lie beyond the part.
            CMidiSystem* system = part->FindSystemAt(tick, false);
            note = InsertMidiNote(t, system->GetMeasureOf(Track(1)), instrument ? instrument : first,
                                  tick - system->GetStartTick(), duration, key, 80);
        });
        return note;
    }
};

} // namespace

TEST_F(MidiPlacement, ALongNoteSplitsIntoTiedPiecesAtBarLines) {
    CMidiNote* note = AddNote(400, 200);
    ASSERT_NE(note, nullptr);
    // The bar line at 480 cuts the note that runs from 400 to 600 into 80 + 120 ticks.
    EXPECT_EQ(note->GetDuration(), 80);
    ASSERT_NE(note->GetTiedTo(), nullptr);
    CMidiNote* second = note->GetTiedTo();
    EXPECT_EQ(second->GetMeasure(), Measure(1, 1));
    EXPECT_EQ(second->GetTimeInMeasure(), 0);
    EXPECT_EQ(second->GetDuration(), 120);
    // A chain has one end marker, on its last piece. The marker leads back to the first piece, not
    // to the piece that holds it.
    EXPECT_EQ(note->GetEndEvent(), nullptr);
    ASSERT_NE(second->GetEndEvent(), nullptr);
    EXPECT_EQ(second->GetEndEvent()->GetChainHeadNote(), note);
    EXPECT_EQ(note->GetTiedDuration(), 200);
    EXPECT_CONSISTENT(document.midi);

    // Shortened, the second piece goes and the first takes the marker back.
    Edit([&](COperationTransaction* t) { EXPECT_TRUE(note->ChangeTiedDuration(t, 60)); });
    EXPECT_EQ(note->GetTiedTo(), nullptr);
    ASSERT_NE(note->GetEndEvent(), nullptr);
    // 400 + 60 = 460 lies before the bar line, so one piece is enough and measure 1 is left empty.
    EXPECT_EQ(note->GetEndEvent()->GetTime(), 460);
    EXPECT_EQ(Measure(1, 1)->GetEventCount(), 0);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiPlacement, AChainAcrossMetersKeepsOneMarkerOnItsLastPiece) {
    CMidiNote* note = AddNote(1200, 300);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetSystem(), part->GetSystem(2));
    // The third system runs from 960 to 1320, which leaves 120 ticks there and 180 for the next.
    // The marker time is absolute: 1200 + 300 = 1500.
    EXPECT_EQ(note->GetDuration(), 120);
    CMidiNote* second = note->GetTiedTo();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetSystem(), part->GetSystem(3));
    EXPECT_EQ(second->GetDuration(), 180);
    ASSERT_NE(note->GetChainEndEvent(), nullptr);
    EXPECT_EQ(note->GetChainEndEvent()->GetTime(), 1500);
    EXPECT_EQ(note->GetChainEndEvent()->GetChainHeadNote(), note);
    EXPECT_EQ(note->GetTiedDuration(), 300);
    // Both forms of the tied duration agree for this note. They can differ for a note that comes
    // from a score.
    EXPECT_EQ(note->GetTiedDuration(true), 300);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiPlacement, CuttingTheLastTieGivesTheMiddlePieceAMarker) {
    // From 400 to 1000 the note crosses the bar lines at 480 and 960 and gets pieces of 80, 480
    // and 40 ticks.
    CMidiNote* note = AddNote(400, 600);
    CMidiNote* middle = note->GetTiedTo();
    ASSERT_NE(middle, nullptr);
    CMidiNote* last = middle->GetTiedTo();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetMeasure(), Measure(1, 2));
    EXPECT_EQ(note->GetEndEvent(), nullptr);
    EXPECT_EQ(middle->GetEndEvent(), nullptr);
    ASSERT_NE(last->GetEndEvent(), nullptr);
    int32_t lastEnd = last->GetEndEvent()->GetTime();

    // The cut makes two chains, and each needs a marker: the middle piece gets one at its own end,
    // 960, while the last piece keeps the one it had at 1000.
    middle->SetTiedTo(nullptr);
    ASSERT_NE(middle->GetEndEvent(), nullptr);
    EXPECT_EQ(middle->GetEndEvent()->GetTime(), 960);
    ASSERT_NE(last->GetEndEvent(), nullptr);
    EXPECT_EQ(last->GetEndEvent()->GetTime(), lastEnd);
    EXPECT_EQ(note->GetTime(), 400);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiPlacement, ChainVelocityReachesTiedPiecesOnly) {
    CMidiNote* note = AddNote(400, 200);
    CMidiNote* second = note->GetTiedTo();
    // This note is joined by SetChainNext and not by a tie, so a velocity passed along the tie
    // chain must stop short of it and leave its 50 alone.
    auto generated = std::make_unique<CMidiNote>(document.midi.NewObjectId(), 64, 50, 10, 10);
    CMidiNote* chained = generated.get();
    Measure(1, 0)->AddEvent(std::move(generated));
    note->SetChainNext(chained);

    note->SetVelocity(99, 98, true);
    EXPECT_EQ(second->GetVelocity(), 99);
    EXPECT_EQ(second->GetNotatedVelocity(), 98);
    EXPECT_EQ(chained->GetVelocity(), 50);
    // Velocities are held to 0..127, so 200 becomes 127 and -3 becomes 0. With false the tied
    // piece is not touched and stays at 99.
    note->SetVelocity(200, -3, false);
    EXPECT_EQ(note->GetVelocity(), 127);
    EXPECT_EQ(note->GetNotatedVelocity(), 0);
    EXPECT_EQ(second->GetVelocity(), 99);
}

TEST_F(MidiPlacement, MovingANoteCarriesItsMarker) {
    auto created = std::make_unique<CMidiNote>(document.midi.NewObjectId(), 60, 80, 100, 50);
    CMidiNote* note = created.get();
    // This second note at 200 stands between the old time 100 and the new time 300, so the move
    // also changes the order of the events in the measure.
    auto early = std::make_unique<CMidiNote>(document.midi.NewObjectId(), 62, 80, 200, 10);
    Measure(1, 0)->AddEvent(std::move(created));
    Measure(1, 0)->AddEvent(std::move(early));
    ASSERT_NE(note->GetEndEvent(), nullptr);

    note->SetTime(300);
    EXPECT_EQ(note->GetEndEvent()->GetTimeInMeasure(), 350);
    EXPECT_CONSISTENT(document.midi);
    // The marker answers in the note-off form.
    note->SetInstrument(second);
    EXPECT_EQ(note->GetEndEvent()->GetMessage(1), note->GetMessage(-1));
    // The low byte of the message is the status: 0x81 is note-off and 0x91 note-on, both on
    // channel 1, so the marker has followed the note to the new instrument.
    EXPECT_EQ(note->GetEndEvent()->GetMessage(1) & 0xFFu, 0x81u);
    EXPECT_EQ(note->GetMessage(1) & 0xFFu, 0x91u);

    // A negative duration has no marker; 0 gives one at the note's own time.
    note->SetDuration(-5);
    EXPECT_EQ(note->GetEndEvent(), nullptr);
    note->SetDuration(0);
    ASSERT_NE(note->GetEndEvent(), nullptr);
    EXPECT_EQ(note->GetEndEvent()->GetTimeInMeasure(), 300);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiPlacement, TheEndOfTrackFollowsTheLastEvent) {
    CMidiNote* note = AddNote(500, 100);
    ASSERT_NE(Track(1)->GetEndOfTrack(), nullptr);
    EXPECT_EQ(Track(1)->GetEndOfTrack()->GetTime(), 600);
    // With true the end of track is moved on from the last event at 600 to the end of its measure,
    // 960. The edit below sets it by the last event again, 1000 + 50 = 1050, without such
    // rounding.
    Edit([&](COperationTransaction* t) { Track(1)->UpdateEndOfTrack(t, true); });
    EXPECT_EQ(Track(1)->GetEndOfTrack()->GetTime(), 960);
    Edit([&](COperationTransaction* t) { note->ChangeTimeAndDuration(t, 1000, 50); });
    EXPECT_EQ(Track(1)->GetEndOfTrack()->GetTime(), 1050);
    EXPECT_EQ(Track(1)->GetEndOfTrack()->GetMeasure(), Measure(1, 2));
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiPlacement, TheDrumTrackKeepsOneAutomaticProgramChangePerInstrument) {
    CMidiTrack* drums = part->GetDrumTrack();
    ASSERT_NE(drums, nullptr);
    // The first call builds the track and later calls return the same one. GetDrumTrackIfAny, used
    // further down, looks without building.
    EXPECT_EQ(part->GetDrumTrack(), drums);
    EXPECT_EQ(drums->GetName(), "Automatic drum track");
    EXPECT_FALSE(drums->IsRegular());
    EXPECT_EQ(drums->GetMeasureCount(), part->GetSystemCount());

    CMidiNote* note = nullptr;
    Edit([&](COperationTransaction* t) {
        note = InsertMidiNote(t, drums->GetMeasure(1), second, 10, 20, 36, 90);
    });
    ASSERT_NE(note, nullptr);
    CMidiProgramChange* automatic = drums->FindAutomaticProgramChange(second);
    ASSERT_NE(automatic, nullptr);
    // The note is in the second measure, but its program change goes to the very start of the
    // track, so the sound is chosen before the note is reached. Both events count as uses of the
    // instrument, which gives 2.
    EXPECT_EQ(automatic->GetMeasure(), drums->GetFirstMeasure());
    EXPECT_EQ(automatic->GetTimeInMeasure(), 0);
    EXPECT_EQ(drums->GetInstrumentUseCount(second), 2);
    EXPECT_CONSISTENT(document.midi);

    // The id is kept because removing the last note of the instrument takes the program change
    // away too, and the pointer must not be followed afterwards.
    const int32_t automaticId = automatic->GetId();
    Edit([&](COperationTransaction* t) { note->Remove(t); });
    EXPECT_EQ(drums->FindAutomaticProgramChange(second), nullptr);
    EXPECT_EQ(drums->GetInstrumentUseCount(second), 0);
    EXPECT_CONSISTENT(document.midi);

    // Undo brings the note back and with it the automatic program change, under its old id, so operations
    // recorded against that change still find it; redo removes it again.
    ASSERT_EQ(document.history.Undo(), 1);
    automatic = drums->FindAutomaticProgramChange(second);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->GetId(), automaticId);
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(drums->FindAutomaticProgramChange(second), nullptr);
    EXPECT_CONSISTENT(document.midi);

    // Removing the drum track clears the pointer; the next call builds a new one.
    part->RemoveTrack(drums).reset();
    EXPECT_EQ(part->GetDrumTrackIfAny(), nullptr);
    CMidiTrack* again = part->GetDrumTrack();
    EXPECT_NE(again, nullptr);
    CMidiPart* other = document.AddPart(2, 2);
    // One part at a time has the drum track: naming another part removes the track here and builds
    // one there.
    document.midi.SetDrumPart(other);
    EXPECT_EQ(part->GetDrumTrackIfAny(), nullptr);
    EXPECT_NE(other->GetDrumTrackIfAny(), nullptr);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiPlacement, InstrumentCountsAndChangedFlagFollowTheEvents) {
    // Without a document the list keeps its changed flags (the channel assignment reads and clears them).
    document.instruments.SetDocument(nullptr);
    first->SetChanged(false);
    CMidiNote* note = AddNote(10, 10);
    // The note's end marker is not counted as a use, so the count is 1 and not 2.
    EXPECT_EQ(first->GetEventUseCount(), 1);
    EXPECT_EQ(first->GetNoteUseCount(), 1);
    EXPECT_EQ(Track(1)->GetInstrumentUseCount(first), 1);
    EXPECT_EQ(Track(1)->GetNoteInstrumentUseCount(first), 1);
    // Clears whatever the first note left in the flag. From here the flag must stay down while the
    // instrument still has events and rise when the last one goes.
    first->SetChanged(false);
    CMidiNote* another = AddNote(30, 10);
    EXPECT_FALSE(first->IsChanged());
    Edit([&](COperationTransaction* t) { another->Remove(t); });
    EXPECT_FALSE(first->IsChanged());
    Edit([&](COperationTransaction* t) { note->Remove(t); });
    EXPECT_TRUE(first->IsChanged());
    EXPECT_EQ(first->GetEventUseCount(), 0);
    EXPECT_EQ(Track(1)->GetInstrumentUseCount(first), 0);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiPlacement, AVeryLongNoteGrowsThePartAndSplitsOncePerSystem) {
    // 1000 bars after the fixture's end: the part grows by systems that take the last system's 6/8 (one bar
    // each), and the chain has one piece per system it crosses.
    CMidiNote* note = AddNote(1320, 720 + 1000 * 360);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(part->GetSystemCount(), 4 + 1000);
    EXPECT_EQ(part->GetSystem(1003)->GetNumerator(), 6);
    int pieces = 0;
    // The first piece fills the fixture's last system, 720 ticks or two bars of 6/8, without being
    // split at the bar line inside it. Each of the 1000 added systems holds one more piece.
    for (CMidiNote* piece = note; piece; piece = piece->GetTiedTo())
        ++pieces;
    EXPECT_EQ(pieces, 1001);
    EXPECT_EQ(note->GetTiedDuration(), 720 + 1000 * 360);
    EXPECT_EQ(Track(1)->GetEndOfTrack()->GetTime(), 1320 + 720 + 1000 * 360);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiPlacement, ANoteLinkedToTheScoreHasNoEndMarkerWhenItsChainLastsUnderOneTick) {
    // (linked to a score note head, tied duration, has an end marker)
    struct Case {
        bool linked;
        int32_t duration;
        bool hasEnd;
    };
    // The link matters at duration 0 alone: an unlinked note gets a marker at its own tick and a
    // linked one gets none. From one tick on both have a marker.
    const Case cases[] = {{false, 0, true}, {true, 0, false}, {true, 1, true}, {false, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "linked " << c.linked << " duration " << c.duration);
        CMidiNote* note = AddNote(100, c.duration);
        ASSERT_NE(note, nullptr);
        CNoteChunk head(9000);
        if (c.linked)
            note->SetCounterpart(&head);
        // The link was set after the insertion had made its marker, so the marker has to be worked
        // out again.
        note->UpdateEndEvent();
        EXPECT_EQ(note->GetEndEvent() != nullptr, c.hasEnd);
        EXPECT_CONSISTENT(document.midi);
        // The head is a local of this loop pass, so the note must let go of it before it is
        // destroyed. Removing the note then gives the next case an empty place at tick 100.
        note->SetCounterpart(nullptr);
        Edit([&](COperationTransaction* t) { note->Remove(t); });
    }
}
