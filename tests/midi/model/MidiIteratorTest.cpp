// Event iterators: the order of a merged walk, play orders with their jump boundaries, the repeat-last
// measure, seeks, turning round, the repairs of a flat walk, and the part's instrument re-assignment that
// walks its events in time order.

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiModelFixture.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiIterators.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/structure/PlayOrder.h"

namespace {

// One delivered position: the event (null at a boundary) and its time on the walk's timeline.
struct SStep {
    const CMidiTrackEvent* event;
    int32_t time;
    bool operator==(const SStep& other) const { return event == other.event && time == other.time; }
};

// Test output: the played time, then the event's track and table row (or "boundary").
void PrintTo(const SStep& step, std::ostream* out) {
    *out << step.time << ": ";
    if (!step.event) {
        *out << "boundary";
        return;
    }
    const CMidiTrack* track = step.event->GetTrack();
    *out << midi_test::TableRow(track ? track->GetIndex() : -1, step.event);
}

// Steps to the end (or count steps), recording every position.
std::vector<SStep> Walk(IMidiIterator& iterator, int count = INT_MAX) {
    std::vector<SStep> steps;
    while (count-- > 0 && iterator.Step())
        steps.push_back({iterator.GetPosition().event, iterator.GetSoundingTime()});
    return steps;
}

int CountBoundaries(const std::vector<SStep>& steps) {
    int count = 0;
    for (const SStep& step : steps)
        count += step.event ? 0 : 1;
    return count;
}

std::vector<SStep> EventsOnly(const std::vector<SStep>& steps) {
    std::vector<SStep> events;
    for (const SStep& step : steps) {
        if (step.event)
            events.push_back(step);
    }
    return events;
}

// The stand-alone fixture's part with events put straight into measures at system-relative times.
class MidiIterator : public MidiModelTest {
protected:
    CMidiTrackEvent* Text(int track, int system, int32_t time) {
        auto event = std::make_unique<CMidiMetaText>(document.midi.NewObjectId(), 1);
        event->SetTimes(time, time);
        CMidiTrackEvent* added = event.get();
        Measure(track, system)->AddEvent(std::move(event));
        return added;
    }
    CMidiNote* Note(int track, int system, int32_t time, CMidiInstrument* instrument) {
        auto created = std::make_unique<CMidiNote>(document.midi.NewObjectId(), 60, 80, time, 10);
        CMidiNote* note = created.get();
        Measure(track, system)->AddEvent(std::move(created));
        note->SetInstrument(instrument);
        return note;
    }
    CMidiProgramChange* Program(int track, int system, int32_t time, CMidiInstrument* instrument) {
        auto change = std::make_unique<CMidiProgramChange>(document.midi.NewObjectId());
        change->SetTimes(time, time);
        CMidiProgramChange* added = change.get();
        Measure(track, system)->AddEvent(std::move(change));
        added->SetInstrument(instrument);
        return added;
    }
};

} // namespace

TEST_F(MidiIterator, EqualTicksGoByGlobalTrackNumberThenListOrder) {
    Text(2, 0, 100);
    Text(2, 0, 100);
    CMidiTrackEvent* inFirst = Text(1, 0, 100);
    CMidiTrackEvent* later = Text(1, 1, 0);
    CMidiTrackEvent* inSecond = Measure(2, 0)->GetEvent(0);
    CMidiTrackEvent* inSecondToo = Measure(2, 0)->GetEvent(1);

    // The tracks are listed in reverse: the order comes from the global numbers, not the list.
    CMidiFlatIterator listed(true, std::vector<CMidiTrack*>{Track(2), Track(1)}, false);
    std::vector<SStep> expected{{inFirst, 100}, {inSecond, 100}, {inSecondToo, 100}, {later, 480}};
    EXPECT_EQ(Walk(listed), expected);
    EXPECT_TRUE(listed.IsAtEnd());

    // The whole sequence walks the system list of a part without a score part; the conductor track adds the
    // meters of the 3/4 and 6/8 systems.
    CMidiFlatIterator whole(true, &document.midi, true);
    EXPECT_EQ(whole.GetTrackIteratorCount(), 3);
    expected.push_back({Measure(0, 2)->GetEvent(0), 960});
    expected.push_back({Measure(0, 3)->GetEvent(0), 1320});
    EXPECT_EQ(Walk(whole), expected);
}

TEST_F(MidiIterator, TimesOfUnstartedAndFinishedIteratorsAndEmptyWalks) {
    Text(1, 0, 10);
    CMidiTrackIterator track(true, Track(1));
    EXPECT_TRUE(track.IsBeforeStart());
    EXPECT_EQ(track.GetTime(0), INT32_MIN);
    EXPECT_TRUE(track.Step());
    EXPECT_TRUE(track.IsValid());
    EXPECT_EQ(track.GetTime(0), 10);
    EXPECT_FALSE(track.Step());
    EXPECT_TRUE(track.IsAtEnd());
    EXPECT_EQ(track.GetTime(0), INT32_MAX);
    // Turning round makes the finished walk unstarted, and the unstarted one finished.
    track.SetDirection(false);
    EXPECT_TRUE(track.IsBeforeStart());
    EXPECT_EQ(track.GetTime(0), INT32_MAX);
    track.SetDirection(true);
    EXPECT_TRUE(track.IsAtEnd());
    EXPECT_EQ(track.GetTime(0), INT32_MAX);

    // A negative seek leaves the walk unstarted; the next step starts at the beginning.
    track.Seek(0, -5);
    EXPECT_TRUE(track.IsBeforeStart());
    EXPECT_EQ(track.GetSystem(), nullptr);
    EXPECT_TRUE(track.Step());
    EXPECT_EQ(track.GetTime(0), 10);

    // A part without systems is at its end after one step; so is a flat walk without tracks.
    CMidiPart* empty = document.AddPart(2, 0);
    CMidiTrackIterator nothing(true, empty->GetTrack(1));
    EXPECT_FALSE(nothing.Step());
    EXPECT_TRUE(nothing.IsAtEnd());
    CMidiFlatIterator none(true, std::vector<CMidiTrack*>{}, true);
    EXPECT_TRUE(none.IsAtEnd());
    EXPECT_FALSE(none.Step());
    EXPECT_EQ(none.GetTime(0), INT32_MAX);
    EXPECT_EQ(none.Top(), nullptr);
}

TEST_F(MidiIterator, SeeksOnTheSystemList) {
    // Systems start at 0, 480, 960 and 1320; the conductor track holds the meters at 960 and 1320.
    Text(1, 0, 100);
    Text(1, 0, 400);
    Text(1, 1, 0);
    Text(1, 1, 200);
    Text(2, 2, 50);
    struct SCase {
        bool forward;
        int32_t tick;
        int32_t next;
    };
    for (const SCase& c :
         {SCase{true, 480, 480}, SCase{true, 470, 480}, SCase{true, 500, 680}, SCase{true, 0, 100},
          SCase{true, -5, 100}, SCase{false, 480, 400}, SCase{false, 1010, 960}, SCase{false, 960, 680},
          SCase{false, 1011, 1010}, SCase{false, 100, -1}}) {
        CMidiFlatIterator flat(true, part, nullptr);
        flat.SeekDirected(c.forward, 0, c.tick);
        EXPECT_TRUE(flat.IsBeforeStart());
        const bool stepped = flat.Step();
        EXPECT_EQ(stepped ? flat.GetSoundingTime() : -1, c.next)
            << (c.forward ? "forward " : "backward ") << c.tick;
    }
}

TEST_F(MidiIterator, ASystemWhereTheTrackHasNoMeasureIsPassedOver) {
    CMidiTrackEvent* before = Text(2, 0, 100);
    CMidiTrackEvent* after = Text(2, 2, 100);
    CMidiMeasure* taken = Measure(2, 1);
    part->GetSystem(1)->SetMeasure(2, nullptr);
    CMidiTrackIterator track(true, Track(2));
    EXPECT_EQ(Walk(track), (std::vector<SStep>{{before, 100}, {after, 1060}}));
    track.SetDirection(false);
    EXPECT_EQ(Walk(track), (std::vector<SStep>{{after, 1060}, {before, 100}}));
    // A seek into that system goes on from it, not from the start.
    track.SeekDirected(true, 0, 700);
    ASSERT_TRUE(track.Step());
    EXPECT_EQ(track.GetPosition().event, after);
    track.SeekDirected(false, 0, 700);
    ASSERT_TRUE(track.Step());
    EXPECT_EQ(track.GetPosition().event, before);
    part->GetSystem(1)->SetMeasure(2, taken);
}

TEST_F(MidiIterator, ARepeatLastMeasurePlaysThePreviousUnmarkedMeasure) {
    CMidiTrackEvent* first = Text(1, 0, 100);
    CMidiTrackEvent* second = Text(1, 0, 200);
    CMidiTrackEvent* own = Text(1, 1, 50);
    CMidiTrackEvent* last = Text(1, 3, 0);
    Measure(1, 1)->SetRepeatLast(true);
    Measure(1, 2)->SetRepeatLast(true);

    CMidiTrackIterator track(true, Track(1));
    std::vector<SStep> steps = Walk(track);
    // System 2 is 3/4 from 960; system 3 starts at 1320.
    std::vector<SStep> expected{{first, 100},  {second, 200},  {first, 580}, {second, 680},
                                {first, 1060}, {second, 1160}, {last, 1320}};
    EXPECT_EQ(steps, expected);
    (void)own;

    // The position names the marked measure, and its time is the marked measure's.
    track.Seek(0, 600);
    ASSERT_TRUE(track.Step());
    EXPECT_EQ(track.GetPosition().event, second);
    EXPECT_EQ(track.GetPosition().measure, Measure(1, 1));
    EXPECT_EQ(track.GetPosition().GetMeasure(), Measure(1, 1));
    EXPECT_EQ(track.GetPosition().GetTime(), 680);
    EXPECT_EQ(track.GetPosition().GetPart(), part);

    // With every earlier measure marked too, the system's own measure plays.
    Measure(1, 0)->SetRepeatLast(true);
    EXPECT_EQ(track.FindPlayableMeasure(part->GetSystem(2)), Measure(1, 2));
    EXPECT_EQ(track.FindPlayableMeasure(nullptr), nullptr);

    // An event in its own measure keeps the position's measure empty.
    tagMidiPosition position;
    position.SetInMeasure(own, Measure(1, 1), 1);
    EXPECT_EQ(position.measure, nullptr);
    EXPECT_EQ(position.GetMeasure(), Measure(1, 1));
    EXPECT_EQ(position.GetTime(), 530);
    position.SetInMeasure(nullptr, Measure(1, 2), 1);
    EXPECT_EQ(position.GetTime(), 960);
    position.Set(own, 3);
    EXPECT_EQ(position.measure, nullptr);
    EXPECT_EQ(position.number, 3);
    position.Clear();
    EXPECT_EQ(position.GetPart(), nullptr);
    EXPECT_EQ(position.GetTime(), 0);
}

TEST_F(MidiIterator, SkipEventAndAddTrackRepairAWalk) {
    CMidiTrackEvent* a = Text(1, 0, 100);
    CMidiTrackEvent* b = Text(2, 0, 200);
    CMidiTrackEvent* c = Text(1, 0, 300);
    CMidiTrackEvent* d = Text(2, 0, 400);

    CMidiFlatIterator flat(true, std::vector<CMidiTrack*>{Track(1), Track(2)}, false);
    ASSERT_TRUE(flat.Step());
    EXPECT_EQ(flat.GetPosition().event, a);
    flat.SkipEvent(b);
    EXPECT_EQ(flat.GetPosition().event, a);
    std::vector<SStep> rest{{c, 300}, {d, 400}};
    EXPECT_EQ(Walk(flat), rest);

    CMidiFlatIterator listed(true, std::vector<CMidiTrack*>{Track(1)}, false);
    ASSERT_TRUE(listed.Step());
    listed.AddTrack(Track(2));
    EXPECT_EQ(listed.GetTrackIteratorCount(), 2);
    EXPECT_EQ(listed.GetPosition().event, a);
    std::vector<SStep> joined{{b, 200}, {c, 300}, {d, 400}};
    EXPECT_EQ(Walk(listed), joined);
}

TEST_F(MidiIterator, ReassignInstrumentsFollowsTheProgramChanges) {
    CMidiInstrument* third = document.instruments.CreateInstrument();
    third->SetChannel(0);
    CMidiInstrument* fourth = document.instruments.CreateInstrument();
    fourth->SetChannel(0);
    Program(1, 0, 0, first);
    CMidiNote* own = Note(1, 0, 100, third);
    CMidiNote* otherTrack = Note(2, 0, 200, fourth);
    CMidiNote* otherChannel = Note(1, 0, 150, second);
    Program(2, 1, 0, third);
    CMidiNote* afterSecondChange = Note(2, 1, 100, first);
    // Track 1 keeps its own program change for the later note; track 2 takes its own.
    CMidiNote* laterOwn = Note(1, 2, 0, fourth);

    const std::string before = DumpNow();
    auto instruments = [&] {
        return std::vector<CMidiInstrument*>{own->GetInstrument(), otherTrack->GetInstrument(),
                                             otherChannel->GetInstrument(),
                                             afterSecondChange->GetInstrument(), laterOwn->GetInstrument()};
    };
    const std::vector<CMidiInstrument*> original = instruments();
    Edit([&](COperationTransaction* t) { EXPECT_TRUE(part->ReassignInstruments(t)); });
    const std::vector<CMidiInstrument*> reassigned{first, first, second, third, first};
    EXPECT_EQ(instruments(), reassigned);
    const std::string after = DumpNow();
    EXPECT_NE(after, before);
    EXPECT_CONSISTENT(document.midi);

    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(instruments(), original);
    EXPECT_EQ(DumpNow(), before);
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(instruments(), reassigned);
    EXPECT_EQ(DumpNow(), after);
}

// ---- The G-major fixture: one part, play order 0 1 0 1 2 (columns of 480 ticks).

namespace {

class MidiIteratorRepeat : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.Build(true);
        part = fixture.document.midi->GetPart(0);
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(part->GetTrackCount(), 3);
    }
    CMidiMeasure* Measure(int track, int column) const { return part->GetSystem(column)->GetMeasure(track); }

    CGMajorRepeatFixture fixture;
    CMidiPart* part = nullptr;
};

// The column (system index) of the event's own measure.
int ColumnOf(const CMidiTrackEvent* event) {
    return event->GetMeasure()->GetSystem()->GetIndex();
}

} // namespace

TEST_F(MidiIteratorRepeat, TheRepeatPlaysTwiceWithOneBoundaryPerTrackAndPart) {
    // Each track iterator reports one boundary, at the jump back to column 0 (played tick 960).
    int eventsInMeasures = 0;
    for (int t = 0; t < part->GetTrackCount(); ++t) {
        CMidiTrackIterator track(true, part->GetTrack(t), part->CreatePlayOrder());
        std::vector<SStep> steps = Walk(track);
        EXPECT_EQ(CountBoundaries(steps), 1) << "track " << t;
        for (const SStep& step : steps) {
            if (!step.event) {
                EXPECT_EQ(step.time, 960);
            }
        }
        for (int column = 0; column < 3; ++column)
            eventsInMeasures += Measure(t, column)->GetEventCount();
    }

    CMidiFlatIterator flat(true, fixture.document.midi.get(), true);
    std::vector<SStep> forward = Walk(flat);
    EXPECT_TRUE(flat.IsAtEnd());
    EXPECT_EQ(CountBoundaries(forward), 1);
    forward = EventsOnly(forward);

    // Columns 0 and 1 play twice, the second pass 960 ticks after the first; column 2 once, from 1920.
    std::map<const CMidiTrackEvent*, std::vector<int32_t>> times;
    for (const SStep& step : forward)
        times[step.event].push_back(step.time);
    EXPECT_EQ(int(times.size()), eventsInMeasures);
    for (const auto& [event, played] : times) {
        const int column = ColumnOf(event);
        const int32_t own = event->GetTime();
        if (column < 2)
            EXPECT_EQ(played, (std::vector<int32_t>{own, own + 960}));
        else
            EXPECT_EQ(played, (std::vector<int32_t>{own + 960}));
    }
    for (size_t i = 1; i < forward.size(); ++i)
        EXPECT_LE(forward[i - 1].time, forward[i].time) << i;

    // From the last event backward: every event before it once, in descending time, exactly reversed.
    CMidiFlatIterator turning(true, fixture.document.midi.get(), true);
    std::vector<SStep> upToLast = EventsOnly(Walk(turning, int(forward.size()) + 1));
    ASSERT_EQ(upToLast.size(), forward.size());
    turning.SetDirection(false);
    std::vector<SStep> backward = Walk(turning);
    EXPECT_TRUE(turning.IsAtEnd());
    EXPECT_EQ(CountBoundaries(backward), 1);
    backward = EventsOnly(backward);
    std::vector<SStep> expected(forward.rbegin() + 1, forward.rend());
    EXPECT_EQ(backward, expected);
}

TEST_F(MidiIteratorRepeat, EmptyMeasuresAreSkippedUnlessAJumpLeadsIntoThem) {
    // The conductor track: meter and tempo in column 0, nothing in column 1, the end of track in column 2.
    ASSERT_EQ(Measure(0, 1)->GetEventCount(), 0);
    CMidiTrackEvent* meter = Measure(0, 0)->GetEvent(0);
    CMidiTrackEvent* tempo = Measure(0, 0)->GetEvent(1);
    CMidiTrackIterator track(true, part->GetTrack(0), part->CreatePlayOrder());
    std::vector<SStep> forward = Walk(track);
    // Forward the jump lands on column 0, which has events: the boundary comes first.
    ASSERT_GE(forward.size(), 5u);
    std::vector<SStep> head(forward.begin(), forward.begin() + 5);
    EXPECT_EQ(head, (std::vector<SStep>{{meter, 0}, {tempo, 0}, {nullptr, 960}, {meter, 960}, {tempo, 960}}));
    EXPECT_EQ(CountBoundaries(forward), 1);

    // Backward the jump from column 0 lands on the empty column 1: it gives the boundary at its end.
    track.SetDirection(false);
    std::vector<SStep> backward = Walk(track);
    std::vector<SStep> tail(backward.end() - 5, backward.end());
    EXPECT_EQ(tail, (std::vector<SStep>{{tempo, 960}, {meter, 960}, {nullptr, 960}, {tempo, 0}, {meter, 0}}));
    EXPECT_EQ(CountBoundaries(backward), 1);
}

TEST_F(MidiIteratorRepeat, SeeksOnThePlayedTimelineAndThePartsOwn) {
    // Column 1 starts with the tied continuation of the treble's D5.
    CMidiTrackEvent* tiedEnd = Measure(1, 1)->GetEvent(0);
    ASSERT_EQ(tiedEnd->GetTimeInMeasure(), 0);
    for (const int32_t tick : {480, 1440}) {
        CMidiFlatIterator flat(true, part, part->CreatePlayOrder());
        flat.Seek(0, tick);
        ASSERT_TRUE(flat.Step());
        EXPECT_EQ(flat.GetPosition().event, tiedEnd) << tick;
        EXPECT_EQ(flat.GetSoundingTime(), tick);
        EXPECT_EQ(flat.Top()->GetPlayOrderIndex(), tick == 480 ? 1 : 3);
        EXPECT_EQ(flat.Top()->GetPassedSystem(), part->GetSystem(0));
    }

    // Backward to exactly the start of the repeat's second pass: the last event before it (the quarter B2
    // and the half B4 at 720) comes first.
    CMidiFlatIterator back(true, part, part->CreatePlayOrder());
    back.SeekDirected(false, 0, 960);
    ASSERT_TRUE(back.Step());
    EXPECT_EQ(back.GetSoundingTime(), 720);
    EXPECT_EQ(back.GetSystem(), part->GetSystem(1));

    // On the part's own timeline tick 1000 lies in column 2, which only the last entry plays.
    CMidiTrackIterator own(true, part->GetTrack(1), part->CreatePlayOrder());
    own.SeekTime(0, 1000);
    ASSERT_TRUE(own.Step());
    EXPECT_EQ(own.GetPlayOrderIndex(), 4);
    EXPECT_EQ(own.GetSoundingTime(), 1920 + 480);
}
