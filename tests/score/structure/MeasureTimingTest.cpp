// Event times, grace placement, the duration check, divisions and pasting of measures.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GridTestDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Both constants count the same time units: a 3/4 measure is expected as kWhole * 3 / 4 in one
// test and as 3 * kQuarter in another.
constexpr int32_t kQuarter = CDurationChunk::kQuarterDuration;
constexpr int32_t kWhole = CTimeSignatureChunk::kWholeNote;

// Gives each test a fresh document and helpers that build a measure step by step: first an event
// at a position, then a voice chunk on that event. The helpers hand the objects over and return
// raw pointers, so a test can ask the same objects for their onsets after ComputeEventTimes has
// run.
class MeasureTiming : public ::testing::Test {
protected:
    CGridTestDocument document;
    // Starts well above the literal ids 700 to 703 that the tests give to clefs in the same
    // document, so the two ranges do not meet.
    int32_t nextId = 5000;

    // The raw pointer is taken before release(), which leaves the unique_ptr empty. The check is
    // an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    CVerticalEventChunk* AddEvent(CMeasure& measure, int32_t position, bool grace = false) {
        auto event = std::make_unique<CVerticalEventChunk>(nextId++);
        event->SetMeasurePosition(position);
        event->SetGrace(grace);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(measure.AddChunk(event.release()));
        return added;
    }
    // T is a chunk class built from an id, a duration code and a number of dots, so kEighth with 1
    // adds a dotted eighth. The event takes the chunk over into the given voice.
    template <typename T> T* AddVoice(CVerticalEventChunk* event, int32_t voice, int code, int dots = 0) {
        auto chunk = std::make_unique<T>(nextId++, code, dots);
        T* added = chunk.get();
        EXPECT_TRUE(event->TakeVoiceChunk(chunk.release(), voice));
        return added;
    }
    // The undo history, the second constructor argument, is null, so setting the meter records no
    // undo step. A failed ASSERT leaves just this helper; the calling test goes on.
    void SetMeter(CSystem* system, int32_t numerator, int32_t denominator) {
        COperationTransaction direct(&document, nullptr, &document.counter);
        ASSERT_NE(system->SetTimeSignature(&direct, numerator, denominator), nullptr);
    }
};

// Each pass has a document of its own, so the ids 900 and 901 can be used twice and no event of
// the 4/4 pass is left in the 3/4 one. In 3/4 the rest's nominal length would overshoot the meter
// by a quarter.
TEST_F(MeasureTiming, WholeRestFillsTheMeasureWithoutError) {
    // In 4/4 the whole rest is the measure; in 3/4 it still fills it (it counts no longer than the meter).
    for (auto [numerator, filled] : {std::pair{4, kWhole}, std::pair{3, kWhole * 3 / 4}}) {
        CGridTestDocument local;
        local.AddPart(1, 1, 1);
        CSystem* system = local.Grid()->GetSystem(0);
        COperationTransaction direct(&local, nullptr, &local.counter);
        ASSERT_NE(system->SetTimeSignature(&direct, numerator, 4), nullptr);
        CMeasure* measure = system->GetMeasure(0);
        auto event = std::make_unique<CVerticalEventChunk>(900);
        event->SetMeasurePosition(0x1000);
        int32_t voice = 0;
        ASSERT_TRUE(event->TakeVoiceChunk(new CRestChunk(901, CDurationChunk::kWhole), voice));
        measure->AddChunk(event.release());
        // The return value tells whether a duration error was marked; HasDurationError reads the
        // mark that the call leaves on the measure.
        EXPECT_FALSE(measure->ComputeEventTimes(false)) << numerator;
        EXPECT_EQ(measure->GetFilledDuration(), filled) << numerator;
        EXPECT_FALSE(measure->HasDurationError()) << numerator;
        EXPECT_EQ(system->GetActualLength(), filled);
    }
}

TEST_F(MeasureTiming, AnEventBehindThePreviousOneStartsAtItsEarliestEnd) {
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    CVerticalEventChunk* first = AddEvent(measure, 0x1000);
    AddVoice<CStemChunk>(first, 0, CDurationChunk::kQuarter);
    CVerticalEventChunk* second = AddEvent(measure, 0x2000);
    AddVoice<CStemChunk>(second, 0, CDurationChunk::kQuarter);
    // Voice 1 has nothing before this event, yet it may not start at 0: its position lies behind
    // the second event, which runs from one quarter to two. So it starts at two quarters and the
    // measure is filled up to three.
    CVerticalEventChunk* third = AddEvent(measure, 0x3000);
    AddVoice<CStemChunk>(third, 1, CDurationChunk::kQuarter);
    measure.ComputeEventTimes(false);
    EXPECT_EQ(first->GetOnset(), 0);
    EXPECT_EQ(second->GetOnset(), kQuarter);
    EXPECT_EQ(third->GetOnset(), 2 * kQuarter);
    EXPECT_EQ(measure.GetFilledDuration(), 3 * kQuarter);
}

// The tolerance between the ends of two staves is 4 time units. A difference of 5 marks both
// measures of the column, although ComputeEventTimes is called on the lower one alone.
TEST_F(MeasureTiming, VoiceEndingFiveUnitsShortMarksTheColumnFourDoNot) {
    for (int32_t shortBy : {5, 4}) {
        CGridTestDocument local;
        local.AddPart(1, 2, 1);
        CSystem* system = local.Grid()->GetSystem(0);
        system->SetPropertyValue(5, 0); // the length follows the longest voice, not the meter
        CMeasure* above = system->GetMeasure(0);
        CMeasure* below = system->GetMeasure(1);
        // The upper staff gets its length by hand and has no events. With shortBy 5 it ends at
        // kQuarter + 5 while the lower staff's single quarter ends at kQuarter.
        above->SetFilledDuration(kQuarter + shortBy);
        auto event = std::make_unique<CVerticalEventChunk>(900);
        event->SetMeasurePosition(0x1000);
        int32_t voice = 0;
        ASSERT_TRUE(event->TakeVoiceChunk(new CStemChunk(901, CDurationChunk::kQuarter), voice));
        below->AddChunk(event.release());
        const bool marked = below->ComputeEventTimes(false);
        EXPECT_EQ(marked, shortBy == 5);
        EXPECT_EQ(above->HasDurationError(), shortBy == 5);
        EXPECT_EQ(below->HasDurationError(), shortBy == 5);
    }
}

// The upper staff holds a half note and fills 2/4, the lower one a single quarter. One marked
// measure is enough for the system to return true, and both filled durations are up to date
// afterwards.
TEST_F(MeasureTiming, AColumnComputesTheTimesOfEveryMeasureAndReportsAMark) {
    document.AddPart(1, 2, 1);
    CSystem* system = document.Grid()->GetSystem(0);
    SetMeter(system, 2, 4);
    CVerticalEventChunk* above = AddEvent(*system->GetMeasure(0), 0x1000);
    AddVoice<CStemChunk>(above, 0, CDurationChunk::kHalf);
    CVerticalEventChunk* below = AddEvent(*system->GetMeasure(1), 0x1000);
    AddVoice<CStemChunk>(below, 0, CDurationChunk::kQuarter);
    EXPECT_TRUE(system->ComputeEventTimes(false)); // the lower staff is a quarter short
    EXPECT_EQ(system->GetMeasure(0)->GetFilledDuration(), 2 * kQuarter);
    EXPECT_EQ(system->GetMeasure(1)->GetFilledDuration(), kQuarter);

    // The second quarter completes the lower staff. The call must now return false, so the mark is
    // worked out anew on each run and does not stick from the one before.
    AddVoice<CStemChunk>(AddEvent(*system->GetMeasure(1), 0x4000), 0, CDurationChunk::kQuarter);
    EXPECT_FALSE(system->ComputeEventTimes(false));
}

// One quarter in 2/4 leaves the voice a quarter short of the meter, which is an error even with no
// other staff to compare against. The second quarter brings it to 2 * kQuarter, and the next run
// has to take the stored mark away again.
TEST_F(MeasureTiming, GapInAVoiceOfAMeteredMeasureIsAnError) {
    document.AddPart(1, 1, 1);
    SetMeter(document.Grid()->GetSystem(0), 2, 4);
    CMeasure& measure = *document.Measure(0, 0);
    AddVoice<CStemChunk>(AddEvent(measure, 0x1000), 0, CDurationChunk::kQuarter);
    EXPECT_TRUE(measure.ComputeEventTimes(false)); // one quarter in 2/4
    EXPECT_TRUE(measure.HasDurationError());
    AddVoice<CStemChunk>(AddEvent(measure, 0x4000), 0, CDurationChunk::kQuarter);
    EXPECT_FALSE(measure.ComputeEventTimes(false));
    EXPECT_FALSE(measure.HasDurationError());
}

TEST_F(MeasureTiming, GraceEventsOnAndBeforeTheBeat) {
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    // On the beat (the document does not ask otherwise): the grace note takes the beat and delays the note.
    CVerticalEventChunk* grace = AddEvent(measure, 0x0800, true);
    AddVoice<CStemChunk>(grace, 0, CDurationChunk::kQuarter);
    CVerticalEventChunk* note = AddEvent(measure, 0x1000);
    AddVoice<CStemChunk>(note, 0, CDurationChunk::kQuarter);
    measure.ComputeEventTimes(false);
    EXPECT_EQ(grace->GetOnset(), 0);
    // A grace quarter sounds for a third of its written length, and the note starts that much
    // later. GetGraceLeadIn keeps the delay on the delayed event, so its nominal onset, here 0,
    // can still be recovered.
    EXPECT_EQ(note->GetOnset(), kQuarter / 3);
    EXPECT_EQ(note->GetGraceLeadIn(), kQuarter / 3);

    // Before the beat: a grace note between two notes takes its time from the end of the first; one before
    // the first note of the measure has nothing to take from and goes on the beat.
    document.settings.AddInt(8320, false, 1);
    // Added at 0x2000, between the note at 0x1000 and the one at 0x3000, so this grace note has a
    // note before it to take time from. The first one, at 0x0800, has none.
    CVerticalEventChunk* later = AddEvent(measure, 0x2000, true);
    CStemChunk* graceChord = AddVoice<CStemChunk>(later, 0, CDurationChunk::kEighth);
    CVerticalEventChunk* last = AddEvent(measure, 0x3000);
    AddVoice<CStemChunk>(last, 0, CDurationChunk::kQuarter);
    measure.ComputeEventTimes(false);
    // With true, GetDuration gives the time the grace chord really takes, which is the amount
    // moved between its neighbours below.
    const int32_t lead = graceChord->GetDuration(true);
    EXPECT_EQ(grace->GetOnset(), 0);
    EXPECT_EQ(note->GetOnset(), kQuarter / 3);
    // The last note starts at kQuarter and not at kQuarter / 3 + kQuarter: the delayed first note
    // still ends where it would have ended without its grace note.
    EXPECT_EQ(last->GetOnset(), kQuarter);
    EXPECT_EQ(later->GetOnset(), last->GetOnset() - lead);
    // The chord before the grace note gives up the time. The deduction is stored on its voice
    // chunk, while its onset stays as it was.
    EXPECT_EQ(note->GetVoiceChunk(0)->GetTimeDeduction(), lead);
}

TEST_F(MeasureTiming, GraceNotesDoNotCountTowardsTheDurationCheck) {
    // Four quarters (or three) in 4/4 with a grace eighth before the first or the third, sounded on or
    // before the beat: only the measure that really is a quarter short is flagged.
    struct Case {
        int quarters;
        int graceBefore; // index of the quarter the grace note precedes, -1 for none
        int soundBefore; // preference 8320
        bool error;
    };
    // The four-quarter cases must pass with the grace note in either place and under either
    // preference. The three-quarter cases must fail in each of theirs, so the time of a grace note
    // can neither cause an error nor hide the missing quarter.
    for (const Case c : {Case{4, -1, 0, false}, Case{4, 0, 0, false}, Case{4, 2, 0, false},
                         Case{4, 0, 1, false}, Case{4, 2, 1, false}, Case{3, -1, 0, true},
                         Case{3, 2, 0, true}, Case{3, 2, 1, true}, Case{3, 0, 1, true}}) {
        CGridTestDocument local;
        local.AddPart(1, 1, 1);
        local.settings.AddInt(8320, false, c.soundBefore);
        COperationTransaction direct(&local, nullptr, &local.counter);
        ASSERT_NE(local.Grid()->GetSystem(0)->SetTimeSignature(&direct, 4, 4), nullptr);
        CMeasure& measure = *local.Measure(0, 0);
        std::vector<CVerticalEventChunk*> notes;
        CVerticalEventChunk* grace = nullptr;
        for (int i = 0; i < c.quarters; ++i) {
            // Quarters sit at 0x2000, 0x4000, 0x6000 and 0x8000. A grace note goes 0x800 in front
            // of its quarter: before the third one that is 0x5800, behind the second quarter at
            // 0x4000.
            const int32_t position = 0x1000 * (2 * i + 2);
            if (i == c.graceBefore) {
                grace = AddEvent(measure, position - 0x800, true);
                AddVoice<CStemChunk>(grace, 0, CDurationChunk::kEighth);
            }
            notes.push_back(AddEvent(measure, position));
            AddVoice<CStemChunk>(notes.back(), 0, CDurationChunk::kQuarter);
        }
        const std::string label = std::to_string(c.quarters) + " quarters, grace before " +
                                  std::to_string(c.graceBefore) + ", preference " +
                                  std::to_string(c.soundBefore);
        EXPECT_EQ(measure.ComputeEventTimes(false), c.error) << label;
        EXPECT_EQ(measure.HasDurationError(), c.error) << label;
        if (!grace)
            continue;
        const int32_t lead = grace->GetVoiceChunk(0)->GetDuration(true);
        // Without an earlier note there is nothing to shorten, so a grace note before the first
        // quarter falls on the beat even with preference 1.
        const bool onTheBeat = c.soundBefore == 0 || c.graceBefore == 0;
        const CVerticalEventChunk* next = notes[size_t(c.graceBefore)];
        // The onset the quarter would have without grace notes: index 2 gives 2 * kQuarter.
        const int32_t nominal = kQuarter * c.graceBefore;
        if (onTheBeat) {
            // On the beat the grace note takes over the nominal onset and the quarter moves back
            // by lead.
            EXPECT_EQ(grace->GetOnset(), nominal) << label;
            EXPECT_EQ(next->GetOnset(), nominal + lead) << label;
            EXPECT_EQ(next->GetGraceLeadIn(), lead) << label;
        } else {
            // Before the beat the quarter keeps its nominal onset: for index 2 the grace note
            // starts at 2 * kQuarter - lead, and the second quarter is shortened by lead. The
            // index graceBefore - 1 below cannot be negative, because index 0 took the other
            // branch.
            EXPECT_EQ(grace->GetOnset(), nominal - lead) << label;
            EXPECT_EQ(next->GetOnset(), nominal) << label;
            EXPECT_EQ(notes[size_t(c.graceBefore - 1)]->GetVoiceChunk(0)->GetTimeDeduction(), lead) << label;
        }
    }
}

TEST_F(MeasureTiming, TimesPositionsAndDivisions) {
    document.AddPart(1, 1, 1);
    SetMeter(document.Grid()->GetSystem(0), 3, 4);
    CMeasure& measure = *document.Measure(0, 0);
    const int32_t length = 3 * kQuarter;
    EXPECT_EQ(measure.GetMeasureDuration(), length);
    // A full measure is 0x8000 wide as a fraction, whatever its meter. One quarter of three is
    // 32768 / 3, cut to 10922.
    EXPECT_EQ(measure.TimeToFraction(kQuarter), 0x8000 / 3);
    EXPECT_EQ(measure.FractionToTime(0x4000), length / 2);
    // Without events the position is proportional to the time.
    EXPECT_EQ(measure.GetPositionAtTime(kQuarter), 0x8000 / 3);
    // An empty measure still reports one division per quarter, not zero.
    EXPECT_EQ(measure.GetDivisions(), 1);

    CVerticalEventChunk* first = AddEvent(measure, 0x1000);
    AddVoice<CStemChunk>(first, 0, CDurationChunk::kQuarter);
    CVerticalEventChunk* second = AddEvent(measure, 0x3000);
    AddVoice<CStemChunk>(second, 0, CDurationChunk::kEighth, 1);
    // The return value is left aside: a quarter and a dotted eighth do not fill 3/4, and this test
    // needs the onsets alone, 0 and kQuarter.
    measure.ComputeEventTimes(false);
    // Between two events the position is interpolated by time: half a quarter lies halfway from
    // 0x1000 to 0x3000.
    EXPECT_EQ(measure.GetPositionAtTime(kQuarter / 2), 0x2000);
    // After the last event the position runs on towards the end of the measure.
    EXPECT_EQ(measure.GetPositionAtTime(2 * kQuarter), 0x3000 + (0x8000 - 0x3000) / 2);
    EXPECT_EQ(measure.InterpolatePosition(kQuarter / 2), 0x2000);
    // Two events at one onset: their mean position.
    second->SetOnset(0);
    EXPECT_EQ(measure.InterpolatePosition(0), 0x2000);
    // Quarter 1, dotted eighth 2 × 2.
    EXPECT_EQ(measure.GetDivisions(), 4);
}

// Divisions are the smallest number of parts per quarter that fits each note value. The quarter
// needs 1, the dotted eighth 4 and the triplet eighth 6, and the least common multiple of these is
// 12.
TEST_F(MeasureTiming, QuarterDottedEighthAndATripletGiveTwelveDivisions) {
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    AddVoice<CStemChunk>(AddEvent(measure, 0x1000), 0, CDurationChunk::kQuarter);
    AddVoice<CStemChunk>(AddEvent(measure, 0x3000), 0, CDurationChunk::kEighth, 1);
    EXPECT_EQ(measure.GetDivisions(), 4);
    // A triplet eighth: 2 parts per quarter times the triplet's 3.
    AddVoice<CStemChunk>(AddEvent(measure, 0x5000), 0, CDurationChunk::kEighth);
    // The range from 0x4000 to 0x6000 takes in the event at 0x5000 and leaves out the dotted
    // eighth at 0x3000, whose 4 parts must stay unscaled.
    ASSERT_NE(CreateTuplet(nullptr, &measure, 0x4000, &measure, 0x6000), nullptr);
    EXPECT_EQ(measure.GetDivisions(), 12);
}

TEST_F(MeasureTiming, ClefsInForceAndRedundantClefs) {
    document.AddPart(1, 1, 2);
    CMeasure& first = *document.Measure(0, 0);
    CMeasure& second = *document.Measure(1, 0);
    CClefChunk* start = AddClef(first, 700, 0, 1);
    CClefChunk* middle = AddClef(first, 701, 0x4000, 2);
    EXPECT_EQ(first.FindStartClefChunk(), start);
    // A clef is in force from its own position on, inclusive: 0x3FFF still sees the first clef,
    // 0x4000 already the second.
    EXPECT_EQ(first.GetClefAt(0x3FFF), start);
    EXPECT_EQ(first.GetClefAt(0x4000), middle);
    // Passes in no clef from an earlier measure and gets back the clef in force at the end, which
    // the next measure inherits. The measure's own clef at position 0 still counts as its start
    // clef.
    EXPECT_EQ(first.SetStartClefAndRelink(nullptr), middle);
    EXPECT_EQ(first.GetStartClef(), start);

    // The next measure starts with the clef already in force: it goes; a different one stays.
    AddClef(second, 702, 0, 2);
    CClefChunk* other = AddClef(second, 703, 0x6000, 1);
    COperationTransaction direct(&document, nullptr, &document.counter);
    second.RemoveRedundantClefs(&direct);
    // Clef 702 repeats the value 2 that the first measure leaves in force and is taken out. Clef
    // 703 changes it to 1 and stays, so the second measure has an end clef but no start clef of
    // its own.
    ASSERT_EQ(second.GetChunkCount(), 1);
    EXPECT_EQ(second.GetChunk(0), other);
    EXPECT_EQ(second.FindStartClefChunk(), nullptr);
    EXPECT_EQ(second.GetEndClef(), other);
}

TEST_F(MeasureTiming, LyricLinesEmptyEverywhereGoAndALoneLineMovesUp) {
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    CVerticalEventChunk* a = AddEvent(measure, 0x1000);
    CVerticalEventChunk* b = AddEvent(measure, 0x3000);
    a->SetLyric(CVeLyric("la", CVeLyric::kSeparatorWordEnd, 2), 2);
    b->SetLyric(CVeLyric("lo", CVeLyric::kSeparatorWordEnd, 3), 3);
    EXPECT_EQ(measure.CountLyricLines(), 4);
    EXPECT_TRUE(measure.IsLyricLineEmpty(1));
    EXPECT_FALSE(measure.IsLyricLineEmpty(2));
    measure.CompactLyricLines();
    // Lines 0 and 1 were empty everywhere; each event keeps one line, which becomes line 0.
    EXPECT_EQ(a->GetLyricCount(), 1);
    EXPECT_EQ(a->GetLyric(0).GetText(), "la");
    EXPECT_EQ(b->GetLyricCount(), 1);
    EXPECT_EQ(b->GetLyric(0).GetText(), "lo");

    // Two lines in one event: only the empty lines go.
    CVerticalEventChunk* c = AddEvent(measure, 0x5000);
    c->SetLyric(CVeLyric("one", CVeLyric::kSeparatorWordEnd, 0), 0);
    c->SetLyric(CVeLyric("two", CVeLyric::kSeparatorWordEnd, 2), 2);
    measure.CompactLyricLines();
    EXPECT_EQ(c->GetLyric(0).GetText(), "one");
    EXPECT_EQ(c->GetLyric(1).GetText(), "two");
    EXPECT_EQ(b->GetLyric(0).GetText(), "lo");
}

TEST_F(MeasureTiming, UsedPitchesOfTheChords) {
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    AddClef(measure, 700, 0, 1);
    CStemChunk* chord = AddVoice<CStemChunk>(AddEvent(measure, 0x2000), 0, CDurationChunk::kQuarter);
    for (int32_t word : {0x88000, 0x88004})
        ASSERT_TRUE(chord->AddNote(new CNoteChunk(nextId++, word)));
    // Has to run before the pitches are read: the notes were added as raw words, and the measure's
    // clef takes part in turning them into pitches.
    measure.RefreshNotePitches();
    std::vector<std::pair<CNoteChunk*, int32_t>> notes;
    measure.CollectNotePitches(notes);
    ASSERT_EQ(notes.size(), 2u);
    uint8_t table[128] = {};
    measure.MarkUsedPitches(table);
    int marked = 0;
    for (uint8_t used : table)
        marked += used;
    // Adding up the table counts distinct pitches, so two notes that come out at the same pitch
    // mark one entry between them.
    EXPECT_EQ(marked, notes[0].second == notes[1].second ? 1 : 2);
    for (const auto& [note, pitch] : notes) {
        EXPECT_EQ(pitch, note->GetMidiPitch(false));
        // Stops the test before a negative pitch could be used as an index into the table.
        ASSERT_GE(pitch, 0);
        EXPECT_EQ(table[pitch], 1);
    }
}

// Each of the four measures holds two half notes, one in each slot. The range is followed from
// measure to measure, not along one note: the first tie ends on slot 0 of measure 1, the second
// starts on slot 1 of the same measure, and both still belong to one chain.
TEST_F(MeasureTiming, TieChainRangeFollowsTiesAcrossSystems) {
    document.AddPart(1, 1, 4);
    CNoteChunk* heads[4][2] = {};
    for (int column = 0; column < 4; ++column) {
        for (int slot = 0; slot < 2; ++slot) {
            CStemChunk* chord = AddVoice<CStemChunk>(
                AddEvent(*document.Measure(column, 0), 0x2000 + slot * 0x4000), 0, CDurationChunk::kHalf);
            heads[column][slot] = new CNoteChunk(nextId++, 0x88004);
            ASSERT_TRUE(chord->AddNote(heads[column][slot]));
        }
    }
    // Ties from measure 0 into 1 and from 1 into 2; one within measure 3.
    CTieChunkData across(nextId++), onwards(nextId++), inside(nextId++);
    // The ties are locals and point to notes that the document's chords hold. They are destroyed
    // at the end of the test body, before the fixture's document.
    across.AddNote(heads[0][1]);
    across.AddNote(heads[1][0]);
    onwards.AddNote(heads[1][1]);
    onwards.AddNote(heads[2][0]);
    inside.AddNote(heads[3][0]);
    inside.AddNote(heads[3][1]);

    struct SCase {
        int column, first, last;
    };
    // Measures 0, 1 and 2 must each report the whole chain from 0 to 2, whichever end the search
    // starts from. A tie that stays inside measure 3 does not widen its range.
    for (const SCase& c : {SCase{0, 0, 2}, SCase{1, 0, 2}, SCase{2, 0, 2}, SCase{3, 3, 3}}) {
        CMeasure* first = nullptr;
        CMeasure* last = nullptr;
        document.Measure(c.column, 0)->GetTieChainRange(first, last);
        EXPECT_EQ(first, document.Measure(c.first, 0)) << c.column;
        EXPECT_EQ(last, document.Measure(c.last, 0)) << c.column;
    }
}

TEST_F(MeasureTiming, PasteMovesOnByWholeMeasures) {
    document.AddPart(1, 1, 5);
    CGridTestDocument clipboard;
    clipboard.AddPart(1, 1, 1);
    CMeasure* source = clipboard.Measure(0, 0);
    source->SetRepeatLast(true);
    source->SetParamDirect(CMeasure::ParamDistanceAbove, 3000);
    COperationTransaction direct(&document, nullptr, &document.counter);

    CPasteAssociationsMap idMap;
    // The offset counts 0x8000 per measure from the target on, so 0x18000 is three whole measures
    // and the content lands in column 3. The null options let the format come along, here the
    // distance of 3000.
    source->PasteInto(document.Measure(0, 0), &direct, idMap, nullptr, 0x18000);
    CMeasure* landed = document.Measure(3, 0);
    // The id map takes a source measure id and a position in that measure. With a shift by whole
    // measures, the first and the last position lead to the same target.
    EXPECT_EQ(idMap.FindPastedMeasure(source->GetId(), 0), landed);
    EXPECT_EQ(idMap.FindPastedMeasure(source->GetId(), 0x7FFF), landed);
    EXPECT_EQ(idMap.FindCopy(source->GetStaff()->GetId()), landed->GetStaff());
    EXPECT_EQ(idMap.FindCopy(source->GetId()), nullptr) << "measures are looked up by position";
    EXPECT_TRUE(landed->IsRepeatLast());
    EXPECT_EQ(landed->GetParam(CMeasure::ParamDistanceAbove), 3000);
    for (int column : {0, 1, 2, 4})
        EXPECT_FALSE(document.Measure(column, 0)->IsRepeatLast()) << column;

    // Shifted by part of a measure: from 0x8000 - 0x2000 on, the content lands in the next measure.
    CPasteAssociationsMap shifted;
    // 0x12000 is two measures and 0x2000. Source positions up to 0x5FFF stay below 0x8000 after
    // the shift and land in column 2; 0x6000 reaches it and lands in column 3.
    source->PasteInto(document.Measure(0, 0), &direct, shifted, nullptr, 0x12000);
    EXPECT_EQ(shifted.FindPastedMeasure(source->GetId(), 0x5FFF), document.Measure(2, 0));
    EXPECT_EQ(shifted.FindPastedMeasure(source->GetId(), 0x6000), document.Measure(3, 0));
    EXPECT_EQ(shifted.FindPastedMeasure(source->GetId(), -1), nullptr);
    EXPECT_EQ(shifted.FindPastedMeasure(source->GetId() + 1, 0), nullptr);

    // Options that leave the format behind; an offset past the row's end pastes nothing.
    const uint8_t noContext[8] = {};
    // Changed from 3000 so that a distance copied by mistake would show. Column 1, the target of
    // the next paste, was not reached by the two pastes before.
    source->SetParamDirect(CMeasure::ParamDistanceAbove, 4000);
    CPasteAssociationsMap again;
    source->PasteInto(document.Measure(0, 0), &direct, again, noContext, 0x8000);
    EXPECT_EQ(document.Measure(1, 0)->GetParam(CMeasure::ParamDistanceAbove), CMeasure::kDefaultDistance);
    CPasteAssociationsMap none;
    // The row has columns 0 to 4, so an offset of five measures points just past its end and
    // leaves the map empty.
    source->PasteInto(document.Measure(0, 0), &direct, none, nullptr, 5 * 0x8000);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.FindPastedMeasure(source->GetId(), 0), nullptr);
}

// Associating id 1 a second time does not replace the first copy. A measure given to Associate
// cannot be found as a copy, since one source measure may be spread over two targets. Reset clears
// the pasted measures together with the copies.
TEST(PasteAssociations, TheFirstCopyOfAnIdStaysAndMeasuresAreNotCopies) {
    CMeasure measure(5);
    CStaff staff(6);
    CStaff other(7);
    CPasteAssociationsMap map;
    map.Associate(1, &staff);
    map.Associate(1, &other);
    map.Associate(2, &measure);
    EXPECT_EQ(map.FindCopy(1), &staff);
    EXPECT_EQ(map.FindCopy(2), nullptr);
    map.AddPastedMeasure(9, 0, &measure);
    map.Reset();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.FindPastedMeasure(9, 0), nullptr);
}
} // namespace
