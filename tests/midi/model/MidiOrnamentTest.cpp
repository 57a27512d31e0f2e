// Ornaments: trills, mordents, turns, tremolos, two-chord tremolos and glissandi sound as the notes their
// groups generate, on scores built with the editor's own edits and followed by their sequence.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiModelComparison.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiTrack.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/undo/Operation.h"

namespace {

using D = CDurationChunk;
using A = CStemArticulations;
// Note values below the eighth.
constexpr int k32nd = D::kEighth + 2;
constexpr int k64th = D::kEighth + 3;

// One part with one treble staff in C major and 4/4, the sequence linked before the first edit.
class COrnamentScore : public CGMajorRepeatFixture {
public:
    // The staff's track (a fresh build makes a new one).
    CMidiTrack* Track() const { return document.midi->GetPart(0)->GetTrack(1); }

    void Start(int columns = 2) {
        document.AddPart(1, 1, columns);
        document.score->SetAutoSpacing(false);
        document.midi->AttachToScore(document.score.get());
        Edit(
            [&] { ASSERT_NE(document.Grid()->GetSystem(0)->SetTimeSignature(&transaction, 4, 4), nullptr); });
        ASSERT_NE(Track(), nullptr);
    }

    // Position of the index-th event of a measure (the places only order the events).
    static int32_t Place(int index) { return 0x800 + 0x400 * index; }
    // A one-head chord at the index-th place of the column.
    CStemChunk* Add(int column, int index, int value, SPitch pitch) {
        CNoteChunk* head = nullptr;
        Edit([&] { head = Chord(document.Measure(column, 0), Place(index), value, pitch); });
        return head ? dynamic_cast<CStemChunk*>(head->GetStem()) : nullptr;
    }
    void SetRecord(CStemChunk* chord, int field, uint8_t value) {
        Edit([&] {
            CStemArticulations record = chord->GetArticulations();
            record.Set(field, value);
            chord->SetArticulationsWithUndo(&transaction, record);
        });
    }
    // A trill over the events from place first to place last of a column.
    CTrillChunkData* Trill(int column, int first, int last) {
        CTrillChunkData* trill = nullptr;
        Edit([&] {
            CMeasure* measure = document.Measure(column, 0);
            trill = CreateTrill(&transaction, measure, Place(first) - 0x100, measure, Place(last) + 0x100);
        });
        return trill;
    }

    // The track's notes as " time+duration:key" in absolute sounding ticks, "g" after a generated one,
    // measures separated by " |".
    std::string Notes(bool velocities = false) const {
        std::ostringstream out;
        for (int m = 0; m < Track()->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = Track()->GetMeasure(m);
            out << (m ? " |" : "");
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
                if (!note || note->IsNoteOff())
                    continue;
                out << ' ' << note->GetTime() << '+' << note->GetDuration() << ':' << note->GetKey()
                    << (note->GetGeneratingGroup() ? "g" : "");
                if (velocities)
                    out << '@' << note->GetVelocity();
            }
        }
        return out.str();
    }
    // The MIDI note of the chord's first head.
    static CMidiNote* NoteOf(const CStemChunk* chord) {
        return chord && chord->GetFirstNote() ? chord->GetFirstNote()->GetMidiNote() : nullptr;
    }
    // The generated note the ornament chain of a note ends with (the note itself without one).
    static CMidiNote* ChainEnd(CMidiNote* note) {
        while (note && note->GetChainNext() && note->GetChainNext()->GetGeneratingGroup())
            note = note->GetChainNext();
        return note;
    }
    int GeneratedCount() const {
        int count = 0;
        for (int m = 0; m < Track()->GetMeasureCount(); ++m) {
            for (int e = 0; e < Track()->GetMeasure(m)->GetEventCount(); ++e)
                count += Track()->GetMeasure(m)->GetEvent(e)->GetGeneratingGroup() ? 1 : 0;
        }
        return count;
    }
    void ExpectFreshBuild() {
        EXPECT_EQ(midi_test::Check(*document.midi), "");
        EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    }
    // Undo gives back the notes as written, redo the ornament, each equal to a fresh build.
    void ExpectUndoRedo(const std::string& written, const std::string& ornamented) {
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Notes(), written);
        EXPECT_EQ(GeneratedCount(), 0);
        ExpectFreshBuild();
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Notes(), ornamented);
        ExpectFreshBuild();
    }
};

class MidiOrnaments : public ::testing::Test, public COrnamentScore {};

TEST_F(MidiOrnaments, ATrillAlternatesWithTheUpperNeighbourAtItsSpeed) {
    Start();
    Add(0, 0, D::kQuarter, {0, 5});
    Add(0, 1, D::kQuarter, {4, 4});
    const std::string written = " 0+120:72 120+120:67 |";
    ASSERT_EQ(Notes(), written);
    CTrillChunkData* trill = Trill(0, 0, 0);
    ASSERT_NE(trill, nullptr);
    ASSERT_EQ(trill->GetValue(), 8);
    // Speed 8: eight notes of a thirty-second, C5 first and D5 last.
    const std::string trilled = " 0+15:72 15+15:74g 30+15:72g 45+15:74g 60+15:72g 75+15:74g 90+15:72g "
                                "105+15:74g 120+120:67 |";
    EXPECT_EQ(Notes(), trilled);
    ExpectFreshBuild();
    // Recomputing reuses the generated notes.
    const int objects = GeneratedCount();
    Track()->GetMeasure(0)->MarkChanged(true);
    Track()->ApplyChanges(true);
    EXPECT_EQ(Notes(), trilled);
    EXPECT_EQ(GeneratedCount(), objects);
    // The trill's accidental flattens the upper note.
    Edit([&] { trill->SetAccidentalWithUndo(&transaction, CTrillChunkData::kAccidentalFlat); });
    EXPECT_EQ(Notes(), " 0+15:72 15+15:73g 30+15:72g 45+15:73g 60+15:72g 75+15:73g 90+15:72g "
                       "105+15:73g 120+120:67 |");
    ASSERT_EQ(history.Undo(), 1);
    ExpectUndoRedo(written, trilled);
}

// The notes a trill generates are in its note's voice, also when the trill plays again after the note has
// changed voice and reuses the notes it generated before.
TEST_F(MidiOrnaments, ATrillsNotesFollowItsNoteIntoAnotherVoice) {
    Start();
    CStemChunk* chord = Add(0, 0, D::kQuarter, {0, 5});
    ASSERT_NE(Trill(0, 0, 0), nullptr);
    ASSERT_GT(GeneratedCount(), 0);
    Edit([&] { chord->SetVoiceWithUndo(&transaction, 1); });
    Track()->GetMeasure(0)->MarkChanged(true);
    Track()->ApplyChanges(true);
    ASSERT_EQ(NoteOf(chord)->GetVoice(), 1);
    for (CMidiNote* note = NoteOf(chord)->GetChainNext(); note; note = note->GetChainNext())
        EXPECT_EQ(note->GetVoice(), 1);
    ExpectFreshBuild();
}

// A trill of speed 0 leaves its note as written.
TEST_F(MidiOrnaments, ATrillWithoutSpeedLeavesTheNote) {
    Start();
    Add(0, 0, D::kQuarter, {0, 5});
    CTrillChunkData* trill = Trill(0, 0, 0);
    ASSERT_NE(trill, nullptr);
    ASSERT_EQ(GeneratedCount(), 7);
    Edit([&] { trill->SetValueWithUndo(&transaction, 0); });
    EXPECT_EQ(Notes(), " 0+120:72 |");
    EXPECT_EQ(GeneratedCount(), 0);
    ExpectFreshBuild();
}

struct SPitchPair {
    CGMajorRepeatFixture::SPitch first;
    CGMajorRepeatFixture::SPitch second;
};

struct SArticulationCase {
    const char* name;
    int value;
    int field;
    uint8_t byte;
    const char* notes;
};

// Mordents, turns and single-chord tremolos on a C5 followed by a quarter G4.
TEST(MidiOrnamentRecord, ChordOrnamentsExpandTheChordsLastHead) {
    const SArticulationCase cases[] = {
        {"upper mordent", D::kQuarter, A::Mordent, 0xFF, " 0+15:72 15+15:74g 30+90:72g 120+120:67 |"},
        {"lower mordent", D::kQuarter, A::InvertedMordent, 1, " 0+15:72 15+15:71g 30+90:72g 120+120:67 |"},
        // Under 8 ticks a mordent has no room.
        {"short mordent", k64th, A::Mordent, 0xFF, " 0+7:72 7+120:67 |"},
        // Five notes of a fifth each: lower, main, upper, main.
        {"turn", D::kQuarter, A::Turn, 0xFF, " 0+24:72 24+24:71g 48+24:72g 72+24:74g 96+24:72g 120+120:67 |"},
        {"turn on an eighth", D::kEighth, A::Turn, 0xFF,
         " 0+12:72 12+12:71g 24+12:72g 36+12:74g 48+12:72g 60+120:67 |"},
        // One stroke: a repetition every eighth, each two thirds long.
        {"tremolo", D::kQuarter, A::TremoloStrokes, 1, " 0+40:72 60+40:72g 120+120:67 |"},
        {"tremolo on a half", D::kHalf, A::TremoloStrokes, 2,
         " 0+20:72 30+20:72g 60+20:72g 90+20:72g 120+20:72g 150+20:72g 180+20:72g 210+20:72g 240+120:67 |"},
        // Strokes so many that the step rounds below a tick, or negative ones (the byte read as signed), play
        // the note as written.
        {"tremolo of 255", D::kQuarter, A::TremoloStrokes, 255, " 0+120:72 120+120:67 |"},
        {"tremolo of 127", D::kQuarter, A::TremoloStrokes, 127, " 0+120:72 120+120:67 |"},
        {"tremolo of 8", D::kQuarter, A::TremoloStrokes, 8, " 0+120:72 120+120:67 |"},
    };
    for (const SArticulationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a score of its own.
        COrnamentScore score;
        score.Start();
        CStemChunk* chord = score.Add(0, 0, c.value, {0, 5});
        ASSERT_NE(chord, nullptr);
        score.Add(0, 1, D::kQuarter, {4, 4});
        const std::string written = score.Notes();
        score.SetRecord(chord, c.field, c.byte);
        EXPECT_EQ(score.Notes(), c.notes);
        score.ExpectFreshBuild();
        if (score.GeneratedCount() > 0)
            score.ExpectUndoRedo(written, c.notes);
    }
}

struct SGlissandoCase {
    const char* name;
    SPitchPair pitches;
    int32_t endVelocity;
    const char* notes;
};

// A glissando spreads its keys over the time between its two notes.
TEST(MidiGlissando, SlidesThroughTheKeysBetweenItsNotes) {
    const SGlissandoCase cases[] = {
        {"C4 to E4",
         {{0, 4}, {2, 4}},
         85,
         " 0+30:60@85 30+30:61g@85 60+30:62g@85 90+30:63g@85 120+120:64@85 |"},
        {"velocities",
         {{0, 4}, {2, 4}},
         45,
         " 0+30:60@85 30+30:61g@85 60+30:62g@75 90+30:63g@65 120+120:64@45 |"},
        {"downwards",
         {{2, 4}, {0, 4}},
         85,
         " 0+30:64@85 30+30:63g@85 60+30:62g@85 90+30:61g@85 120+120:60@85 |"},
        {"C4 to D4", {{0, 4}, {1, 4}}, 85, " 0+60:60@85 60+60:61g@85 120+120:62@85 |"},
        // Neighbouring keys leave nothing to slide through.
        {"E4 to F4", {{2, 4}, {3, 4}}, 85, " 0+120:64@85 120+120:65@85 |"},
    };
    for (const SGlissandoCase& c : cases) {
        SCOPED_TRACE(c.name);
        COrnamentScore score;
        score.Start();
        CStemChunk* first = score.Add(0, 0, D::kQuarter, c.pitches.first);
        CStemChunk* second = score.Add(0, 1, D::kQuarter, c.pitches.second);
        ASSERT_TRUE(first && second);
        score.Edit([&] { second->GetFirstNote()->SetVelocityWithUndo(&score.transaction, c.endVelocity); });
        const std::string written = score.Notes();
        score.Edit(
            [&] { ASSERT_NE(first->GetFirstNote()->CreateGlissandoWithUndo(&score.transaction), nullptr); });
        EXPECT_EQ(score.Notes(true), c.notes);
        score.ExpectFreshBuild();
        if (score.GeneratedCount() > 0)
            score.ExpectUndoRedo(written, score.Notes());
    }
}

// An end note that starts a second glissando slides on at half its length; when that brings the end to or
// before the start, the first glissando plays nothing.
TEST_F(MidiOrnaments, AGlissandoWhoseEndComesBeforeItsStartPlaysNothing) {
    Start();
    CStemChunk* first = Add(0, 0, D::kEighth + 1, {0, 4});
    CStemChunk* middle = Add(0, 1, D::kHalf, {2, 4});
    Add(0, 2, D::kQuarter, {4, 4});
    Edit([&] { ASSERT_NE(first->GetFirstNote()->CreateGlissandoWithUndo(&transaction), nullptr); });
    auto sliding = [&](int32_t low, int32_t high) {
        int count = 0;
        for (int m = 0; m < Track()->GetMeasureCount(); ++m) {
            for (int e = 0; e < Track()->GetMeasure(m)->GetEventCount(); ++e) {
                const auto* note = dynamic_cast<const CMidiNote*>(Track()->GetMeasure(m)->GetEvent(e));
                count += note && !note->IsNoteOff() && note->GetGeneratingGroup() && note->GetKey() > low &&
                         note->GetKey() < high;
            }
        }
        return count;
    };
    EXPECT_EQ(sliding(60, 64), 3);
    Edit([&] { ASSERT_NE(middle->GetFirstNote()->CreateGlissandoWithUndo(&transaction), nullptr); });
    EXPECT_EQ(sliding(60, 64), 0);
    EXPECT_EQ(sliding(64, 67), 2);
    ExpectFreshBuild();
}

// Two half notes in a tremolo last a quarter each; with one stroke they alternate every eighth, each note
// sounding two thirds of it, and the second written note is the last of them.
TEST_F(MidiOrnaments, ATwoChordTremoloAlternatesItsNotesOnlyWhileTheyAreAdjacent) {
    Start();
    CStemChunk* first = Add(0, 0, D::kHalf, {0, 5});
    CStemChunk* second = Add(0, 2, D::kHalf, {2, 5});
    const std::string written = Notes();
    ASSERT_EQ(written, " 0+240:72 240+240:76 |");
    Edit([&] { ASSERT_NE(CreateTremolo(&transaction, first, second), nullptr); });
    const std::string alternating = " 0+40:72 60+40:76g 120+40:72g 180+40:76 |";
    EXPECT_EQ(Notes(), alternating);
    ExpectFreshBuild();
    // A quarter between the two: the notes no longer meet and the generated notes go.
    Add(0, 1, D::kQuarter, {4, 4});
    EXPECT_EQ(GeneratedCount(), 0);
    EXPECT_EQ(Notes(), " 0+120:72 120+120:67 240+120:76 |");
    ExpectFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Notes(), alternating);
    ExpectUndoRedo(written, alternating);
}

// Notes that together last less than two of the tremolo's steps leave no room to alternate: they sound as
// written, the second note staying inside the pair (and the track in its measures).
TEST_F(MidiOrnaments, ATwoChordTremoloShorterThanTwoStepsSoundsAsWritten) {
    Start(1);
    CStemChunk* first = Add(0, 0, 6, {0, 5});
    CStemChunk* second = Add(0, 1, 6, {2, 5});
    const std::string written = Notes();
    ASSERT_EQ(written, " 0+30:72 30+30:76");
    CLongTremoloChunkData* tremolo = nullptr;
    Edit([&] { tremolo = CreateTremolo(&transaction, first, second); });
    ASSERT_NE(tremolo, nullptr);
    // The tremolo halves the written values: two 32nds, a 60-tick step each would need.
    EXPECT_EQ(Notes(), " 0+15:72 15+15:76");
    EXPECT_EQ(GeneratedCount(), 0);
    EXPECT_EQ(Track()->GetMeasureCount(), 1);
    ExpectFreshBuild();
    // Three strokes make the step 15 ticks: the pair is just long enough for one alternation.
    Edit([&] { tremolo->SetPropertyWithUndo(&transaction, CLongTremoloChunkData::kStrokesIndex, 3); });
    EXPECT_EQ(Notes(), " 0+10:72 15+10:76");
    ExpectFreshBuild();
    // The first chord's note built anew (as an undo that restores the chord does) joins the tremolo again.
    RemoveChordMidiNotes(first);
    PlaceChordMidiNotes(first);
    Track()->ApplyChanges(true);
    EXPECT_EQ(Notes(), " 0+10:72 15+10:76");
    ExpectFreshBuild();
}

// Of two ornaments on one note only the one attached first plays, except that a glissando still plays after
// an earlier ornament.
TEST_F(MidiOrnaments, OnlyTheOrnamentAttachedFirstPlaysExceptAGlissando) {
    Start();
    CStemChunk* chord = Add(0, 0, D::kQuarter, {0, 5});
    Add(0, 1, D::kQuarter, {4, 5});
    SetRecord(chord, A::Mordent, 0xFF);
    const std::string mordent = Notes();
    ASSERT_EQ(mordent, " 0+15:72 15+15:74g 30+90:72g 120+120:79 |");
    ASSERT_NE(Trill(0, 0, 0), nullptr);
    EXPECT_EQ(Notes(), mordent);
    ExpectFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    Edit([&] { ASSERT_NE(chord->GetFirstNote()->CreateGlissandoWithUndo(&transaction), nullptr); });
    // The glissando slides C5 to G5 over the quarter, then the mordent plays on the start note's rest.
    int slide = 0;
    for (int e = 0; e < Track()->GetMeasure(0)->GetEventCount(); ++e) {
        const auto* note = dynamic_cast<const CMidiNote*>(Track()->GetMeasure(0)->GetEvent(e));
        slide += note && !note->IsNoteOff() && note->GetKey() > 74 && note->GetKey() < 79;
    }
    EXPECT_EQ(slide, 4);
    ExpectFreshBuild();
}

// A trill or tremolo hands the tie of its note on to its last generated note only when that note ends where
// the tied note starts (the trill also needs equal keys); otherwise the tied note follows in the ornament
// chain. A mordent always ties it on.
TEST_F(MidiOrnaments, TheTieOfAnOrnamentedNoteGoesToItsLastNote) {
    Start();
    Add(0, 0, D::kHalf, {4, 4});
    CStemChunk* tied = Add(0, 2, D::kHalf, {0, 5});
    CStemChunk* next = Add(1, 0, D::kQuarter, {0, 5});
    Edit([&] { ASSERT_NE(CreateTie(&transaction, tied->GetFirstNote(), next->GetFirstNote()), nullptr); });
    // The MIDI notes, fetched again after each fresh build.
    CMidiNote* continuation = NoteOf(next);
    ASSERT_EQ(NoteOf(tied)->GetTiedTo(), continuation);

    CTrillChunkData* trill = Trill(0, 2, 2);
    ASSERT_NE(trill, nullptr);
    // Eight pairs of sixteenths; the last, D5, ends on the bar line but is not the tied key.
    CMidiNote* last = ChainEnd(NoteOf(tied));
    ASSERT_NE(last, NoteOf(tied));
    EXPECT_EQ(last->GetKey(), 74);
    EXPECT_EQ(last->GetTime() + last->GetDuration(), 480);
    EXPECT_EQ(continuation->GetTiedFrom(), nullptr);
    EXPECT_EQ(continuation->GetChainPrevious(), last);
    ExpectFreshBuild();
    continuation = NoteOf(next);
    // A double flat makes the upper note a C5 as well: the tie goes on from it.
    Edit([&] { trill->SetAccidentalWithUndo(&transaction, CNoteChunk::kDoubleFlat); });
    last = ChainEnd(NoteOf(tied));
    EXPECT_EQ(last->GetKey(), 72);
    EXPECT_EQ(continuation->GetTiedFrom(), last);
    ExpectFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    continuation = NoteOf(next);
    EXPECT_EQ(NoteOf(tied)->GetTiedTo(), continuation);

    // Two strokes on the half: the last repetition ends 10 ticks before the bar line.
    SetRecord(tied, A::TremoloStrokes, 2);
    last = ChainEnd(NoteOf(tied));
    EXPECT_EQ(last->GetTime() + last->GetDuration(), 470);
    EXPECT_EQ(continuation->GetTiedFrom(), nullptr);
    EXPECT_EQ(continuation->GetChainPrevious(), last);
    ExpectFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    continuation = NoteOf(next);

    SetRecord(tied, A::Mordent, 0xFF);
    last = ChainEnd(NoteOf(tied));
    EXPECT_EQ(last->GetTime(), 240 + 60);
    EXPECT_EQ(continuation->GetTiedFrom(), last);
    ExpectFreshBuild();
}

} // namespace
