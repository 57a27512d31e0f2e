// The quantizer: rounding by mode, the note-value and grid lengths, snapping starts and ends or durations
// with the settings of its callers (conversion, a stopped recording, the snap commands), chord unification,
// the tuplet runs that keep their times, grids below one tick, and one undo group for all changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MidiModelComparison.h"
#include "MidiModelFixture.h"
#include "midi/conversion/MidiQuantizer.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiNote.h"

namespace {

// The fixture's part: systems start at 0, 480, 960 (3/4) and 1320 (6/8, two bars, to 2040).
class MidiQuantizerTest : public MidiModelTest {
protected:
    // A note at an absolute tick of track 1, split at bar lines, outside the history.
    CMidiNote* Note(int32_t tick, int32_t duration, int32_t key = 60) {
        CMidiMeasure* measure = Track(1)->GetMeasureAt(tick, false);
        return InsertMidiNote(nullptr, measure, first, tick - measure->GetSystem()->GetStartTick(), duration,
                              key, 80);
    }
    // "start+tied length" of track 1's notes (first pieces) in time order.
    std::string Notes() const {
        std::string out;
        for (int m = 0; m < Track(1)->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = Track(1)->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
                if (note && !note->IsNoteOff() && !note->GetTiedFrom())
                    out +=
                        std::to_string(note->GetTime()) + "+" + std::to_string(note->GetTiedDuration()) + " ";
            }
        }
        return out;
    }
    std::string Values() const { return midi_test::ValuesOf(document.midi); }
    // Destroys every note of track 1, the later pieces of a tie chain first.
    void ClearNotes() {
        std::vector<CMidiNote*> notes;
        for (int m = 0; m < Track(1)->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = Track(1)->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount(); ++i)
                if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && !note->IsNoteOff())
                    notes.push_back(note);
        }
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            (*it)->DeleteFromMeasure();
    }
    static CMidiQuantizer Quantizer(int32_t mode, int32_t tolerance) {
        CMidiQuantizer quantizer;
        quantizer.SetMode(mode);
        quantizer.SetTolerance(tolerance);
        return quantizer;
    }
};

TEST_F(MidiQuantizerTest, QuantizeRoundsByModeAndHalfWayRoundsDown) {
    struct Case {
        int32_t mode, value, grid, expected;
    } cases[] = {
        {0, 45, 30, 30}, {1, 45, 30, 60}, {2, 45, 30, 30}, {2, 46, 30, 60}, {7, 59, 30, 30},
        {1, 60, 30, 60}, {2, 14, 30, 0},  {1, 1, 30, 30},  {2, 45, 0, 45},  {1, 45, -5, 45},
    };
    for (const Case& c : cases) {
        CMidiQuantizer quantizer = Quantizer(c.mode, 0);
        EXPECT_EQ(quantizer.Quantize(c.value, c.grid), c.expected)
            << "mode " << c.mode << " value " << c.value << " grid " << c.grid;
    }
    // The defaults: mode 2, tolerance 0, both flags off, no transaction.
    CMidiQuantizer defaults;
    EXPECT_EQ(defaults.GetMode(), CMidiQuantizer::kModeJustify);
    EXPECT_EQ(defaults.GetTolerance(), 0);
    EXPECT_FALSE(defaults.GetTupletFlag());
    EXPECT_FALSE(defaults.GetMarkedOnly());
    EXPECT_EQ(defaults.GetTransaction(), nullptr);
}

TEST_F(MidiQuantizerTest, NoteValueAndGridLengthsAreAtLeastOneTick) {
    ASSERT_EQ(document.midi.GetResolution(), 120);
    EXPECT_EQ(GridLength(document.midi, 1, 1, 6, 0), 30);
    int32_t remainder = -1;
    EXPECT_EQ(GridLength(document.midi, 2, 3, 5, 0, &remainder), 40);
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(GridLength(document.midi, 2, 3, 9, 0, &remainder), 2);
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(GridLength(document.midi, 2, 3, 8, 0, &remainder), 4);
    EXPECT_EQ(remainder, 2);
    EXPECT_EQ(NoteValueLength(document.midi, 4, 2), 210);
    EXPECT_EQ(NoteValueLength(document.midi, 4, 1), 180);
    EXPECT_EQ(NoteValueLength(document.midi, 1, 0), 960);
    EXPECT_EQ(NoteValueLength(document.midi, 9, 3), 3 + 1);
    EXPECT_EQ(NoteValueLength(document.midi, 0, 0), 0);
    // With 24 ticks per quarter a 128th is 0 ticks: the grid is 1.
    document.midi.SetResolutionValue(24);
    EXPECT_EQ(NoteValueLength(document.midi, 9, 0), 0);
    EXPECT_EQ(GridLength(document.midi, 1, 1, 9, 0), 1);
    EXPECT_EQ(GridLength(document.midi, 2, 3, 8, 0), 1);
}

// A stopped recording with a score: mode 2, no transaction, the track's durations to one grid.
TEST_F(MidiQuantizerTest, StartsGoToTheNearestGridLineAndDurationsByTheMode) {
    Note(44, 50);
    Note(480 + 46, 50);
    Note(960 + 100, 100);
    struct Case {
        int32_t mode;
        const char* expected;
    } cases[] = {
        {CMidiQuantizer::kModeJustify, "30+60 540+60 1050+90 "},
        {CMidiQuantizer::kModeLengthen, "30+60 540+60 1050+120 "},
        {CMidiQuantizer::kModeShorten, "30+30 540+30 1050+90 "},
    };
    for (const Case& c : cases) {
        CMidiQuantizer quantizer = Quantizer(c.mode, 10);
        quantizer.QuantizeTrackDurations(*Track(1), 30, 30);
        EXPECT_EQ(Notes(), c.expected) << "mode " << c.mode;
        EXPECT_CONSISTENT(document.midi);
        EXPECT_EQ(document.history.CountUndoable(), 0);
        // Back to the unquantized notes for the next mode.
        ClearNotes();
        Note(44, 50);
        Note(480 + 46, 50);
        Note(960 + 100, 100);
    }
}

TEST_F(MidiQuantizerTest, EndsRoundToTheEndGridAndNotesWithoutLengthAreRemoved) {
    auto addNotes = [this] {
        Note(10, 100);      // 0 .. 120
        Note(185, 10, 62);  // 185 .. 195 rounds to 180 .. 180: removed
        Note(475, 10, 65);  // over the bar line, 480 .. 480: removed with its second piece
        Note(400, 130, 64); // 390 .. 530 over the bar line: 390 .. 540, tied into the second system
        InsertControlEvent(nullptr, Measure(1, 0), first, 100, 7, 90); // other events move to the start grid
    };
    auto controlTime = [this] {
        for (int i = 0; i < Measure(1, 0)->GetEventCount(); ++i)
            if (auto* control = dynamic_cast<CMidiControlEvent*>(Measure(1, 0)->GetEvent(i)))
                return control->GetTime();
        return -1;
    };
    addNotes();
    for (bool withTransaction : {false, true}) {
        SCOPED_TRACE(withTransaction ? "with transaction" : "directly");
        const std::string before = Values();
        const int undoable = document.history.CountUndoable();
        CMidiQuantizer quantizer = Quantizer(CMidiQuantizer::kModeShorten, 10);
        if (withTransaction)
            quantizer.SetTransaction(Transaction());
        quantizer.QuantizeEnds(document.midi, 30, 60);
        EXPECT_EQ(Notes(), "0+120 390+150 ");
        EXPECT_EQ(controlTime(), 90);
        EXPECT_CONSISTENT(document.midi);
        if (!withTransaction) {
            // Again with the history: start from the unquantized notes.
            ClearNotes();
            for (int i = Measure(1, 0)->GetEventCount() - 1; i >= 0; --i)
                if (dynamic_cast<CMidiControlEvent*>(Measure(1, 0)->GetEvent(i)))
                    Measure(1, 0)->DeleteEvent(Measure(1, 0)->GetEvent(i));
            addNotes();
            continue;
        }
        // Every change is one undo group.
        const std::string after = Values();
        ASSERT_EQ(document.history.CountUndoable(), undoable + 1);
        ASSERT_EQ(document.history.Undo(), 1);
        EXPECT_EQ(midi_test::Differences(Values(), before), "");
        EXPECT_EQ(Notes(), "10+100 185+10 400+130 475+10 ");
        EXPECT_EQ(controlTime(), 100);
        ASSERT_EQ(document.history.Redo(), 1);
        EXPECT_EQ(midi_test::Differences(Values(), after), "");
        EXPECT_CONSISTENT(document.midi);
    }
}

// The snap commands: mode 1, marked only, the transaction, one grid for starts and durations.
TEST_F(MidiQuantizerTest, MarkedOnlyLeavesUnmarkedNotesAlone) {
    CMidiNote* marked = Note(44, 50);
    Note(170, 50, 62);
    CMidiNote* tiedMarked = Note(470, 40, 64); // tied into the second system; its second piece is not marked
    marked->Mark();
    tiedMarked->Mark();
    const std::string before = Values();
    CMidiQuantizer quantizer = Quantizer(CMidiQuantizer::kModeLengthen, 10);
    quantizer.SetMarkedOnly(true);
    quantizer.SetTransaction(Transaction());
    Edit([&](COperationTransaction*) { quantizer.QuantizePartDurations(*part, 30, 30); });
    EXPECT_EQ(Notes(), "30+60 170+50 480+60 ");
    EXPECT_CONSISTENT(document.midi);
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(midi_test::Differences(Values(), before), "");
}

// The fold of a recording: only the played notes move, and a played note too short for the grid keeps one
// grid where it would otherwise be removed.
TEST_F(MidiQuantizerTest, ListedEventsOnlyAndKeptNotes) {
    CMidiNote* played = Note(44, 50);
    Note(170, 10, 62); // a grace-like note off the grid, not listed
    CMidiNote* shortPlayed = Note(250, 10, 64);
    CMidiQuantizer quantizer = Quantizer(CMidiQuantizer::kModeJustify, 10);
    quantizer.SetOnlyEvents({played, shortPlayed});
    quantizer.SetKeepNotes(true);
    quantizer.QuantizePartDurations(*part, 120, 120);
    EXPECT_EQ(Notes(), "0+120 170+10 240+120 ");
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiQuantizerTest, UnifyChordsGivesOneLengthByModeAndCutsAtTheNextChord) {
    struct Case {
        int32_t mode;
        int32_t next; // start of the following chord, 0 for none
        const char* expected;
    } cases[] = {
        {CMidiQuantizer::kModeJustify, 240, "0+120 0+120 0+120 240+50 240+70 "},
        {CMidiQuantizer::kModeJustify, 90, "0+90 0+90 0+90 90+50 90+70 "},
        {CMidiQuantizer::kModeLengthen, 240, "0+150 0+150 0+150 240+50 240+70 "},
        {CMidiQuantizer::kModeShorten, 240, "0+100 0+100 0+100 240+50 240+70 "},
        // The last chord of a measure keeps its lengths.
        {CMidiQuantizer::kModeJustify, 0, "0+100 0+110 0+150 "},
    };
    for (const Case& c : cases) {
        ClearNotes();
        Note(0, 100, 60);
        Note(0, 110, 64);
        Note(0, 150, 67);
        if (c.next) {
            Note(c.next, 50, 60);
            Note(c.next, 70, 64);
        }
        const std::string before = Values();
        const int undoable = document.history.CountUndoable();
        CMidiQuantizer quantizer = Quantizer(c.mode, 0);
        quantizer.SetTransaction(Transaction());
        quantizer.UnifyChords(document.midi);
        EXPECT_EQ(Notes(), c.expected) << "mode " << c.mode << " next " << c.next;
        EXPECT_CONSISTENT(document.midi);
        // Changes undo as one group; no change records nothing.
        if (c.next) {
            ASSERT_EQ(document.history.CountUndoable(), undoable + 1);
            ASSERT_EQ(document.history.Undo(), 1);
        }
        EXPECT_EQ(document.history.CountUndoable(), undoable);
        EXPECT_EQ(midi_test::Differences(Values(), before), "");
    }
}

// The conversion: mode from the dialog, tolerance a third of the grid, the tuplet flag.
TEST_F(MidiQuantizerTest, TupletRunsKeepTheirTimes) {
    CMidiNote* one = Note(0, 130, 60);
    Note(160, 130, 62);
    std::vector<CMidiTupletRun> runs;
    CMidiQuantizer quantizer = Quantizer(CMidiQuantizer::kModeJustify, 40);
    quantizer.FindTupletRuns(runs, *Measure(1, 0), 2, 3, 120);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].entries.size(), 2u);
    EXPECT_EQ(runs[0].entries[0].note, one);
    EXPECT_EQ(runs[0].entries[0].length, 160);
    EXPECT_EQ(runs[0].total, 320);
    EXPECT_EQ(runs[0].start, 0);

    quantizer.SetTupletFlag(true);
    quantizer.QuantizeEnds(document.midi, 120, 120);
    EXPECT_EQ(Notes(), "0+130 160+130 ");
    quantizer.SetTupletFlag(false);
    quantizer.QuantizeEnds(document.midi, 120, 120);
    EXPECT_EQ(Notes(), "0+120 120+120 ");
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiQuantizerTest, GridsBelowOneTickAreOneTick) {
    Note(7, 13);
    const std::string before = Values();
    for (int32_t grid : {0, -3}) {
        CMidiQuantizer quantizer;
        quantizer.QuantizeEnds(document.midi, grid, grid);
        quantizer.QuantizeDurations(document.midi, grid, grid);
        quantizer.UnifyChords(document.midi);
    }
    EXPECT_EQ(Notes(), "7+13 ");
    EXPECT_EQ(midi_test::Differences(Values(), before), "");
}

} // namespace
