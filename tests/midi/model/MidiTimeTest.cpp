// Lengths, time positions and their texts, the sequence's time values and the resolution change.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "MidiModelFixture.h"

namespace {

using MidiTime = MidiModelTest;

// The tick taken apart and put into words: measure, beat and inBeat count from 0, while the text
// counts measure and beat from 1 and pads the ticks to four digits, so measure 2, beat 0, tick 40
// reads "3:1:0040".
struct PositionCase {
    int32_t tick;
    int32_t measure;
    int32_t beat;
    int32_t inBeat;
    const char* text;
    // Read back, the text gives the tick again: on beat 0 and inside runs of one meter (the beat carry takes
    // the meter of the measure just passed).
    bool readsBack;
};

} // namespace

// The fixture's part has four systems of 480, 480, 360 and 720 ticks. The last one holds two
// measures of 360, which is why four systems give five measures.
TEST_F(MidiTime, SystemsStartWhereThePreviousOnesEnd) {
    std::vector<int32_t> starts;
    for (int i = 0; i < part->GetSystemCount(); ++i)
        starts.push_back(part->GetSystem(i)->GetStartTick());
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 480, 960, 1320}));
    EXPECT_EQ(part->GetEndTick(), 2040);
    EXPECT_EQ(part->GetSystem(3)->GetLength(), 720);
    EXPECT_EQ(part->GetSystem(3)->GetBeatLength(), 60);
    EXPECT_EQ(document.midi.GetMeasureCount(), 5);

    // A system's length is its measure count times its measure length: 4 x 360 = 1440, so the part
    // now ends at 1320 + 1440 = 2760.
    part->GetSystem(3)->SetMeasureCount(4);
    EXPECT_EQ(part->GetSystem(3)->GetLength(), 1440);
    EXPECT_EQ(part->GetEndTick(), 2760);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiTime, TicksTurnIntoMeasureBeatAndTickAndBack) {
    const PositionCase cases[] = {
        {1000, 2, 0, 40, "3:1:0040", true},
        {1500, 3, 3, 0, "4:4:0000", false},
        {1700, 4, 0, 20, "5:1:0020", true},
        // Past the end, counted in the last system's measure length.
        {2500, 6, 1, 40, "7:2:0040", true},
    };
    for (const PositionCase& c : cases) {
        int32_t measure = -1;
        int32_t beat = -1;
        int32_t inBeat = -1;
        part->TickToMeasureBeat(c.tick, measure, beat, inBeat);
        EXPECT_EQ(measure, c.measure) << c.tick;
        EXPECT_EQ(beat, c.beat) << c.tick;
        EXPECT_EQ(inBeat, c.inBeat) << c.tick;
        EXPECT_EQ(part->FormatTime(c.tick), c.text);
        if (c.readsBack) {
            EXPECT_EQ(part->ParseTickText(c.text), c.tick) << c.text;
        }
    }
    EXPECT_EQ(part->MeasureBeatToTick(4, 0, 20), 1700);
    // Five beats from the start without carrying into measure 1.
    EXPECT_EQ(part->MeasureBeatToTick(0, 5, 0), 600);
    // The ticks need no padding when read and count as 0 when left out, but a measure without a
    // beat is refused with -1.
    EXPECT_EQ(part->ParseTickText("3:1:40"), 1000);
    EXPECT_EQ(part->ParseTickText("3:1"), 960);
    EXPECT_EQ(part->ParseTickText("3"), -1);
    // 4294967297 is 2^32 + 1 and would pass as measure 1 if it were cut to 32 bits.
    EXPECT_EQ(part->ParseTickText("4294967297:1:0"), -1);
}

// With the raw tick setting on, texts are plain tick counts in both directions and the
// measure:beat:tick form is not used.
TEST_F(MidiTime, RawTickModeReadsAndWritesPlainNumbers) {
    document.settings.SetSettingInt(CMidiModelDocument::kSettingRawTicks, 1);
    EXPECT_EQ(part->ParseTickText("abc"), -1);
    EXPECT_EQ(part->ParseTickText("0"), 0);
    // An empty text counts as 0 and trailing letters are dropped, whereas a text that starts with
    // no digit or a number beyond 32 bits gives -1.
    EXPECT_EQ(part->ParseTickText(""), 0);
    EXPECT_EQ(part->ParseTickText("12x"), 12);
    EXPECT_EQ(part->ParseTickText("99999999999"), -1);
    EXPECT_EQ(part->FormatTime(1000), "1000");
    // Measure 2 starts at 960, plus 40 ticks.
    EXPECT_EQ(part->FormatMeasureBeatTick(2, 0, 40), "1000");
}

TEST_F(MidiTime, SystemLookupsAndLengthSplits) {
    // Tick 480 is both the end of system 0 and the start of system 1; the flag picks the one that
    // ends there. Ticks outside the part go to the first or last system.
    EXPECT_EQ(part->FindSystemAt(480, false), part->GetSystem(1));
    EXPECT_EQ(part->FindSystemAt(480, true), part->GetSystem(0));
    EXPECT_EQ(part->FindSystemAt(-5, false), part->GetSystem(0));
    EXPECT_EQ(part->FindSystemAt(99999, false), part->GetSystem(3));
    // The search starts from the given system and must be able to walk both ways: back from 3 to
    // 1, then forward from 0 to 3.
    EXPECT_EQ(part->FindSystemNear(part->GetSystem(3), 500, false), part->GetSystem(1));
    EXPECT_EQ(part->FindSystemNear(part->GetSystem(0), 1400, false), part->GetSystem(3));
    EXPECT_EQ(part->GetFirstMeasureNumber(part->GetSystem(3)), 3);

    int32_t systems = -1;
    int32_t beats = -1;
    int32_t ticks = -1;
    // Counted in this system's own length of 480: 1000 = 2 x 480 + 40, and the rest is less than a
    // beat of 120. JoinLength is the inverse.
    part->GetSystem(0)->SplitLength(1000, systems, beats, ticks);
    EXPECT_EQ(systems, 2);
    EXPECT_EQ(beats, 0);
    EXPECT_EQ(ticks, 40);
    EXPECT_EQ(part->GetSystem(0)->JoinLength(2, 0, 40), 1000);

    // A quarter is 43008 duration units, so 172032 units are four quarters, or 4 x 120 ticks at
    // the fixture's resolution.
    EXPECT_EQ(part->GetSystem(0)->DurationToTicks(172032), 480);
    EXPECT_EQ(part->GetSystem(0)->TicksToDuration(480), 172032);
    document.midi.SetResolutionValue(960);
    // 100 quarters: the 32-bit product of units and resolution would wrap.
    EXPECT_EQ(part->GetSystem(0)->DurationToTicks(4300800), 96000);
}

TEST_F(MidiTime, ATimeSignatureRunsUntilTheNextSystemWithItsOwn) {
    CMidiModelDocument other;
    CMidiPart* five = other.AddPart(1, 5);
    // Only system 2 gets a signature event. Systems 0 and 1 keep the 4/4 they had, and systems 3
    // and 4 take their 3/4 from system 2 without events of their own.
    five->GetSystem(2)->SetSignatureFields(3, 4, 120, 8);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(five->GetSystem(i)->GetNumerator(), i < 2 ? 4 : 3) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(five->GetSystem(i)->GetTimeSignatureEvent() != nullptr, i == 2) << i;

    // A key equal to the previous system's makes this system's own key event redundant.
    five->GetSystem(1)->SetKeySignature(0, 1, 0);
    five->GetSystem(2)->SetKeySignature(0, 2, 0);
    // 0xFF with type 89 (0x59) is the MIDI key signature meta event. It has to be there first, or
    // its absence after the next call would prove nothing.
    ASSERT_NE(five->GetSystem(2)->GetMeasure(0)->FindNext(nullptr, 0xFF, 89), nullptr);
    five->GetSystem(2)->SetKeySignature(0, 1, 0);
    EXPECT_EQ(five->GetSystem(2)->GetMeasure(0)->FindNext(nullptr, 0xFF, 89), nullptr);
    // With its own event gone, the system still answers with the key it shares with the system
    // before.
    EXPECT_EQ(five->GetSystem(2)->GetKeySignature(0)->GetSharps(), 1);
    EXPECT_CONSISTENT(other.midi);
}

TEST_F(MidiTime, SequenceValues) {
    CMidi& midi = document.midi;
    // Each step halves the one before, starting from 960 ticks at 1 with 120 ticks to the quarter.
    // The result is truncated: 9 gives 960 / 256 = 3.75, hence 3. Values outside 1 to 9 give 0.
    EXPECT_EQ(midi.NoteValueTicks(1), 960);
    EXPECT_EQ(midi.NoteValueTicks(2), 480);
    EXPECT_EQ(midi.NoteValueTicks(4), 120);
    EXPECT_EQ(midi.NoteValueTicks(9), 3);
    EXPECT_EQ(midi.NoteValueTicks(0), 0);
    EXPECT_EQ(midi.NoteValueTicks(10), 0);

    // Until SetSnap is first called the grid is a single tick, although the reported command is
    // 22404, which gives 60 once it is set.
    EXPECT_EQ(midi.GetSnap(), 1);
    EXPECT_EQ(midi.GetSnapCommand(), 22404);
    const std::pair<int32_t, int32_t> snaps[] = {{22401, 1},  {22402, 480}, {22403, 240}, {22404, 60},
                                                 {22405, 40}, {22406, 120}, {22407, 30},  {22408, 20},
                                                 {22409, 15}, {22410, 10},  {0, 3}};
    for (const auto& [command, grid] : snaps) {
        midi.SetSnap(command);
        EXPECT_EQ(midi.GetSnap(), grid) << command;
    }
    // A grid is never below one tick.
    CMidiModelDocument coarse;
    // 22410 gave 10 of 120 ticks, a twelfth of a quarter; at resolution 8 that truncates to 0
    // before the lower bound applies.
    coarse.midi.SetResolutionValue(8);
    coarse.midi.SetSnap(22410);
    EXPECT_EQ(coarse.midi.GetSnap(), 1);

    // The default tempo is quarter = 100.
    ASSERT_NE(midi.GetDefaultTempo(), nullptr);
    // Tempo is in microseconds per quarter: 60000000 / 100. So 480 ticks are four quarters of 600
    // ms, or 2400 ms.
    EXPECT_EQ(midi.GetDefaultTempo()->GetTempo(), 600000);
    EXPECT_EQ(midi.TicksToMilliseconds(480), 2400);
    // 100000 x 600000 does not fit in 32 bits, so the product needs a wider type.
    EXPECT_EQ(midi.TicksToMilliseconds(100000), 500000);
    // The first argument is the resolution, the divisor: 0 gives 0 instead of a division by zero,
    // and a result too large for 32 bits stops at INT32_MAX.
    EXPECT_EQ(MidiTicksToMs(0, 480, 600000), 0);
    EXPECT_EQ(MidiTicksToMs(1, INT32_MAX, INT32_MAX), INT32_MAX);
    // A quarter with one dot at 60 per minute lasts one and a half quarters, hence 90 quarters per
    // minute; the next call goes back.
    EXPECT_EQ(TempoToQuarterBpm(4, 1, 60), 90);
    EXPECT_EQ(QuarterBpmToTempo(90, 4, 1), 60);

    // The range of the whole sequence ends one tick past the last one, 2040 + 1.
    EXPECT_EQ(midi.GetRangeEndTick(), 2041);
    // The bounds may come in either order: 3 and 1 play measures 1 to 3, from 480 to the end of
    // measure 3 at 1320 + 360 = 1680.
    midi.SetPlayRange(3, 1, false, false);
    EXPECT_EQ(midi.GetRangeStartTick(), 480);
    EXPECT_EQ(midi.GetRangeEndTick(), 1680);
    // A range that takes in the last measure plays it to the end.
    const int32_t last = midi.GetMeasureCount() - 1;
    midi.SetPlayRange(last, last, false, false);
    EXPECT_EQ(midi.GetRangeEndTick(), 2041);

    // The transposition is held within 24 either way.
    midi.SetPlaybackTransposition(30);
    EXPECT_EQ(midi.GetPlaybackTransposition(), 24);
    midi.SetPlaybackTransposition(-30);
    EXPECT_EQ(midi.GetPlaybackTransposition(), -24);
    EXPECT_EQ(midi.GetRightLevel(40), 0);
    EXPECT_EQ(midi.GetLeftLevel(-1), 0);
    // The level comes first and the index second. Index 32 is out of range, so only index 3
    // receives the 7, while index 4 still holds its initial 0xFFFF.
    midi.SetLeftLevel(7, 32);
    midi.SetLeftLevel(7, 3);
    EXPECT_EQ(midi.GetLeftLevel(3), 7);
    EXPECT_EQ(midi.GetLeftLevel(4), 0xFFFF);
}

TEST_F(MidiTime, NavigationOverPartsAndTracks) {
    CMidiModelDocument empty;
    EXPECT_EQ(empty.midi.GetNextPart(nullptr), nullptr);
    EXPECT_EQ(empty.midi.GetMeasureCount(), 0);
    EXPECT_EQ(empty.midi.FindTempoAt(100), nullptr);

    // The first part has no tracks: the walk stops there even though a later part has some.
    CMidiPart* bare = empty.midi.NewPart(0);
    // A new part already owns its conductor track, so that has to be taken out and destroyed to
    // leave the part bare.
    bare->RemoveTrack(bare->GetTrack(0)).reset();
    empty.AddPart(2, 1);
    EXPECT_EQ(empty.midi.GetNextTrack(nullptr), nullptr);
    EXPECT_EQ(empty.midi.GetNextPart(nullptr), bare);

    // A null track means start from the end the walk comes from: GetNextTrack then begins at the
    // first track, GetPrevTrack at the last.
    EXPECT_EQ(document.midi.GetNextTrack(Track(2)), nullptr);
    EXPECT_EQ(document.midi.GetNextTrack(Track(0)), Track(1));
    EXPECT_EQ(document.midi.GetPrevTrack(nullptr), Track(2));
    EXPECT_EQ(document.midi.GetConductorTrack(), Track(0));
}

TEST_F(MidiTime, EmptyPartsAnswerWithoutDividingOrWalking) {
    CMidiModelDocument other;
    CMidiPart* noSystems = other.midi.NewPart(0);
    int32_t measure = -1;
    int32_t beat = -1;
    int32_t tick = -1;
    noSystems->TickToMeasureBeat(500, measure, beat, tick);
    // The three values went in as -1, so a sum of 0 shows that they were written even without a
    // system to count in.
    EXPECT_EQ(measure + beat + tick, 0);
    EXPECT_EQ(noSystems->GetEndTick(), 0);
    EXPECT_EQ(noSystems->FindSystemAt(0, false), nullptr);
    EXPECT_EQ(noSystems->GetTrack(0)->GetDefaultInstrument(), nullptr);
    noSystems->SplitFirstTrackByChannel(true);
    EXPECT_EQ(noSystems->GetTrackCount(), 1);
    noSystems->MarkTimeRange(10, 20, ~0u);
    EXPECT_EQ(noSystems->GetMarkedStart(), -1);
    EXPECT_EQ(noSystems->GetMarkedEnd(), -1);
    other.midi.SetPlayRange(0, 0, false, false);
    EXPECT_EQ(other.midi.GetRangeStartTick(), -1);
    EXPECT_EQ(other.midi.GetRangeEndTick(), -1);

    CMidiPart* noTracks = other.midi.NewPart(1);
    noTracks->RemoveTrack(noTracks->GetTrack(0)).reset();
    noTracks->SplitFirstTrackByChannel(false);
    EXPECT_EQ(noTracks->GetTrackCount(), 0);

    // Degenerate systems: denominator 0, length 0, resolution 0.
    CMidiPart* odd = other.AddPart(2, 2);
    // System 1 has no signature of its own, so it takes over the zero one and no system here has a
    // usable beat or measure length.
    odd->GetSystem(0)->SetSignatureFields(0, 0, 120, 8);
    EXPECT_EQ(odd->GetSystem(0)->GetBeatLength(), 0);
    EXPECT_EQ(odd->GetSystem(0)->GetMeasureLength(), 0);
    odd->TickToMeasureBeat(10, measure, beat, tick);
    // With no beat or measure to divide by, all 10 ticks stay in the last value.
    EXPECT_EQ(tick, 10);
    EXPECT_GE(odd->MeasureBeatToTick(3, 2, 1), 0);
    // After a resolution of 0 the sequence still answers 120, and a negative one is refused with
    // false.
    other.midi.SetResolutionValue(0);
    EXPECT_EQ(other.midi.GetResolution(), 120);
    EXPECT_FALSE(other.midi.SetResolution(&other.transaction, -4));
    EXPECT_EQ(other.midi.GetResolution(), 120);
    auto note = std::make_unique<CMidiNote>(other.midi.NewObjectId(), 60, 80, 0, 0);
    CMidiNote* placed = note.get();
    odd->GetTrack(1)->GetMeasure(0)->AddEvent(std::move(note));
    EXPECT_TRUE(odd->GetTrack(1)->SetNoteDuration(placed, 50));
    EXPECT_EQ(placed->GetTiedDuration(), 50);
    EXPECT_CONSISTENT(other.midi);
}

// A note whose new end stays in its measure has its marker filed where a marker added at that end would be:
// after the other events of that time, as in a measure built with the final lengths.
TEST_F(MidiTime, ANewEndInsideTheMeasureFilesTheMarkerAsANewOneWouldBe) {
    // The measure owns the note, so the caller gets a plain pointer that stays usable after the
    // move.
    auto add = [this](CMidiMeasure* measure, int32_t key, int32_t duration) {
        auto note = std::make_unique<CMidiNote>(document.midi.NewObjectId(), key, 80, 0, duration);
        CMidiNote* placed = note.get();
        measure->AddEvent(std::move(note));
        return placed;
    };
    // Lists the measure's events in filing order, with a note's end marker shown as its negated
    // key, so that two measures can be compared without their object ids.
    auto order = [](const CMidiMeasure* measure) {
        std::vector<std::pair<int32_t, int32_t>> events; // time in measure, key (negative for a marker)
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const CMidiTrackEvent* event = measure->GetEvent(i);
            const auto* marker = dynamic_cast<const CMidiDurationEndEvent*>(event);
            const auto* note = marker ? marker->GetStartEvent()->AsMidiNote() : event->AsMidiNote();
            if (note)
                events.emplace_back(event->GetTimeInMeasure(), marker ? -note->GetKey() : note->GetKey());
        }
        return events;
    };
    CMidiMeasure* edited = Measure(1, 0);
    add(edited, 60, 10);
    CMidiNote* shortened = add(edited, 64, 30);
    CMidiNote* lengthened = add(edited, 67, 5);
    // Before these calls the ends lie at 10 (60), 30 (64) and 5 (67). Changing only the time of
    // the last marker would leave it ahead of that of key 60; it has to be taken out and filed
    // again to come last, as in the built measure.
    ASSERT_TRUE(Track(1)->SetNoteDuration(shortened, 10));
    ASSERT_TRUE(Track(1)->SetNoteDuration(lengthened, 10));
    CMidiMeasure* built = Measure(1, 1);
    for (const int32_t key : {60, 64, 67})
        add(built, key, 10);
    EXPECT_EQ(order(edited), order(built));
    EXPECT_EQ(shortened->GetEndEvent()->GetTimeInMeasure(), 10);
    EXPECT_EQ(shortened->GetNotatedDuration(), 10);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiTime, HugeTicksAreRefusedWithoutGrowingThePart) {
    auto note = std::make_unique<CMidiNote>(document.midi.NewObjectId(), 60, 80, 0, 10);
    CMidiNote* placed = note.get();
    Measure(1, 0)->AddEvent(std::move(note));
    auto text = std::make_unique<CMidiMetaText>(document.midi.NewObjectId(), 1);
    CMidiTrackEvent* marker = text.get();
    Measure(1, 0)->AddEvent(std::move(text));
    const std::string before = DumpNow();

    // Each call must refuse before it touches anything: reaching such a tick would mean appending
    // millions of systems. The system count and the dump show that nothing was changed halfway.
    EXPECT_FALSE(Track(1)->PlaceEvent(marker, INT32_MAX));
    EXPECT_FALSE(Track(1)->MoveNote(placed, INT32_MAX, 10));
    EXPECT_FALSE(Track(1)->SetNoteDuration(placed, INT32_MAX));
    EXPECT_EQ(part->EnsureSystemAt(INT32_MAX, false), nullptr);
    EXPECT_EQ(part->ExtendToTick(Transaction(), INT32_MAX, true), nullptr);
    EXPECT_EQ(part->GetSystemCount(), 4);
    EXPECT_EQ(DumpNow(), before);

    // Near the limit the sums clamp instead of wrapping.
    part->GetSystem(3)->SetMeasureCount(INT32_MAX);
    EXPECT_EQ(part->GetEndTick(), INT32_MAX);
    EXPECT_GT(part->GetSystem(3)->GetLength(), 0);
    int32_t measure = 0;
    int32_t beat = 0;
    int32_t tick = 0;
    part->TickToMeasureBeat(INT32_MAX, measure, beat, tick);
    EXPECT_GE(measure, 0);
}

TEST_F(MidiTime, ResolutionChangeKeepsAbsoluteTicksAndUndoes) {
    auto text = std::make_unique<CMidiMetaText>(document.midi.NewObjectId(), 1);
    // 180 ticks into the system at 1320, hence the absolute tick 1500.
    text->SetTimes(180, 180);
    CMidiTrackEvent* event = text.get();
    Measure(1, 3)->AddEvent(std::move(text));
    ASSERT_EQ(event->GetTime(), 1500);
    const std::string before = DumpNow();

    // Four times the resolution makes the systems four times as long (480 becomes 1920, 1320
    // becomes 5280), but events keep their absolute ticks. Tick 1500 now lies before 1920, so the
    // event moves from system 3 to system 0.
    Edit([&](COperationTransaction* t) { EXPECT_TRUE(document.midi.SetResolution(t, 480)); });
    EXPECT_EQ(part->GetSystemCount(), 4);
    EXPECT_EQ(part->GetSystem(1)->GetStartTick(), 1920);
    EXPECT_EQ(part->GetSystem(2)->GetStartTick(), 3840);
    EXPECT_EQ(part->GetSystem(3)->GetStartTick(), 5280);
    EXPECT_EQ(event->GetTime(), 1500);
    EXPECT_EQ(event->GetSystem(), part->GetSystem(0));
    EXPECT_CONSISTENT(document.midi);

    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(document.midi.GetResolution(), 120);
    // Undo has to bring back the event's measure as well as the resolution: it is again 180 ticks
    // into system 3, and the dump equals the one taken before.
    EXPECT_EQ(event->GetSystem(), part->GetSystem(3));
    EXPECT_EQ(event->GetTimeInMeasure(), 180);
    EXPECT_EQ(DumpNow(), before);
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(document.midi.GetResolution(), 480);
    EXPECT_CONSISTENT(document.midi);
}
