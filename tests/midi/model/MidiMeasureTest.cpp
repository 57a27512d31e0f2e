// Measures: overlaps, duplicate tempos, searches, the split by channel, the change set and groups.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "MidiModelFixture.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiViewRecord.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"

namespace {

// A performance group of a given kind that does nothing when applied, and that can generate notes.
class CTestGroup : public CMidiNoteGroup {
public:
    // The kind decides how the group ranks against others on the same note, and the id is what the
    // tests below list and compare.
    CTestGroup(int32_t kind, int32_t id) : CMidiNoteGroup(kind, id) {}
    // Records the call instead of changing the measure, so a test can count how often and for
    // which measures the group was applied.
    void Apply(CMidiMeasure* measure) override { applied.push_back(measure); }
    std::vector<CMidiMeasure*> applied;
};

class MidiMeasure : public MidiModelTest {
protected:
    // The measure takes ownership through AddEvent, so the raw pointer is fetched before the move
    // and stays valid only while the event lives there. The instrument is set once the note is in
    // its measure. The velocity is fixed at 80.
    CMidiNote* Note(CMidiMeasure* measure, int32_t time, int32_t duration, int32_t key,
                    CMidiInstrument* instrument) {
        auto created = std::make_unique<CMidiNote>(document.midi.NewObjectId(), key, 80, time, duration);
        CMidiNote* note = created.get();
        measure->AddEvent(std::move(created));
        note->SetInstrument(instrument);
        return note;
    }
    // Gives the event its times before it enters the measure, so AddEvent already sees the final
    // position. Both arguments of SetTimes get the same value.
    template <class T> T* Add(CMidiMeasure* measure, std::unique_ptr<T> event, int32_t time) {
        event->SetTimes(time, time);
        T* added = event.get();
        measure->AddEvent(std::move(event));
        return added;
    }
};

} // namespace

TEST_F(MidiMeasure, AGeneratedNoteInsideAnotherMovesToItsEndOrGoes) {
    // The overlap rule works per score voice: the instrument is a staff voice's.
    auto staff = std::make_unique<CStaff>(901);
    // Links the instrument to voice 0 of the staff. The staff is local to the test while the
    // instrument belongs to the document, so the last line of the test takes the link away again.
    first->LinkToStaff(staff.get(), 0);
    CTestGroup group(CMidiNoteGroup::KindMordentFirst, document.midi.NewObjectId());

    CMidiMeasure* measure = Measure(1, 0);
    CMidiNote* held = Note(measure, 0, 100, 60, first);
    CMidiNote* inside = Note(measure, 40, 100, 60, first);
    inside->SetGeneratingGroup(&group);
    CMidiNote* swallowed = Note(measure, 200, 20, 62, first);
    CMidiNote* cover = Note(measure, 190, 60, 62, first);
    (void)cover;
    // With key 60, the held note covers 0 to 100 and the generated one 40 to 140. The generated
    // note gives way: it starts at 100 and keeps its end, so its duration shrinks from 100 to 40.
    // Its notated values stay at 40 and 100, and the held note is not shortened.
    measure->ResolveOverlaps();
    EXPECT_EQ(inside->GetTimeInMeasure(), 100);
    EXPECT_EQ(inside->GetDuration(), 40);
    EXPECT_EQ(inside->GetNotatedTimeInMeasure(), 40);
    EXPECT_EQ(inside->GetNotatedDuration(), 100);
    EXPECT_EQ(held->GetDuration(), 100);
    (void)swallowed;

    // A generated note that lies wholly inside the previous one is destroyed.
    CMidiNote* whole = Note(measure, 300, 100, 64, first);
    (void)whole;
    // Covers 320 to 350, inside the 300 to 400 of the note before it on the same key, so nothing
    // is left after that note's end.
    CMidiNote* gone = Note(measure, 320, 30, 64, first);
    gone->SetGeneratingGroup(&group);
    // The id is read now because the next call destroys the note, after which the pointer must not
    // be used.
    const int32_t goneId = gone->GetId();
    measure->ResolveOverlaps();
    EXPECT_EQ(measure->FindEventById(goneId), nullptr);
    EXPECT_CONSISTENT(document.midi);
    // The note stays in the document after the local group is gone, so its link to the group is
    // cleared first.
    inside->SetGeneratingGroup(nullptr);
    staff->SetVoiceInstrument(nullptr, 0);
}

// Three tempos share time 0: a generated one, a plain one and another generated one. Performing
// the measure drops the first generated tempo and keeps the last, while the plain tempo between
// them neither goes nor saves the first.
TEST_F(MidiMeasure, DuplicateGeneratedTemposKeepTheLastOfARun) {
    CTestGroup group(CMidiNoteGroup::KindFermata, document.midi.NewObjectId());
    CMidiMeasure* measure = Measure(0, 0);
    CMidiTempo* firstTempo = Add(measure, std::make_unique<CMidiTempo>(document.midi.NewObjectId()), 0);
    CMidiTempo* plain = Add(measure, std::make_unique<CMidiTempo>(document.midi.NewObjectId()), 0);
    CMidiTempo* lastTempo = Add(measure, std::make_unique<CMidiTempo>(document.midi.NewObjectId()), 0);
    firstTempo->SetGeneratingGroup(&group);
    lastTempo->SetGeneratingGroup(&group);
    // Read before Perform, which destroys this tempo.
    const int32_t firstId = firstTempo->GetId();
    // A note with the group registers the group with the measure, so that Perform resolves.
    CMidiNote* note = Note(measure, 0, 10, 60, first);
    note->AddGroup(&group);
    measure->Perform();
    EXPECT_EQ(measure->FindEventById(firstId), nullptr);
    EXPECT_EQ(measure->FindEventById(plain->GetId()), plain);
    EXPECT_EQ(measure->FindEventById(lastTempo->GetId()), lastTempo);
    // One note and one remaining tempo refer to the group, yet Apply ran only once for the
    // measure.
    ASSERT_EQ(group.applied.size(), 1u);
    // The note and the last tempo outlive the local group, so both let go of it before the test
    // ends.
    note->RemoveGroup(&group);
    lastTempo->SetGeneratingGroup(nullptr);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiMeasure, SearchesRangesAndKeys) {
    CMidiMeasure* measure = Measure(1, 0);
    // The notes have key 60 at time 0, key 72 at time 20 with no length, and key 50 at time 40.
    // Key 72 would be the highest if it counted, so the expected range of 50 to 60 shows that it
    // is skipped.
    CMidiNote* a = Note(measure, 0, 10, 60, first);
    Note(measure, 20, 0, 72, first);
    Note(measure, 40, 10, 50, first);
    // The note without length is left out; the note after it counts.
    measure->ComputeKeyRange();
    EXPECT_EQ(measure->GetLowestKey(), 50);
    EXPECT_EQ(measure->GetHighestKey(), 60);

    // A start beyond the measure's length marks every event that passes the mask.
    auto pressure = std::make_unique<CMidiChannelPressure>(document.midi.NewObjectId());
    CMidiChannelPressure* other = Add(measure, std::move(pressure), 5);
    other->SetInstrument(second);
    // The mask 1u lets through the notes, whose instrument is on channel 0, and holds back the
    // pressure event, whose instrument is on channel 1. The marked start reads -1 afterwards.
    measure->MarkTimeRange(100000, -1, 1u);
    EXPECT_EQ(measure->GetMarkedStart(), -1);
    EXPECT_TRUE(a->IsMarked());
    EXPECT_FALSE(other->IsMarked());
    EXPECT_TRUE(measure->HasMarked());

    // An after-event that is not in the list appends the event.
    CMidiNote stranger(document.midi.NewObjectId(), 61, 1, 0, 1);
    // The event at time 0 ends up last, so here the given position wins over the time order. The
    // searches below still find the other notes.
    measure->InsertEventSorted(a, &stranger);
    EXPECT_EQ(measure->GetEvent(measure->GetEventCount() - 1), a);

    // A search by time and key needs both to match: key 50 starts at 40, key 51 does not exist.
    EXPECT_NE(measure->FindNoteOn(40, 50), nullptr);
    EXPECT_EQ(measure->FindNoteOn(40, 51), nullptr);
    // 0x90 is the note-on status. The only note with key 72 starts at 20, so searching from 1
    // finds it even though it has no length, while a search before 20 excludes a start at exactly
    // 20.
    EXPECT_NE(measure->FindFirstMatchAtOrAfter(1, 0x90, 72), nullptr);
    EXPECT_EQ(measure->FindLastMatchBefore(20, 0x90, 72), nullptr);
}

// Uses a document of its own, because the split needs a part with a single track holding several
// channels. That part starts with one track and two systems.
TEST_F(MidiMeasure, SplitByChannelSpreadsTheFirstTrack) {
    CMidiModelDocument other;
    other.instruments.SetDocument(&other);
    CMidiPart* single = other.AddPart(1, 2);
    CMidiInstrument* nine = other.instruments.CreateInstrument();
    nine->SetChannel(9);
    CMidiInstrument* two = other.instruments.CreateInstrument();
    two->SetChannel(2);
    CMidiMeasure* measure = single->GetTrack(0)->GetMeasure(0);
    auto drum = std::make_unique<CMidiNote>(other.midi.NewObjectId(), 36, 90, 0, 10);
    CMidiNote* drumNote = drum.get();
    measure->AddEvent(std::move(drum));
    drumNote->SetInstrument(nine);
    auto piano = std::make_unique<CMidiNote>(other.midi.NewObjectId(), 60, 90, 10, 10);
    CMidiNote* pianoNote = piano.get();
    measure->AddEvent(std::move(piano));
    pianoNote->SetInstrument(two);
    auto key = std::make_unique<CMidiMetaKeySignature>(other.midi.NewObjectId());
    // A value other than zero lets the test recognise the copies of this key signature in the new
    // tracks.
    key->SetSharps(2);
    measure->AddEvent(std::move(key));

    // The new tracks follow the channel number and not the order of the events: channel 2 goes to
    // track 1 and channel 9 to track 2, although the channel 9 note was added first and sounds
    // earlier.
    single->SplitFirstTrackByChannel(true);
    ASSERT_EQ(single->GetTrackCount(), 3);
    EXPECT_EQ(pianoNote->GetTrack(), single->GetTrack(1));
    EXPECT_EQ(drumNote->GetTrack(), single->GetTrack(2));
    ASSERT_NE(single->GetSystem(0)->GetKeySignature(0), nullptr);
    // The original key signature stays in track 0, and each new track gets one with the same
    // sharps.
    EXPECT_EQ(single->GetSystem(0)->GetKeySignature(0)->GetMeasure(), measure);
    for (int t = 1; t < 3; ++t) {
        ASSERT_NE(single->GetSystem(0)->GetKeySignature(t), nullptr) << t;
        EXPECT_EQ(single->GetSystem(0)->GetKeySignature(t)->GetSharps(), 2);
    }
    EXPECT_CONSISTENT(other.midi);
}

TEST_F(MidiMeasure, TheChangeSetAppliesLaterTracksFirstAndTheConductorLast) {
    // The measure of track 2 is marked twice but applied once. The conductor's measure of system 1
    // is applied although nothing marked it, and it comes after the others of its system.
    Measure(2, 1)->MarkChanged(false);
    Measure(1, 1)->MarkChanged(false);
    Measure(2, 1)->MarkChanged(false);
    part->ApplyChanges(true);
    EXPECT_EQ(part->GetChangeSet().GetLastApplied(),
              (std::vector<CMidiMeasure*>{Measure(2, 1), Measure(1, 1), Measure(0, 1)}));
    EXPECT_TRUE(part->GetChangeSet().IsEmpty());

    // Marked in reverse order of systems, yet system 0 is applied before system 2. The conductor's
    // measure of system 2 joins by itself, while system 0 holds just the one that was marked.
    Measure(1, 2)->MarkChanged(false);
    Measure(0, 0)->MarkChanged(false);
    part->ApplyChanges(true);
    EXPECT_EQ(part->GetChangeSet().GetLastApplied(),
              (std::vector<CMidiMeasure*>{Measure(0, 0), Measure(1, 2), Measure(0, 2)}));

    // A removed measure leaves the queue with its track.
    Measure(2, 3)->MarkChanged(false);
    // RemoveTrack hands over ownership, and the reset destroys the track with the measure that was
    // just marked. Applying must then touch nothing, not even the conductor's measure of that
    // system.
    part->RemoveTrack(Track(2)).reset();
    part->ApplyChanges(true);
    EXPECT_EQ(part->GetChangeSet().GetLastApplied(), (std::vector<CMidiMeasure*>{}));
}

TEST_F(MidiMeasure, ClearWithUndoRestoresTheMeasure) {
    CMidiMeasure* measure = Measure(1, 1);
    Edit([&](COperationTransaction* t) {
        InsertMidiNote(t, measure, first, 10, 30, 60, 70);
        // 400 and 200 add up to 600 ticks, past the 480 of this 4/4 system, so the note reaches
        // beyond its measure and undo has to restore that state too.
        InsertMidiNote(t, measure, second, 400, 200, 62, 71);
        InsertControlEvent(t, measure, first, 20, 7, 5000);
        InsertChannelPressure(t, measure, first, 30, 44);
        InsertKeyPressure(t, measure, first, 40, 45, 61);
    });
    // The dump includes ids, so undo must bring back events under their old ids and not merely
    // equal ones.
    const std::string before = DumpNow();
    EXPECT_CONSISTENT(document.midi);
    Edit([&](COperationTransaction* t) { measure->ClearWithUndo(t); });
    EXPECT_EQ(measure->GetEventCount(), 0);
    EXPECT_CONSISTENT(document.midi);
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(DumpNow(), before);
    EXPECT_CONSISTENT(document.midi);
    // Redo followed by a second undo shows that the recorded step can be replayed in both
    // directions more than once.
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(measure->GetEventCount(), 0);
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(DumpNow(), before);
}

TEST_F(MidiMeasure, GroupsRegisterOnBothSides) {
    CTestGroup group(CMidiNoteGroup::KindTrill, document.midi.NewObjectId());
    // A group without notes reports a start of 0.
    EXPECT_EQ(group.GetStartTime(), 0);
    CMidiNote* a = Note(Measure(1, 0), 10, 10, 60, first);
    CMidiNote* b = Note(Measure(1, 1), 10, 10, 62, first);
    a->AddGroup(&group);
    // Joining again, from the note or from the group, changes nothing: there is still one member
    // and one registered measure.
    a->AddGroup(&group);
    group.AddNote(a);
    EXPECT_EQ(group.GetNoteCount(), 1);
    EXPECT_EQ(group.GetRegisteredMeasures().size(), 1u);
    EXPECT_EQ(Measure(1, 0)->GetGroupCount(), 1);
    group.AddNote(b);
    EXPECT_EQ(group.GetRegisteredMeasures().size(), 2u);
    // The start comes from the first note, at 10 in system 0. The second note also has time 10 in
    // its measure, but its system begins 480 ticks later.
    EXPECT_EQ(group.GetStartTime(), 10);

    // The last member in a measure leaves: that measure goes, the other stays.
    b->RemoveGroup(&group);
    EXPECT_EQ(group.GetRegisteredMeasures(), (std::vector<CMidiMeasure*>{Measure(1, 0)}));
    EXPECT_EQ(Measure(1, 1)->GetGroupCount(), 0);
    EXPECT_CONSISTENT(document.midi);

    // Destroying a note takes it out of its groups.
    a->DeleteFromMeasure();
    EXPECT_EQ(group.GetNoteCount(), 0);
}

TEST_F(MidiMeasure, GroupPrecedenceOnOneNote) {
    CMidiNote* note = Note(Measure(1, 0), 10, 10, 60, first);
    CTestGroup swing(CMidiNoteGroup::KindSwing, 1);
    CTestGroup trill(CMidiNoteGroup::KindTrill, 2);
    CTestGroup mordent(CMidiNoteGroup::KindMordentFirst, 3);
    CTestGroup glissando(CMidiNoteGroup::KindGlissando, 4);
    CTestGroup accent(CMidiNoteGroup::KindAccentFirst, 5);

    // The swing group joined first, so it suppresses the trill. After it leaves and joins again it
    // stands behind the trill, which then becomes effective: the order of joining decides, not the
    // kind alone.
    note->AddGroup(&swing);
    note->AddGroup(&trill);
    EXPECT_FALSE(note->IsGroupEffective(&trill));
    EXPECT_TRUE(note->IsGroupEffective(&swing));
    note->RemoveGroup(&swing);
    note->AddGroup(&swing);
    EXPECT_TRUE(note->IsGroupEffective(&trill));

    CMidiNote* other = Note(Measure(1, 0), 30, 10, 62, first);
    // The glissando is effective although the mordent joined before it, whereas the trill behind
    // them is not. The accent is effective in spite of being last.
    other->AddGroup(&mordent);
    other->AddGroup(&glissando);
    other->AddGroup(&trill);
    other->AddGroup(&accent);
    EXPECT_TRUE(other->IsGroupEffective(&glissando));
    EXPECT_FALSE(other->IsGroupEffective(&trill));
    EXPECT_TRUE(other->IsGroupEffective(&accent));
    // A group the note does not belong to is never effective for it, even if it is for another
    // note.
    EXPECT_FALSE(note->IsGroupEffective(&glissando));
    EXPECT_CONSISTENT(document.midi);
    note->RemoveGroup(&swing);
}

// A note keeps its first few groups inside itself and moves the list to the heap beyond them: the order in
// which groups joined (which precedence reads) survives leaving from the front, the middle and the end on
// both sides of that step, and a deleted note leaves every group it is in.
TEST_F(MidiMeasure, ANoteInManyGroupsKeepsTheirOrder) {
    CMidiNote* note = Note(Measure(1, 0), 10, 10, 60, first);
    std::vector<std::unique_ptr<CTestGroup>> groups;
    for (int i = 0; i < 7; ++i) {
        // Ids run from 100 to 106, so the group with id n is at index n - 100, which the loops
        // below rely on.
        groups.push_back(std::make_unique<CTestGroup>(CMidiNoteGroup::KindAccentFirst, 100 + i));
        note->AddGroup(groups.back().get());
    }
    auto listed = [note] {
        std::vector<int32_t> ids;
        for (int i = 0; i < note->GetGroupCount(); ++i)
            ids.push_back(note->GetGroup(i)->GetId());
        return ids;
    };
    EXPECT_EQ(listed(), (std::vector<int32_t>{100, 101, 102, 103, 104, 105, 106}));
    // Takes one from the middle, one from the front and one from the end of the seven. The four
    // left must close up without changing places.
    note->RemoveGroup(groups[3].get());
    note->RemoveGroup(groups[0].get());
    note->RemoveGroup(groups[6].get());
    EXPECT_EQ(listed(), (std::vector<int32_t>{101, 102, 104, 105}));
    EXPECT_FALSE(note->HasGroup(groups[3].get()));
    EXPECT_EQ(groups[3]->GetNoteCount(), 0);
    // A group that returns joins at the end and does not get its former first place back.
    note->AddGroup(groups[0].get());
    EXPECT_EQ(listed(), (std::vector<int32_t>{101, 102, 104, 105, 100}));
    EXPECT_CONSISTENT(document.midi);

    // Below the inline room again, then filled past it once more.
    for (int id : {102, 105, 101})
        note->RemoveGroup(groups[size_t(id - 100)].get());
    EXPECT_EQ(listed(), (std::vector<int32_t>{104, 100}));
    for (int id : {106, 103, 101, 102})
        note->AddGroup(groups[size_t(id - 100)].get());
    EXPECT_EQ(listed(), (std::vector<int32_t>{104, 100, 106, 103, 101, 102}));

    // The groups are owned by the vector and outlive the note, so their member counts can still be
    // read afterwards.
    note->DeleteFromMeasure();
    for (const auto& group : groups)
        EXPECT_EQ(group->GetNoteCount(), 0) << group->GetId();
}

// The per-view registry: one record per view, replaced and removed by view; a destroyed event tells the
// records it still lists, so a view never keeps a pointer to it.
TEST(MidiViewRecords, FindSetRemoveAndTheDestroyedEventTellsItsRecords) {
    struct SRecord : CMidiViewRecord {
        bool told = false;
        void OnEventDestroyed() override { told = true; }
    };
    SRecord first, second, replaced;
    // Only the addresses serve as keys. The two variables hold the same value but are distinct
    // objects, which makes them two views.
    const int viewA = 0, viewB = 0;
    auto note = std::make_unique<CMidiNote>(1, 60, 80, 0, 120);
    EXPECT_EQ(note->FindViewRecord(&viewA), nullptr);
    note->SetViewRecord(&viewA, &replaced);
    // The second record for the same view takes the place of the first one set, which the note
    // then no longer lists.
    note->SetViewRecord(&viewA, &first);
    note->SetViewRecord(&viewB, &second);
    EXPECT_EQ(note->FindViewRecord(&viewA), &first);
    EXPECT_EQ(note->FindViewRecord(&viewB), &second);
    note->RemoveViewRecord(&viewB);
    // Removing a view that has no record does nothing.
    note->RemoveViewRecord(&viewB);
    EXPECT_EQ(note->FindViewRecord(&viewB), nullptr);
    // Only the record still listed is told. The one removed and the one replaced stay silent, and
    // all three outlive the note because they are locals declared before it.
    note.reset();
    EXPECT_TRUE(first.told);
    EXPECT_FALSE(second.told);
    EXPECT_FALSE(replaced.told);
}
