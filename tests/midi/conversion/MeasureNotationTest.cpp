// Measure notation: MIDI notes of one measure written as chords, rests and ties of a score measure (values
// from grids and split points, lost spans written as tied values, ties across bar lines, tablature without
// ties, the old notation's properties kept), the post steps, and undo of a whole write.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiConversionTestTools.h"
#include "midi/conversion/MeasureNotation.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"

namespace {

// A note to write: notated start and length in ticks (120 per quarter), key and voice.
struct SNote {
    int32_t time;
    int32_t duration;
    int32_t key = 60;
    int32_t voice = 0;
};

// "onset:content" per ordinary vertical event, onsets in 1/512 of a whole note. A chord is its value, dots
// and keys (ascending, "~" after a head with an outgoing tie); a rest is "r" and its value; voices other than
// 0 are prefixed "v<slot>/".
std::string Describe(const CMeasure& measure) {
    std::ostringstream out;
    bool first = true;
    for (CVerticalEventChunk* event : measure.CopyVerticalEvents()) {
        if (event->IsGrace())
            continue;
        out << (first ? "" : " ") << event->GetOnset() / 336 << ":"
            << conversion_test::DescribeVoices(*event);
        first = false;
    }
    return out.str();
}

// The notes a MIDI measure plays as written: "start+tied length key" of each first piece, in notated order.
std::string NotesOf(const CMidiMeasure& measure) {
    std::vector<std::string> rows;
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        auto* note = dynamic_cast<CMidiNote*>(measure.GetEvent(i));
        if (note && note->GetStatusValue() == CMidiTrackEvent::kStatusNoteOn && !note->GetTiedFrom())
            rows.push_back(std::to_string(note->GetNotatedTimeInMeasure()) + "+" +
                           std::to_string(note->GetTiedDuration(true)) + " " +
                           std::to_string(note->GetKey()));
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const std::string& row : rows)
        out += (out.empty() ? "" : " ") + row;
    return out;
}

// One part with two staves and two columns, the sequence linked. The notes to write are put straight into
// the MIDI measures of staff 1 (whose score measures stay empty) and written into the measures of staff 0,
// whose MIDI measures then follow the new notation.
class CNotationScore : public CGMajorRepeatFixture {
public:
    CNotationScore() {
        document.AddPart(1, 2, 2);
        document.score->SetAutoSpacing(false);
        document.midi->AttachToScore(document.score.get());
    }

    void Meter(int column, int32_t numerator, int32_t denominator) {
        Edit([&] {
            ASSERT_NE(
                document.Grid()->GetSystem(column)->SetTimeSignature(&transaction, numerator, denominator),
                nullptr);
        });
    }
    CMidiMeasure* Source(int column) const { return document.Measure(column, 1)->GetMidiMeasure(); }
    CMeasure* Target(int column) const { return document.Measure(column, 0); }

    CMidiNote* Put(int column, const SNote& spec) {
        auto note = std::make_unique<CMidiNote>(NewId(), spec.key, 85, spec.time, spec.duration);
        note->SetVoice(spec.voice);
        CMidiNote* added = note.get();
        EXPECT_TRUE(Source(column)->AddEvent(std::move(note)));
        return added;
    }

    // Writes the source measure of the column into its target in one undo group.
    void Write(int column, MidiTieList& ties, NotationPostSteps steps = {}) {
        Edit([&] {
            EXPECT_EQ(NotateMeasure(Source(column), Target(column), &transaction, steps, 0, ties),
                      Target(column));
        });
    }
    std::string WriteNotes(const std::vector<SNote>& notes, int32_t numerator = 4, int32_t denominator = 4) {
        Meter(0, numerator, denominator);
        for (const SNote& note : notes)
            Put(0, note);
        MidiTieList ties;
        Write(0, ties);
        EXPECT_TRUE(ties.empty());
        return Describe(*Target(0));
    }
};

class MeasureNotation : public ::testing::Test, public CNotationScore {};

TEST(MeasureNotationValues, DottedValuesAndGrids) {
    struct Case {
        int32_t x;
        bool dotted;
    } dotted[] = {{0, true},    {1, true},    {128, true},  {192, true}, {224, true}, {448, true},
                  {320, false}, {640, false}, {160, false}, {5, false},  {-4, false}, {0x7fffffff, true}};
    for (const Case& c : dotted)
        EXPECT_EQ(IsDottedValue(c.x), c.dotted) << c.x;
    EXPECT_EQ(CeilToGrid(128, 64), 128);
    EXPECT_EQ(CeilToGrid(130, 64), 192);
    EXPECT_EQ(CeilToGrid(1, 128), 128);
    int32_t a = 0;
    int32_t b = 0;
    FloorSpanToGrid(64, 160, 128, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 128);
    FloorSpanToGrid(64, 160, 64, a, b);
    EXPECT_EQ(a, 64);
    EXPECT_EQ(b, 192);
}

// Each case: the notes of one voice, the meter, the written measure. The written measure then plays the
// same notes as the source, so the MIDI measure of the target follows them exactly.
TEST(MeasureNotationWrites, NotesAsValuesCutAtGridsAndSplitPoints) {
    struct Case {
        const char* name;
        std::vector<SNote> notes;
        int32_t numerator, denominator;
        const char* expected;
    } cases[] = {
        // Dotted values are never cut at beats.
        {"quarter on the second eighth", {{60, 120}}, 4, 4, "0:r8 64:q60 192:r8 256:rh"},
        {"five eighths", {{0, 300}}, 4, 4, "0:h60~ 256:860 320:rq."},
        // The half is cut where the quarter ends; its first piece joins the quarter's chord.
        {"half and quarter together", {{0, 240, 60}, {0, 120, 64}}, 4, 4, "0:q60~,64 128:q60 256:rh"},
        // The rests after a short note: cut at the half-note line of 3/4.
        {"rests of 3/4", {{0, 60}}, 3, 4, "0:860 64:rq. 256:rq"},
        // The beat grid of 6/8 is an eighth, of 4/4 a quarter.
        {"six-eight grid", {{60, 150}}, 6, 8, "0:r8 64:q60~ 192:1660 224:r16 256:rq"},
        {"four-four grid", {{60, 150}}, 4, 4, "0:r8 64:860~ 128:8.60 224:r16 256:rh"},
        // Spans of whole cells that are not one value: the largest values from the left, tied.
        {"five beats of 5/4", {{0, 600}}, 5, 4, "0:w60~ 512:q60"},
        {"five eighths of 5/8", {{0, 300}}, 5, 8, "0:h60~ 256:860"},
        {"two voices",
         {{0, 480, 60, 0}, {0, 240, 48, 1}, {240, 240, 50, 1}},
         4,
         4,
         "0:w60|v1/h48 256:v1/h50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNotationScore score;
        EXPECT_EQ(score.WriteNotes(c.notes, c.numerator, c.denominator), c.expected);
        EXPECT_EQ(NotesOf(*score.Target(0)->GetMidiMeasure()), NotesOf(*score.Source(0)));
        EXPECT_TRUE(score.Target(0)->IsVisible());
    }
}

TEST_F(MeasureNotation, EmptyMeasureGetsOneWholeRestAtTheCentreAndIsHidden) {
    EXPECT_EQ(WriteNotes({}), "256:rw");
    EXPECT_FALSE(Target(0)->IsVisible());
}

// A note shorter than a 128th has no value to be written in: it is left out rather than written as a
// quarter, and the measure is not overfilled.
TEST_F(MeasureNotation, NoteShorterThanTheShortestValueIsLeftOut) {
    const std::string written = WriteNotes({{0, 2}, {240, 240, 62}});
    EXPECT_EQ(written.find("60"), std::string::npos) << written;
    EXPECT_NE(written.find("256:h62"), std::string::npos) << written;
    EXPECT_EQ(NotesOf(*Target(0)->GetMidiMeasure()), "240+240 62");
}

TEST_F(MeasureNotation, TablaturePiecesAreNotTied) {
    Edit([&] {
        CClefChunk* clef = InsertClefChunk(&transaction, Target(0), 0, NewId());
        ASSERT_NE(clef, nullptr);
        clef->SetKindWithUndo(&transaction, CClefChunk::KindTablature);
    });
    ASSERT_TRUE(Target(0)->IsTablature());
    EXPECT_EQ(WriteNotes({{0, 300, 52}}), "0:h52 256:852 320:rq.");
}

// A note ending at the bar line continues in the next measure's note of the same key and instrument at time
// 0: that note takes its voice, and the heads are tied across once both measures are written. As in the
// write-back, each MIDI measure is written into its own score measure with the MIDI build off, then built
// again from the new notation.
TEST_F(MeasureNotation, TiesAcrossTheBarLineToTheContinuingNote) {
    Meter(0, 4, 4);
    CMidiNote* held = Put(0, {240, 240, 60, 1});
    Put(0, {0, 240, 64, 1});
    Put(0, {0, 120, 67, 0}); // ends inside the measure: no partner
    CMidiNote* continued = Put(1, {0, 120, 60, 0});
    Put(1, {0, 120, 67, 0});
    MidiTieList ties;
    SetMidiBuildEnabled(false);
    for (int column : {0, 1})
        Edit([&] { NotateMeasure(Source(column), document.Measure(column, 1), &transaction, {}, 0, ties); });
    ASSERT_EQ(ties.size(), 1u);
    EXPECT_EQ(ties[0].first, held);
    EXPECT_EQ(ties[0].second, continued);
    EXPECT_EQ(continued->GetVoice(), 1);
    Edit([&] { TieAcrossMeasures(&transaction, ties, document.score->GetPart(0)); });
    SetMidiBuildEnabled(true);
    EXPECT_EQ(Describe(*document.Measure(0, 1)), "0:q67|v1/h64 128:rh. 256:v1/h60~");
    EXPECT_EQ(Describe(*document.Measure(1, 1)), "0:q67|v1/q60 128:rh.|v1/rh.");
    // The first note's notation result is the head tied to the continuing note's.
    ASSERT_NE(held->GetLastNotatedHead(), nullptr);
    EXPECT_EQ(held->GetLastNotatedHead()->GetTiedToNote(), continued->GetFirstNotatedHead());
    for (int column : {0, 1}) {
        Source(column)->Clear();
        ASSERT_TRUE(BuildMidiMeasure(document.Measure(column, 1), Source(column)));
    }
    EXPECT_EQ(NotesOf(*Source(0)), "0+120 67 0+240 64 240+360 60");
    EXPECT_EQ(NotesOf(*Source(1)), "0+120 67");
}

// One undo takes the whole write back (score and MIDI); redo brings the same notation and notes.
TEST_F(MeasureNotation, WriteUndoesAsOneStep) {
    const std::string written = WriteNotes({{0, 300}, {360, 60, 62}});
    EXPECT_EQ(written, "0:h60~ 256:860 320:r8 384:862 448:r8");
    const std::string notes = NotesOf(*Target(0)->GetMidiMeasure());
    EXPECT_EQ(notes, "0+300 60 360+60 62");
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(Describe(*Target(0)), "");
    EXPECT_EQ(NotesOf(*Target(0)->GetMidiMeasure()), "");
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(Describe(*Target(0)), written);
    EXPECT_EQ(NotesOf(*Target(0)->GetMidiMeasure()), notes);
}

// The post steps: renumbered voices, stems of the second voice turned, eighths beamed by beat.
TEST_F(MeasureNotation, PostStepsBeamAndFlip) {
    Meter(0, 4, 4);
    for (int32_t tick : {0, 60, 120, 180})
        Put(0, {tick, 60, 72, 0});
    Put(0, {0, 240, 48, 1});
    MidiTieList ties;
    Write(0, ties, NotationPostSteps{0, 1, 1, 1});
    std::vector<CStemChunk*> eighths;
    CStemChunk* low = nullptr;
    for (CVerticalEventChunk* event : Target(0)->CopyVerticalEvents()) {
        if (auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)))
            eighths.push_back(chord);
        if (auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(1)))
            low = chord;
    }
    ASSERT_EQ(eighths.size(), 4u);
    // One beam per quarter beat: two eighths each.
    ASSERT_NE(eighths[0]->GetBeam(), nullptr);
    EXPECT_EQ(eighths[0]->GetBeam(), eighths[1]->GetBeam());
    EXPECT_NE(eighths[1]->GetBeam(), eighths[2]->GetBeam());
    EXPECT_EQ(eighths[2]->GetBeam(), eighths[3]->GetBeam());
    ASSERT_NE(low, nullptr);
    EXPECT_LT(low->GetStemLengthRaw(), 0);
}

// A note still linked to a head of the old notation: the heads written for it take over the old chord's
// stem length, articulations, fermata and layout voice, the old head's shape and the note's velocity.
TEST_F(MeasureNotation, WrittenNotesKeepTheOldNotesProperties) {
    Meter(0, 4, 4);
    CNoteChunk* old = nullptr;
    Edit([&] { old = Chord(document.Measure(0, 1), 0x800, 3, {0, 4}); });
    ASSERT_NE(old, nullptr);
    auto* oldChord = dynamic_cast<CStemChunk*>(old->GetStem());
    ASSERT_NE(oldChord, nullptr);
    CStemArticulations articulations = oldChord->GetArticulations();
    articulations = CStemChunk::ChangedArticulations(articulations, 1, true);
    Edit([&] {
        oldChord->SetStemLengthWithUndo(&transaction, -1500);
        oldChord->SetArticulationsWithUndo(&transaction, articulations);
        oldChord->SetFermataWithUndo(&transaction, -1);
        oldChord->SetLayoutVoiceWithUndo(&transaction, 2);
        old->SetHeadShapeWithUndo(&transaction, 3);
        old->SetVelocityWithUndo(&transaction, 70);
    });
    ASSERT_EQ(NotesOf(*Source(0)), "0+240 60");
    MidiTieList ties;
    Write(0, ties);
    EXPECT_EQ(Describe(*Target(0)), "0:h60 256:rh");
    auto* chord = dynamic_cast<CStemChunk*>(Target(0)->CopyVerticalEvents()[0]->GetVoiceChunk(0));
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetStemLengthRaw(), -1500);
    EXPECT_TRUE(chord->GetArticulations() == articulations);
    EXPECT_EQ(chord->GetFermata(), -1);
    EXPECT_EQ(chord->GetLayoutVoice(), 2);
    std::vector<CNoteBaseChunk*> heads;
    chord->AddNotesTo(heads);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(dynamic_cast<CNoteChunk*>(heads[0])->GetHeadShape(), 3);
    EXPECT_EQ(heads[0]->GetEffectiveVelocity(), 70);
}

// The measure services the write-back uses: selecting the voices of the events only, and taking over the
// lyric lines of the events at the same onsets in another measure, with undo.
TEST_F(MeasureNotation, MeasureSelectsVoicesAndTakesOverLyrics) {
    Meter(0, 4, 4);
    CNoteChunk* source = nullptr;
    CNoteChunk* target = nullptr;
    Edit([&] {
        source = Chord(document.Measure(0, 1), 0x800, 4, {0, 4});
        target = Chord(Target(0), 0x1000, 4, {2, 4});
    });
    ASSERT_TRUE(source && target);
    auto* sourceEvent = dynamic_cast<CVerticalEventChunk*>(source->GetStem()->GetVerticalEvent());
    auto* targetEvent = dynamic_cast<CVerticalEventChunk*>(target->GetStem()->GetVerticalEvent());
    ASSERT_TRUE(sourceEvent && targetEvent);
    Edit([&] {
        ASSERT_TRUE(sourceEvent->SetLyricTextWithUndo(&transaction, 1, "la", 0));
        ASSERT_TRUE(targetEvent->SetLyricTextWithUndo(&transaction, 2, "old", 0));
    });
    Edit([&] { Target(0)->TakeOverAttachmentsFrom(&transaction, *document.Measure(0, 1)); });
    EXPECT_EQ(targetEvent->GetLyricCount(), 2);
    EXPECT_TRUE(targetEvent->GetLyric(1) == sourceEvent->GetLyric(1));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(targetEvent->GetLyricCount(), 3);
    EXPECT_EQ(targetEvent->GetLyric(1).GetText(), "");

    CClefChunk* clef = InsertClefChunk(nullptr, Target(0), 0, NewId());
    ASSERT_NE(clef, nullptr);
    clef->SetInSelection(true);
    Target(0)->SelectVoiceEvents();
    EXPECT_TRUE(target->GetStem()->IsInSelection());
    EXPECT_FALSE(clef->IsInSelection());
}

} // namespace
