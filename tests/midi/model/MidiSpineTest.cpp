// The spine of the MIDI sequence: persistent ids, who owns what, the links back up, the lookups by id, and
// that an object taken out is no longer found (and, under the sanitizers, that nothing touches it after it is
// gone).
#include <gtest/gtest.h>

#include <set>

#include "MidiTestDocument.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"

namespace {

// Each test gets a fresh fixture with its own document, so ids, systems and links changed in one
// test can't leak into another.
class MidiSpine : public ::testing::Test {
protected:
    // The first argument is the number of tracks and the second the number of systems, so every
    // test starts with a 3 by 3 grid of measures.
    void SetUp() override { part = document.AddPart(3, 3); }

    // Every track's measure i sits in system i's slot for the track, and both sides name each other.
    void ExpectSlotsAgree(CMidiPart* checked) const {
        // Track numbers index the slots directly, so the count used here must include the
        // conductor track. An ASSERT that fails in this helper ends only the helper; the calling
        // test carries on.
        for (int t = 0; t < checked->GetTrackCount(); ++t) {
            CMidiTrack* track = checked->GetTrack(t);
            ASSERT_EQ(track->GetIndex(), t);
            ASSERT_EQ(track->GetPart(), checked);
            for (int s = 0; s < checked->GetSystemCount(); ++s) {
                CMidiSystem* system = checked->GetSystem(s);
                ASSERT_EQ(system->GetSlotCount(), checked->GetTrackCount());
                CMidiMeasure* measure = system->GetMeasure(t);
                // An empty slot is legal and is skipped, so this helper never proves that a
                // measure is present. Tests that expect a filled or an empty slot check it
                // themselves.
                if (!measure)
                    continue;
                EXPECT_EQ(measure->GetSystem(), system);
                EXPECT_EQ(measure->GetTrack(), track);
                EXPECT_EQ(track->GetMeasure(s), measure);
            }
        }
    }

    CMidiTestDocument document;
    // A bare pointer into the document's sequence, which owns the part. It dangles once the part
    // is destroyed, so a test that does that must not use it afterwards.
    CMidiPart* part = nullptr;
};

} // namespace

TEST_F(MidiSpine, NewPartsTakeDocumentIdsAndStartWithAConductorTrack) {
    // The fixture's document has already spent ids on its own part, so the exact numbers below
    // need a document nobody has used: tempo 1, part 2, conductor track 3.
    CMidiTestDocument fresh;
    // Linking the document made the default tempo, which took id 1.
    ASSERT_NE(fresh.midi.GetDefaultTempo(), nullptr);
    EXPECT_EQ(fresh.midi.GetDefaultTempo()->GetId(), 1);
    CMidiPart* first = fresh.midi.NewPart(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 2);
    ASSERT_EQ(first->GetTrackCount(), 1);
    // Passing true leaves the conductor track out of the count, hence 0 here against 1 above.
    EXPECT_EQ(first->GetTrackCount(true), 0);
    CMidiTrack* conductor = first->GetConductorTrack();
    EXPECT_EQ(conductor->GetId(), 3);
    EXPECT_TRUE(conductor->IsConductor());
    EXPECT_EQ(conductor->GetIndex(), 0);
    EXPECT_EQ(first->GetSystemCount(), 0);
    EXPECT_EQ(first->GetMidi(), &fresh.midi);

    // Out of range the part is not kept; without a document ids come out as 0.
    EXPECT_EQ(fresh.midi.NewPart(5), nullptr);
    // Index 5 lies beyond a list of one part, and the refused call leaves that list unchanged.
    EXPECT_EQ(fresh.midi.GetPartCount(), 1);
    // This sequence is not linked to a document, so nothing hands out numbers. Its objects all get
    // id 0, and an id can't tell them apart.
    CMidi clipboard;
    EXPECT_EQ(clipboard.NewObjectId(), 0);
    ASSERT_NE(clipboard.NewPart(0), nullptr);
    EXPECT_EQ(clipboard.GetPart(0)->GetId(), 0);
}

TEST_F(MidiSpine, SystemsGiveEveryTrackAMeasureAndEveryIdIsDistinct) {
    ASSERT_EQ(part->GetSystemCount(), 3);
    ExpectSlotsAgree(part);
    std::set<int32_t> ids{part->GetId()};
    for (int t = 0; t < 3; ++t) {
        ids.insert(part->GetTrack(t)->GetId());
        ASSERT_EQ(part->GetTrack(t)->GetMeasureCount(), 3);
        for (int s = 0; s < 3; ++s)
            ids.insert(part->GetTrack(t)->GetMeasure(s)->GetId());
    }
    for (int s = 0; s < 3; ++s) {
        ids.insert(part->GetSystem(s)->GetId());
        EXPECT_EQ(part->GetSystem(s)->GetIndex(), s);
        EXPECT_EQ(part->GetSystem(s)->GetPart(), part);
    }
    // One part, 3 tracks, 9 measures and 3 systems make 16 ids. The set drops duplicates, so a
    // single id used twice would bring the size down to 15.
    EXPECT_EQ(ids.size(), 1u + 3 + 9 + 3);
    EXPECT_EQ(part->GetSystem(1)->GetNext(), part->GetSystem(2));
    EXPECT_EQ(part->GetSystem(1)->GetPrevious(), part->GetSystem(0));
    EXPECT_EQ(part->GetSystem(2)->GetNext(), nullptr);
    EXPECT_EQ(part->GetSystem(0)->GetFirstMeasure(), part->GetTrack(0)->GetMeasure(0));
}

TEST_F(MidiSpine, LookupsByIdFindOnlyWhatEachContainerHolds) {
    // The second part draws its ids from the same document, so its tracks and systems are real
    // objects that a lookup in the first part must still miss.
    CMidiPart* second = document.AddPart(2, 1);
    CMidiTrack* track = part->GetTrack(2);
    CMidiSystem* system = part->GetSystem(1);
    CMidiMeasure* measure = track->GetMeasure(1);
    CMidiTrackEvent* event = document.AddEvent(measure);

    EXPECT_EQ(document.midi.FindPartById(second->GetId()), second);
    EXPECT_EQ(part->FindTrackById(track->GetId()), track);
    EXPECT_EQ(part->FindTrackById(second->GetTrack(1)->GetId()), nullptr);
    EXPECT_EQ(part->FindSystemById(system->GetId()), system);
    EXPECT_EQ(second->FindSystemById(system->GetId()), nullptr);
    EXPECT_EQ(system->FindMeasureById(measure->GetId()), measure);
    // The measure sits where track 2 crosses system 1. The neighbouring system and the
    // neighbouring track each hold measures of their own, but not this one.
    EXPECT_EQ(part->GetSystem(0)->FindMeasureById(measure->GetId()), nullptr);
    EXPECT_EQ(track->FindMeasureById(measure->GetId()), measure);
    EXPECT_EQ(part->GetTrack(1)->FindMeasureById(measure->GetId()), nullptr);
    EXPECT_EQ(measure->FindEventById(event->GetId()), event);
    EXPECT_EQ(track->GetMeasure(0)->FindEventById(event->GetId()), nullptr);
    EXPECT_EQ(document.midi.FindPartById(9999), nullptr);

    // The event reaches its track and its sequence through the links upwards.
    EXPECT_EQ(event->GetMeasure(), measure);
    EXPECT_EQ(event->GetTrack(), track);
    EXPECT_EQ(event->GetMidi(), &document.midi);
    EXPECT_EQ(system->GetMeasureOf(track), measure);
    // The foreign track also has index 1, and slot 1 of this system is filled by the part's own
    // track 1. A lookup that went by index alone would return that measure instead of null.
    EXPECT_EQ(system->GetMeasureOf(second->GetTrack(1)), nullptr);
}

TEST_F(MidiSpine, EventsTakenOutAreNoLongerFoundAndAHeldEventIsNotTakenTwice) {
    CMidiMeasure* measure = part->GetTrack(1)->GetMeasure(0);
    CMidiTrackEvent* first = document.AddEvent(measure);
    CMidiTrackEvent* second = document.AddEvent(measure);
    // The id is read now because the event is destroyed further down, and the pointer can't be
    // read after that.
    int32_t firstId = first->GetId();

    std::unique_ptr<CMidiTrackEvent> removed = measure->RemoveEvent(first);
    ASSERT_EQ(removed.get(), first);
    EXPECT_EQ(removed->GetMeasure(), nullptr);
    EXPECT_EQ(removed->GetMidi(), nullptr);
    EXPECT_EQ(measure->FindEventById(firstId), nullptr);
    // The event is still alive in the unique_ptr above, so the pointer is valid. Null comes back
    // because the measure no longer lists it, which is why this check stands before the reset.
    EXPECT_EQ(measure->RemoveEvent(first), nullptr);
    removed.reset();
    EXPECT_EQ(measure->GetEventCount(), 1);

    // An event another measure lists stays there.
    CMidiMeasure* other = part->GetTrack(1)->GetMeasure(1);
    // The temporary unique_ptr claims an event that the first measure already owns. When refusing,
    // AddEvent has to let go of the pointer without deleting it, or the first measure would be
    // left listing a destroyed event.
    EXPECT_FALSE(other->AddEvent(std::unique_ptr<CMidiTrackEvent>(second)));
    EXPECT_EQ(second->GetMeasure(), measure);
    EXPECT_EQ(other->GetEventCount(), 0);
    EXPECT_FALSE(other->AddEvent(nullptr));

    measure->Clear();
    EXPECT_EQ(measure->GetEventCount(), 0);
}

TEST_F(MidiSpine, RemovedMeasuresLeaveTheirSlotOrShiftTheFollowingOnesBack) {
    CMidiTrack* track = part->GetTrack(1);
    CMidiMeasure* first = track->GetMeasure(0);
    CMidiMeasure* second = track->GetMeasure(1);
    CMidiMeasure* third = track->GetMeasure(2);
    document.AddEvent(first);
    int32_t firstId = first->GetId();

    // With true, the later measures of this track move one system back: the second goes from
    // system 1 to 0, the third from 2 to 1, and slot 1 of system 2 ends up empty. Other tracks
    // keep their places.
    std::unique_ptr<CMidiMeasure> removed = track->RemoveMeasure(first, true);
    ASSERT_EQ(removed.get(), first);
    EXPECT_EQ(removed->GetTrack(), nullptr);
    EXPECT_EQ(removed->GetSystem(), nullptr);
    EXPECT_EQ(removed->GetEventCount(), 1); // the events go with the measure
    removed.reset();
    EXPECT_EQ(track->FindMeasureById(firstId), nullptr);
    EXPECT_EQ(part->GetSystem(0)->FindMeasureById(firstId), nullptr);
    EXPECT_EQ(part->GetSystem(0)->GetMeasure(1), second);
    EXPECT_EQ(part->GetSystem(1)->GetMeasure(1), third);
    EXPECT_EQ(part->GetSystem(2)->GetMeasure(1), nullptr);
    ExpectSlotsAgree(part);

    // Without the shift only the measure's own slot empties.
    CMidiTrack* other = part->GetTrack(2);
    CMidiMeasure* middle = other->GetMeasure(1);
    other->RemoveMeasure(middle, false).reset();
    EXPECT_EQ(part->GetSystem(1)->GetMeasure(2), nullptr);
    // The track's own list closes the gap although the slots don't: the last measure is now number
    // 1 in the track but still sits in system 2. Measure and system indexes differ from here on,
    // so ExpectSlotsAgree would fail for this part.
    EXPECT_EQ(part->GetSystem(2)->GetMeasure(2), other->GetMeasure(1));
    EXPECT_EQ(other->RemoveMeasure(second, false), nullptr); // another track's measure
    EXPECT_EQ(track->GetMeasure(0), second);
}

TEST_F(MidiSpine, InsertingMeasuresChecksTheIndexAndFilesThemInTheSystems) {
    CMidiTrack* track = part->GetTrack(1);
    CMidiMeasure* last = track->GetMeasure(2);
    track->RemoveMeasure(last, false).reset();
    // Two measures are left, so the valid insert positions run from 0 to 2. Index 4 and index -1
    // are refused, while 2, the end of the list, is accepted below and fills the emptied slot of
    // system 2.
    EXPECT_FALSE(track->InsertMeasure(4, std::make_unique<CMidiMeasure>(500)));
    EXPECT_FALSE(track->InsertMeasure(-1, std::make_unique<CMidiMeasure>(501)));
    ASSERT_TRUE(track->InsertMeasure(2, std::make_unique<CMidiMeasure>(502)));
    EXPECT_EQ(part->GetSystem(2)->GetMeasure(1)->GetId(), 502);
    // Appending beyond the last system appends a system; the other tracks' slots stay empty there.
    ASSERT_TRUE(track->AppendMeasure(std::make_unique<CMidiMeasure>(503)));
    // The track had three measures for three systems, so the appended one becomes number 3 and
    // needs a system 3 to sit in.
    ASSERT_EQ(part->GetSystemCount(), 4);
    EXPECT_EQ(part->GetSystem(3)->GetMeasure(1)->GetId(), 503);
    EXPECT_EQ(part->GetSystem(3)->GetMeasure(0), nullptr);
    // A measure another track holds is not taken.
    EXPECT_FALSE(part->GetTrack(2)->AppendMeasure(std::unique_ptr<CMidiMeasure>(track->GetMeasure(0))));
    // Reading the measure after the refused append also shows that it was not deleted through the
    // temporary unique_ptr.
    EXPECT_EQ(track->GetMeasure(0)->GetTrack(), track);
    ExpectSlotsAgree(part);
}

TEST_F(MidiSpine, InsertingTracksRenumbersTracksSlotsAndGlobalNumbers) {
    CMidiPart* second = document.AddPart(2, 3);
    CMidiPart* third = document.AddPart(1, 0);
    // Global numbers run on through the parts in order: the first part's tracks take 0 to 2, the
    // second's 3 and 4, and the third starts at 5.
    EXPECT_EQ(second->GetFirstTrackNumber(), 3);
    EXPECT_EQ(third->GetFirstTrackNumber(), 5);

    auto inserted = std::make_unique<CMidiTrack>(document.midi.NewObjectId(), second);
    // The bare pointer is taken before the move, which leaves the unique_ptr empty.
    CMidiTrack* track = inserted.get();
    ASSERT_TRUE(second->InsertTrack(0, std::move(inserted)));
    // The new track takes number 3, the second part's old tracks move up to 4 and 5, and the third
    // part therefore starts at 6.
    EXPECT_EQ(track->GetGlobalNumber(), 3);
    EXPECT_EQ(second->GetTrack(1)->GetGlobalNumber(), 4);
    EXPECT_EQ(third->GetFirstTrackNumber(), 6);
    EXPECT_EQ(second->GetSystem(0)->GetMeasure(0), nullptr); // an empty slot for the new track
    ExpectSlotsAgree(second);

    // A track that brings five measures into a part of three systems gets two systems appended for them.
    auto full = std::make_unique<CMidiTrack>(document.midi.NewObjectId(), part);
    // Naming the part in the constructor does not list the track there. The measures gather in the
    // track alone and get their systems only when InsertTrack files them.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(full->AppendMeasure(std::make_unique<CMidiMeasure>(document.midi.NewObjectId())));
    CMidiTrack* fullTrack = full.get();
    EXPECT_EQ(part->GetSystemCount(), 3); // a track not yet listed leaves the part alone
    EXPECT_EQ(fullTrack->GetMeasure(0)->GetSystem(), nullptr);
    ASSERT_TRUE(part->InsertTrack(1, std::move(full)));
    // Measures 0 to 2 go into the existing systems, and measures 3 and 4 need the two new ones.
    // The other tracks have nothing to put there, so their slots stay empty.
    ASSERT_EQ(part->GetSystemCount(), 5);
    EXPECT_EQ(part->GetSystem(4)->GetMeasure(1), fullTrack->GetMeasure(4));
    EXPECT_EQ(part->GetSystem(4)->GetMeasure(0), nullptr);
    EXPECT_EQ(part->GetSystem(4)->GetMeasure(2), nullptr);
    EXPECT_EQ(second->GetFirstTrackNumber(), 4);
    ExpectSlotsAgree(part);

    // Index 9 is past the end of a part that now has four tracks.
    EXPECT_FALSE(part->InsertTrack(9, std::make_unique<CMidiTrack>(900, part)));
    EXPECT_FALSE(second->InsertTrack(0, std::unique_ptr<CMidiTrack>(fullTrack))); // part lists it
    EXPECT_EQ(part->GetTrackIndex(fullTrack), 1);
}

TEST_F(MidiSpine, ARemovedTrackIsNoLongerFoundAndOutlivesItsPartSafely) {
    CMidiTrack* track = part->GetTrack(1);
    int32_t trackId = track->GetId();
    int32_t measureId = track->GetMeasure(0)->GetId();
    document.AddEvent(track->GetMeasure(0));

    std::unique_ptr<CMidiTrack> removed = part->RemoveTrack(track);
    ASSERT_EQ(removed.get(), track);
    EXPECT_EQ(part->FindTrackById(trackId), nullptr);
    EXPECT_EQ(part->GetSystem(0)->FindMeasureById(measureId), nullptr);
    EXPECT_EQ(part->GetTrackCount(), 2);
    EXPECT_EQ(part->GetTrack(1)->GetIndex(), 1);
    EXPECT_EQ(removed->GetIndex(), -1);
    EXPECT_EQ(removed->GetPart(), nullptr);
    // The measures stay in the removed track, but their links to the systems are cut along with
    // the track's link to the part.
    EXPECT_EQ(removed->GetMeasure(0)->GetSystem(), nullptr);
    EXPECT_EQ(part->RemoveTrack(track), nullptr);
    ExpectSlotsAgree(part);

    // The sequence and all its parts go first; the track held aside dies afterwards.
    document.midi.RemoveAllParts();
    EXPECT_EQ(document.midi.GetPartCount(), 0);
    // The part and its systems are gone by now, so destroying the track, its measures and its
    // event must not follow any link back to them.
    removed.reset();
}

TEST_F(MidiSpine, ARemovedSystemTakesTheTracksMeasuresWithItWhenAskedTo) {
    CMidiSystem* system = part->GetSystem(1);
    int32_t systemId = system->GetId();
    int32_t measureId = system->GetMeasure(2)->GetId();

    // With true, each track gives up its measure in this system and goes from three to two. Lists
    // and slots shrink together, so they still agree afterwards.
    std::unique_ptr<CMidiSystem> removed = part->RemoveSystem(system, true);
    ASSERT_EQ(removed.get(), system);
    EXPECT_EQ(part->FindSystemById(systemId), nullptr);
    EXPECT_EQ(part->GetTrack(2)->FindMeasureById(measureId), nullptr);
    EXPECT_EQ(part->GetSystemCount(), 2);
    EXPECT_EQ(part->GetSystem(1)->GetIndex(), 1);
    EXPECT_EQ(part->GetTrack(2)->GetMeasureCount(), 2);
    EXPECT_EQ(removed->GetIndex(), -1);
    EXPECT_EQ(removed->GetNext(), nullptr);
    ExpectSlotsAgree(part);

    // Without forAllTracks an unlinked part keeps the measures; they die with their tracks, the system after.
    std::unique_ptr<CMidiSystem> kept = part->RemoveSystem(part->GetSystem(0), false);
    ASSERT_NE(kept, nullptr);
    // Each track keeps two measures although only one system is left, so measure and system
    // indexes no longer match and the slots are not compared here.
    EXPECT_EQ(part->GetTrack(0)->GetMeasureCount(), 2);
    std::unique_ptr<CMidiPart> detached = document.midi.RemovePart(part);
    detached.reset();
    part = nullptr;
    // The slots of this system were filled by measures that died with the part's tracks, so its
    // destruction must not touch them.
    kept.reset();
}

TEST_F(MidiSpine, ALinkedPartGivesNewSystemsMeasuresOnlyForTracksWithoutAStaff) {
    // Both score objects are locals and die when the test body ends, before the fixture's document
    // does. That is why the counterparts are set back to null at the end.
    CPart scorePart(7000);
    CStaff staff(7001);
    part->SetCounterpart(&scorePart);
    part->GetTrack(1)->SetCounterpart(&staff);
    EXPECT_EQ(part->GetScorePart(), &scorePart);
    EXPECT_EQ(part->GetTrack(1)->GetStaff(), &staff);

    CMidiSystem* system = part->InsertSystem(document.midi.NewObjectId(), 1, false);
    EXPECT_EQ(part->GetSystem(1), system);
    // Tracks 0 and 2 have no staff, so the new system comes with measures for them right away.
    EXPECT_NE(system->GetMeasure(0), nullptr);
    EXPECT_EQ(system->GetMeasure(1), nullptr); // the staff's measure comes from the score link
    EXPECT_NE(system->GetMeasure(2), nullptr);
    EXPECT_EQ(part->GetSystem(2)->GetIndex(), 2);
    part->SetCounterpart(nullptr);
    part->GetTrack(1)->SetCounterpart(nullptr);
}

TEST_F(MidiSpine, RemovingAPartRenumbersThePartsBehindIt) {
    CMidiPart* second = document.AddPart(2, 1);
    CMidiPart* third = document.AddPart(1, 1);
    std::unique_ptr<CMidiPart> removed = document.midi.RemovePart(second);
    ASSERT_EQ(removed.get(), second);
    EXPECT_EQ(removed->GetMidi(), nullptr);
    EXPECT_EQ(document.midi.IndexOfPart(third), 1);
    EXPECT_EQ(third->GetPartIndex(), 1);
    // The third part started at 5, behind three and two tracks. Without the second part only the
    // first part's three tracks precede it.
    EXPECT_EQ(third->GetFirstTrackNumber(), 3);
    // The removed part is still held above, so its pointer can be passed in; it is simply no
    // longer in the list.
    EXPECT_EQ(document.midi.IndexOfPart(second), -1);
    EXPECT_EQ(document.midi.RemovePart(second), nullptr);

    // Put back at the front, it is renumbered with the rest.
    ASSERT_TRUE(document.midi.InsertPart(0, std::move(removed)));
    EXPECT_EQ(second->GetMidi(), &document.midi);
    EXPECT_EQ(part->GetPartIndex(), 1);
    // The order is now second, first, third. With two, three and one tracks they start at 0, 2 and
    // 5.
    EXPECT_EQ(part->GetFirstTrackNumber(), 2);
    EXPECT_EQ(third->GetFirstTrackNumber(), 5);
}
