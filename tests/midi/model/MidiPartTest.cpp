// Parts, the sequence and instruments: hints, names, program-change lookups, the percussion and idle
// instruments, controller values, and random edits undone and redone.

#include <gtest/gtest.h>

#include <random>

#include "MidiModelFixture.h"

namespace {

using MidiPartTest = MidiModelTest;

// The codes are copied in the order the document received them, so a comparison with {4, 5} checks
// the sequence as well as the number of hints. Callers clear document.hints just before the change
// under test, or hints from the setup would be counted too.
std::vector<int32_t> HintCodes(const CMidiModelDocument& document) {
    std::vector<int32_t> codes;
    for (const auto& hint : document.hints)
        codes.push_back(hint.code);
    return codes;
}

} // namespace

TEST_F(MidiPartTest, PartAndTrackChangesSendTheirHints) {
    document.hints.clear();
    CMidiTrack* added = nullptr;
    Edit([&](COperationTransaction* t) { added = AddMidiTrack(t, part, 3, "Added"); });
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetMeasureCount(), part->GetSystemCount());
    EXPECT_EQ(HintCodes(document), (std::vector<int32_t>{6}));
    EXPECT_EQ(document.hints[0].object, added);

    document.hints.clear();
    // The id is read before the removal because RemoveTrack hands the track to the caller and
    // reset() destroys it at once. After that `added` must not be followed, so the hint is matched
    // by its id.
    const int32_t trackId = added->GetId();
    part->RemoveTrack(added).reset();
    EXPECT_EQ(HintCodes(document), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(document.hints[0].id, trackId);

    CMidiPart* second = document.midi.NewPart(1);
    document.hints.clear();
    const int32_t id = second->GetId();
    // Unlike the track above, the part stays alive in `removed`, so the object pointer in both
    // hints can be compared with an object that still exists.
    std::unique_ptr<CMidiPart> removed = document.midi.RemovePart(second);
    ASSERT_EQ(HintCodes(document), (std::vector<int32_t>{7, 8}));
    for (const auto& hint : document.hints) {
        EXPECT_EQ(hint.object, removed.get());
        EXPECT_EQ(hint.id, id);
    }
}

TEST_F(MidiPartTest, NamesAndCaptions) {
    Track(0)->SetNameRaw("Tempo");
    EXPECT_EQ(Track(0)->GetDisplayName(false), "0: Tempo");
    EXPECT_EQ(Track(1)->GetDisplayName(false), "1");
    // A second part changes the long form of the names: it gains a part prefix. Part numbers count
    // from 1 and track numbers from 0, both padded to two characters. Passing true leaves the part
    // out, and a track without a name ends after its number, with no colon.
    document.AddPart(1, 1);
    EXPECT_EQ(Track(0)->GetDisplayName(false), "Part  1, Track  0: Tempo");
    EXPECT_EQ(Track(1)->GetDisplayName(false), "Part  1, Track  1");
    EXPECT_EQ(Track(0)->GetDisplayName(true), "0: Tempo");
    part->SetName("Piano");
    EXPECT_EQ(part->GetCaption(false), "Score Part  1: Piano");
    EXPECT_EQ(part->GetCaption(true), "1: Piano");
    EXPECT_EQ(document.midi.GetPart(1)->GetCaption(false), "Score Part  2");

    // An unlinked track takes its name from its track-name text, with undo.
    Edit([&](COperationTransaction* t) { EXPECT_TRUE(Track(2)->SetName(t, "Strings")); });
    EXPECT_EQ(Track(2)->GetName(), "Strings");
    // SetName has put a meta event into the track: status 0xFF with type 3 is the track name of a
    // Standard MIDI File. Holding that event does not keep track 2 from being removed, while the
    // conductor track 0 has to stay.
    ASSERT_NE(Track(2)->FindNextEventOfKind(nullptr, 0xFF, 3), nullptr);
    EXPECT_TRUE(part->CanRemoveTrack(Track(2)));
    EXPECT_FALSE(part->CanRemoveTrack(Track(0)));
    EXPECT_TRUE(part->CanScale(2.0, 0.5));
}

TEST_F(MidiPartTest, ProgramChangesAndInstrumentsAcrossTracks) {
    CMidiTrack* extra = nullptr;
    Edit([&](COperationTransaction* t) { extra = AddMidiTrack(t, part, 3, ""); });
    // The change goes straight into measure 1, outside the undo history. That measure starts at
    // tick 480, so a time of 20 means tick 500. The raw pointer stays usable after the move
    // because the measure then owns the object.
    auto addProgram = [&](CMidiTrack* track, int32_t time, CMidiInstrument* instrument) {
        auto change = std::make_unique<CMidiProgramChange>(document.midi.NewObjectId());
        change->SetTimes(time, time);
        CMidiProgramChange* added = change.get();
        track->GetMeasure(1)->AddEvent(std::move(change));
        added->SetInstrument(instrument);
        return added;
    };
    CMidiProgramChange* inFirst = addProgram(Track(1), 20, first);
    CMidiProgramChange* inThird = addProgram(extra, 20, first);
    (void)inThird;
    // Both changes stand at tick 500, and the search back from tick 600 answers with the one in
    // the lower track. From tick 499 there is nothing to find, since the changes come one tick
    // later.
    EXPECT_EQ(part->FindProgramChange(600, 0, 0), inFirst);
    EXPECT_EQ(part->FindProgramChange(499, 0, 0), nullptr);
    EXPECT_EQ(part->FindProgramChange(600, 1, 0), nullptr);
    EXPECT_EQ(Track(1)->GetDefaultInstrument(), first);
    EXPECT_CONSISTENT(document.midi);

    // An event takes the instrument of the program change in effect on its channel.
    CMidiInstrument* other = document.instruments.CreateInstrument();
    // The shared channel 0 lets this instrument's change at 480 + 100 = 580 govern the note at 480
    // + 200 = 680, although the note is inserted with `first`.
    other->SetChannel(0);
    CMidiProgramChange* later = addProgram(Track(1), 100, other);
    (void)later;
    CMidiNote* note = nullptr;
    Edit([&](COperationTransaction* t) { note = InsertMidiNote(t, Measure(1, 1), first, 200, 10, 60, 80); });
    // Inserting and reassigning are separate edits, so one Undo takes back the reassignment alone
    // and the note is still there to be asked.
    Edit([&](COperationTransaction* t) { note->ReassignInstrument(t); });
    EXPECT_EQ(note->GetInstrument(), other);
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(note->GetInstrument(), first);
}

TEST_F(MidiPartTest, PercussionIdleInstrumentsAndControllers) {
    CMidiInstrument* percussion = document.instruments.GetPercussionInstrument();
    EXPECT_EQ(document.instruments.GetPercussionInstrument(), percussion);
    EXPECT_EQ(percussion->GetName(), "Percussion");
    EXPECT_TRUE(percussion->IsPercussion());
    const int count = document.instruments.GetCount();
    // One note keeps `first` from being idle, so the deletion below has to take exactly one
    // instrument.
    Edit([&](COperationTransaction* t) { InsertMidiNote(t, Measure(1, 0), first, 0, 10, 60, 80); });
    Edit([&](COperationTransaction* t) { document.instruments.DeleteIdle(t); });
    // The second instrument had no events; the percussion instrument stays even so.
    EXPECT_EQ(document.instruments.GetCount(), count - 1);
    EXPECT_NE(document.instruments.FindById(percussion->GetId()), nullptr);
    EXPECT_NE(document.instruments.FindById(first->GetId()), nullptr);
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(document.instruments.GetCount(), count);

    // A pan stored as 14 bits (0x2000) reads as 64.
    Edit([&](COperationTransaction* t) { InsertControlEvent(t, Measure(1, 0), first, 5, 10, 0x2000); });
    first->SetPan(10);
    // The refresh at tick 100 sees the event at tick 5: 0x2000 >> 7 = 64 replaces the 10 set by
    // hand, and the flag for a manual value is cleared with it.
    first->RefreshPan(Track(1), 100);
    EXPECT_EQ(first->GetPan(), 64);
    EXPECT_FALSE(first->IsPanSetByHand());
    first->RefreshVolume(Track(1), 100);
    EXPECT_EQ(first->GetVolume(), 100);

    // The controller at a tick changes, or a new one is made in the measure that holds it.
    const std::string before = DumpNow();
    Edit([&](COperationTransaction* t) { EXPECT_TRUE(first->ChangeControllerWithUndo(t, 5, 10, 0x1000)); });
    auto* pan = dynamic_cast<CMidiControlEvent*>(Track(1)->FindEventAt(5, 0xB0, 10));
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->GetValue(), 0x1000);
    // The tick is absolute. Nothing for controller 7 stands at 700, so an event is made, and 480
    // <= 700 < 960 puts it in measure 1.
    Edit([&](COperationTransaction* t) { EXPECT_TRUE(first->ChangeControllerWithUndo(t, 700, 7, 0x2000)); });
    auto* volume = dynamic_cast<CMidiControlEvent*>(Track(1)->FindEventAt(700, 0xB0, 7));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetMeasure(), Measure(1, 1));
    // Two edits need two undo steps: the first takes the new volume event away, the second gives
    // the pan its 0x2000 back.
    ASSERT_EQ(document.history.Undo(), 1);
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(DumpNow(), before);

    // A channel instrument without output device: device 0, percussion on channel 9.
    CMidiInstrument* drums = document.midi.CreateChannelInstrument(9);
    // Channels count from 0 here, so 9 is the percussion channel that General MIDI numbers 10.
    EXPECT_EQ(drums->GetDevice(), 0);
    EXPECT_TRUE(drums->IsPercussion());
    EXPECT_TRUE(drums->GetUseNativePlayer());
    EXPECT_FALSE(document.midi.CreateChannelInstrument(3)->IsPercussion());
    EXPECT_CONSISTENT(document.midi);
}

// Random edits and operations, then undo and redo of all of them: every step leaves a sound model, and
// undoing everything gives the first dump back.
TEST_F(MidiPartTest, RandomEditsUndoAndRedo) {
    // A fixed seed makes the generator give the same numbers on each run, so a failing round can
    // be repeated.
    std::mt19937 random(20261213);
    const std::string start = DumpNow();
    std::vector<std::string> dumps{start};
    // Picks a random event of the given status from the tracks after the conductor track, or null
    // when there is none. Notes tied from an earlier piece are left out, so an edit starts at the
    // head of a chain.
    auto anyEvent = [&](uint32_t status) -> CMidiTrackEvent* {
        std::vector<CMidiTrackEvent*> found;
        for (int t = 1; t < part->GetTrackCount(); ++t) {
            for (int m = 0; m < Track(t)->GetMeasureCount(); ++m) {
                CMidiMeasure* measure = Track(t)->GetMeasure(m);
                for (int e = 0; e < measure->GetEventCount(); ++e) {
                    CMidiTrackEvent* event = measure->GetEvent(e);
                    auto* note = dynamic_cast<CMidiNote*>(event);
                    if (event->GetStatusValue() == status && !(note && note->GetTiedFrom()))
                        found.push_back(event);
                }
            }
        }
        return found.empty() ? nullptr : found[random() % found.size()];
    };
    int steps = 0;
    for (int round = 0; round < 60; ++round) {
        int track = 1 + int(random() % 2);
        int system = int(random() % part->GetSystemCount());
        CMidiMeasure* measure = Measure(track, system);
        if (!measure)
            continue;
        // Times stay below 300 and the shortest system of the fixture has 360 ticks, so an
        // insertion starts inside its measure. Durations of up to 900 still carry notes over bar
        // lines.
        int32_t time = int32_t(random() % 300);
        int action = int(random() % 9);
        Edit([&](COperationTransaction* t) {
            // Two of the nine values insert a note, which keeps the model filled while other
            // actions remove events. Value 8 falls to the default. An action that finds no event
            // to work on does nothing.
            switch (action) {
            case 0:
            case 1:
                InsertMidiNote(t, measure, random() % 2 ? first : second, time, 1 + int32_t(random() % 900),
                               40 + int32_t(random() % 40), 1 + int32_t(random() % 126));
                break;
            case 2:
                InsertControlEvent(t, measure, first, time, random() % 2 ? 64 : 7, int32_t(random() % 16384));
                break;
            case 3:
                if (auto* note = dynamic_cast<CMidiNote*>(anyEvent(0x90)))
                    note->ChangeTimeAndDuration(t, int32_t(random() % 2000), 1 + int32_t(random() % 700));
                break;
            case 4:
                if (auto* note = dynamic_cast<CMidiNote*>(anyEvent(0x90)))
                    note->ChangeKeyVelocity(t, int32_t(random() % 128), int32_t(random() % 128));
                break;
            case 5:
                if (CMidiTrackEvent* event = anyEvent(0x90))
                    event->Remove(t);
                break;
            case 6:
                if (CMidiTrackEvent* event = anyEvent(0xB0))
                    event->Remove(t);
                break;
            case 7:
                if (CMidiTrackEvent* event = anyEvent(0xB0))
                    event->ChangeTime(t, int32_t(random() % 2000));
                break;
            default:
                InsertChannelPressure(t, measure, second, time, int32_t(random() % 128));
                break;
            }
        });
        ASSERT_EQ(midi_test::Check(document.midi), "") << "round " << round << " action " << action;
        // Rounds that left the dump as it was are not counted, so `dumps` holds the start and one
        // entry per real change.
        if (document.history.CanUndo() && DumpNow() != dumps.back()) {
            dumps.push_back(DumpNow());
            ++steps;
        }
    }
    // Guards against a run that passes because hardly anything was edited.
    ASSERT_GT(steps, 10);
    while (document.history.CanUndo()) {
        document.history.Undo();
        ASSERT_EQ(midi_test::Check(document.midi), "");
    }
    EXPECT_EQ(DumpNow(), start);
    while (document.history.CanRedo()) {
        document.history.Redo();
        ASSERT_EQ(midi_test::Check(document.midi), "");
    }
    EXPECT_EQ(DumpNow(), dumps.back());
}
