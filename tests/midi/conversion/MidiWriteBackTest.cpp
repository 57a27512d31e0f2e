// Writing MIDI edits back into a linked score: the affected measures are notated again from their MIDI
// measures, the new chords keep the properties of the old ones, ties over bar lines are restored, the MIDI
// measures follow the new notation, and one undo step restores score and sequence.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiModelComparison.h"
#include "midi/conversion/MidiWriteBack.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VeLyric.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"

namespace {

class MidiWriteBack : public ::testing::Test, public CGMajorRepeatFixture {
protected:
    // MIDI edits of the MIDI editor's parameter columns change the sequence without history; only the
    // write-back is recorded.
    COperationTransaction direct{&document, nullptr, &document.counter};

    CStemChunk* triad = nullptr;
    CNoteChunk* headE5 = nullptr;
    CNoteChunk* headG5 = nullptr;
    CNoteChunk* halfF4 = nullptr;
    CNoteChunk* bassE4 = nullptr;

    // Two treble staves, three 4/4 columns. Upper staff: a quarter triad C5 E5 G5 (staccato, stem length
    // 2200, G5 with head shape 3, lyric "la"), two beamed eighths D5 E5 and a half F4; then a quarter rest,
    // a quarter A4 and a half B4; then a whole G4. Lower staff: an empty measure; a half D4 and a half E4
    // with a tenuto; a whole C4.
    void SetUp() override {
        document.AddPart(1, 2, 3);
        document.score->SetAutoSpacing(false);
        document.midi->AttachToScore(document.score.get());
        Edit(
            [&] { ASSERT_NE(document.Grid()->GetSystem(0)->SetTimeSignature(&transaction, 4, 4), nullptr); });

        CMeasure* upper0 = document.Measure(0, 0);
        Edit([&] {
            CNoteChunk* root = Chord(upper0, 0x1000, CDurationChunk::kQuarter, {0, 5});
            triad = dynamic_cast<CStemChunk*>(root->GetStem());
            headE5 = CNoteChunk::InsertNoteChunk(&transaction, triad, WordOf(upper0, {2, 5}));
            headG5 = CNoteChunk::InsertNoteChunk(&transaction, triad, WordOf(upper0, {4, 5}));
            headE5->SetVelocityWithUndo(&transaction, 85);
            headG5->SetVelocityWithUndo(&transaction, 85);
        });
        Edit([&] {
            triad->ChangeArticulationWithUndo(&transaction, 1, true);
            triad->SetStemLengthWithUndo(&transaction, 2200);
            headG5->SetHeadShapeWithUndo(&transaction, 3);
            CVerticalEventChunk* event = triad->GetVerticalEvent();
            ASSERT_NE(event, nullptr);
            ASSERT_TRUE(event->SetLyricWithUndo(&transaction, 0, CVeLyric("la", ' ', 0)));
        });
        std::vector<CStemChunk*> eighths;
        for (int i = 0; i < 2; ++i) {
            Edit([&] {
                CNoteChunk* head = Chord(upper0, 0x1800 + 0x800 * i, CDurationChunk::kEighth, {1 + i, 5});
                eighths.push_back(dynamic_cast<CStemChunk*>(head->GetStem()));
            });
        }
        Edit([&] {
            CBeamChunkData* beam = CreateBeamChunkData(&transaction, document.Grid()->GetStaff(0));
            ASSERT_NE(beam, nullptr);
            for (CStemChunk* chord : eighths)
                ASSERT_TRUE(beam->AddStem(chord));
        });
        Edit([&] { halfF4 = Chord(upper0, 0x2800, CDurationChunk::kHalf, {3, 4}); });

        CMeasure* upper1 = document.Measure(1, 0);
        Edit([&] {
            CVerticalEventChunk* event =
                CVerticalEventChunk::InsertVerticalEvent(&transaction, upper1, 0x800);
            ASSERT_NE(event, nullptr);
            ASSERT_NE(CRestChunk::InsertRestChunk(&transaction, event, 0, CDurationChunk::kQuarter), nullptr);
        });
        Edit([&] { Chord(upper1, 0x1000, CDurationChunk::kQuarter, {5, 4}); });
        Edit([&] { Chord(upper1, 0x1800, CDurationChunk::kHalf, {6, 4}); });
        Edit([&] { Chord(document.Measure(2, 0), 0x1000, CDurationChunk::kWhole, {4, 4}); });

        CMeasure* lower1 = document.Measure(1, 1);
        Edit([&] { Chord(lower1, 0x1000, CDurationChunk::kHalf, {1, 4}); });
        Edit([&] { bassE4 = Chord(lower1, 0x2000, CDurationChunk::kHalf, {2, 4}); });
        Edit([&] {
            dynamic_cast<CStemChunk*>(bassE4->GetStem())->ChangeArticulationWithUndo(&transaction, 2, true);
        });
        Edit([&] { Chord(document.Measure(2, 1), 0x1000, CDurationChunk::kWhole, {0, 4}); });
        document.midi->ApplyAllChanges(true);
        ASSERT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    }

    CMidiPart* Part() const { return document.midi->GetPart(0); }
    // The MIDI measure of a score measure.
    CMidiMeasure* MidiMeasure(int column, int row) const {
        return dynamic_cast<CMidiMeasure*>(document.Measure(column, row)->GetCounterpart());
    }
    static CMidiNote* MidiNoteOf(const CNoteBaseChunk* head) {
        return head ? dynamic_cast<CMidiNote*>(head->GetCounterpart()) : nullptr;
    }

    // The notation of a measure as text: per vertical event its onset and lyric, per voice its chord or
    // rest with value, dots, beam (the beam's id with ids), stem length, articulation bytes and heads (key,
    // shape, tie to the next head). With ids every chunk's id is shown too, so that equal texts mean the
    // same objects.
    std::string Describe(const CMeasure* measure, bool withIds) const {
        std::ostringstream out;
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
            if (!event)
                continue;
            out << '@' << event->GetOnset();
            if (withIds)
                out << '#' << event->GetId();
            if (event->GetLyricCount() > 0)
                out << " lyric " << event->GetLyric(0).GetText();
            for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                const CDurationChunk* voice = event->GetVoiceChunk(slot);
                if (!voice)
                    continue;
                out << " v" << slot << ' ' << (dynamic_cast<const CRestChunk*>(voice) ? "rest" : "chord")
                    << voice->GetNoteValue() << '.' << voice->GetDots();
                if (withIds)
                    out << '#' << voice->GetId();
                if (voice->GetBeam())
                    out << " beam" << (withIds ? voice->GetBeam()->GetId() : 0);
                if (const auto* chord = dynamic_cast<const CStemChunk*>(voice)) {
                    out << " stem " << chord->GetStemLengthRaw() << " art";
                    for (uint8_t byte : chord->GetArticulations().GetBytes())
                        out << ' ' << int(byte);
                    for (int n = 0; n < chord->GetNoteCount(); ++n) {
                        const auto* head = dynamic_cast<const CNoteChunk*>(chord->GetNoteAt(n));
                        out << " [" << head->GetMidiPitch(false) << " shape " << head->GetHeadShape();
                        if (withIds)
                            out << '#' << head->GetId();
                        if (const CNoteChunk* tied = head->GetTiedToHead())
                            out << " tie " << tied->GetMidiPitch(false) << '@'
                                << (tied->GetStem()->GetVerticalEvent()->GetMeasure() == measure ? "here"
                                                                                                 : "next");
                        out << ']';
                    }
                }
            }
            out << '\n';
        }
        return out.str();
    }
    std::vector<std::string> DescribeAll(bool withIds) const {
        std::vector<std::string> all;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
                all.push_back(Describe(document.Measure(column, row), withIds));
        return all;
    }
    std::string Grid() const { return DumpGrid(*document.Grid()); }

    void WriteBack(std::vector<CMidiMeasure*> affected) {
        Edit([&] { WriteMidiMeasuresToScore(affected, &transaction); });
        EXPECT_TRUE(IsMidiBuildEnabled());
    }
    void ExpectModelFollowsScore() {
        EXPECT_EQ(midi_test::CheckScoreLinks(*document.midi), "");
        EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    }
    // One undo restores the score before the write-back and the sequence it builds; redo brings the
    // written notation back.
    void ExpectUndoRedo(const std::string& gridBefore, const std::string& gridAfter) {
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Grid(), gridBefore);
        ExpectModelFollowsScore();
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Grid(), gridAfter);
        ExpectModelFollowsScore();
    }
};

TEST_F(MidiWriteBack, DeletingANoteOfAChordRenotatesOnlyItsMeasureAndKeepsTheProperties) {
    const std::vector<std::string> before = DescribeAll(true);
    const std::string beforeText = DescribeAll(false)[0];
    CMidiNote* note = MidiNoteOf(headE5);
    ASSERT_NE(note, nullptr);
    std::vector<CMidiMeasure*> affected;
    CollectTouchedMeasures(note, affected);
    ASSERT_EQ(affected, std::vector<CMidiMeasure*>{MidiMeasure(0, 0)});
    ASSERT_TRUE(note->Remove(&direct));
    const std::string gridBefore = Grid();

    WriteBack(affected);

    // The triad lost its E5 (key 76) and nothing else: staccato, stem length, head shape, lyric, the beam of
    // the eighths and the half note are as before.
    std::string expected = beforeText;
    const std::string e5 = " [76 shape 0]";
    ASSERT_NE(expected.find(e5), std::string::npos);
    expected.erase(expected.find(e5), e5.size());
    EXPECT_EQ(Describe(document.Measure(0, 0), false), expected);
    // Every other measure keeps its objects.
    const std::vector<std::string> after = DescribeAll(true);
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "measure " << i;
    ExpectModelFollowsScore();
    ExpectUndoRedo(gridBefore, Grid());
}

TEST_F(MidiWriteBack, LengtheningANoteOverTheBarLineTiesItIntoTheNextMeasure) {
    CMidiNote* note = MidiNoteOf(halfF4);
    ASSERT_NE(note, nullptr);
    std::vector<CMidiMeasure*> affected;
    CollectTouchedMeasures(note, affected);
    ASSERT_TRUE(note->ChangeTiedDuration(&direct, 360));
    CollectTouchedMeasures(note, affected);
    ASSERT_EQ(affected, (std::vector<CMidiMeasure*>{MidiMeasure(0, 0), MidiMeasure(1, 0)}));
    const std::string gridBefore = Grid();
    const std::string firstBefore = Describe(document.Measure(0, 0), false);

    WriteBack(affected);

    // The half F4 (key 65) of the first measure ties to a quarter F4 that takes the place of the rest.
    std::string expected = firstBefore;
    const std::string f4 = "[65 shape 0]";
    ASSERT_NE(expected.find(f4), std::string::npos);
    expected.replace(expected.find(f4), f4.size(), "[65 shape 0 tie 65@next]");
    EXPECT_EQ(Describe(document.Measure(0, 0), false), expected);
    const std::string stem = " stem 1792 art 0 0 0 0 0 0 0 0 0 0 50 30 25 0 0";
    EXPECT_EQ(Describe(document.Measure(1, 0), false),
              "@0 v0 chord4.0" + stem + " [65 shape 0]\n@43008 v0 chord4.0" + stem +
                  " [69 shape 0]\n@86016 v0 chord3.0" + stem + " [71 shape 0]\n");
    // The sequence plays the tied note as one: its pieces follow the new notation.
    CVerticalEventChunk* event = document.Measure(0, 0)->FindVerticalAtTime(86016, false);
    ASSERT_NE(event, nullptr);
    auto* chord = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0));
    ASSERT_NE(chord, nullptr);
    CMidiNote* first = MidiNoteOf(chord->GetNoteAt(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetTiedTo(), nullptr);
    EXPECT_EQ(first->GetTiedDuration(), 360);
    ExpectModelFollowsScore();
    ExpectUndoRedo(gridBefore, Grid());
}

// Nothing changed in the sequence: notating the measures again gives the same notation, each measure's
// properties in its own place, even though the first affected measure holds nothing to copy (the empty lower
// measure of column 0, which gets its whole-measure rest).
TEST_F(MidiWriteBack, MeasuresOnTwoStavesAndAnEmptyFirstMeasureKeepTheirPropertiesInPlace) {
    const std::vector<std::vector<std::pair<int, int>>> cases = {
        // Both staves of the first two columns, given out of order.
        {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
        // The lower staff alone: nothing of column 0 is copied at all.
        {{0, 1}, {1, 1}},
        // Columns 0 and 2 without the column between: the copy holds those two columns alone, joined over
        // the column left out; the triad keeps its properties, the lower whole note stays in the second.
        {{2, 1}, {0, 0}, {0, 1}},
    };
    for (const auto& measures : cases) {
        SCOPED_TRACE(measures.size());
        const size_t undoable = size_t(history.CountUndoable());
        std::vector<std::string> before = DescribeAll(false);
        std::vector<CMidiMeasure*> affected;
        for (const auto& [column, row] : measures)
            affected.push_back(MidiMeasure(column, row));
        CollectTouchedMeasures(nullptr, affected);
        EXPECT_EQ(affected.front(), MidiMeasure(0, 1));
        const std::string gridBefore = Grid();

        WriteBack(affected);

        std::vector<std::string> after = DescribeAll(false);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[3].substr(after[3].find(' ')), " v0 rest2.0\n") << after[3];
        after[3].clear();
        before[3].clear();
        // The lower half E4 keeps its tenuto, the triad its staccato, stem, head shape and lyric, the eighths
        // their beam; the rest before the quarter A4 is written again (the sequence has no note there).
        EXPECT_EQ(after, before);
        ExpectModelFollowsScore();
        ExpectUndoRedo(gridBefore, Grid());
        ASSERT_EQ(history.Undo(), 1);
        ASSERT_EQ(size_t(history.CountUndoable()), undoable);
    }
}

TEST_F(MidiWriteBack, TheMeasurePlaysTheWrittenValuesAfterwards) {
    // The half B4 shortened to 150 ticks is written as a quarter tied to a sixteenth, then a dotted eighth
    // rest; the MIDI measure is rebuilt from that notation: one sounding note in two tied pieces of 120 and
    // 30 ticks.
    CVerticalEventChunk* event = document.Measure(1, 0)->FindVerticalAtTime(86016, false);
    ASSERT_NE(event, nullptr);
    CMidiNote* note = MidiNoteOf(dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0))->GetNoteAt(0));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->ChangeTiedDuration(&direct, 150));
    std::vector<CMidiMeasure*> affected;
    CollectTouchedMeasures(note, affected);
    ASSERT_EQ(affected, std::vector<CMidiMeasure*>{MidiMeasure(1, 0)});

    WriteBack(affected);

    const std::string text = Describe(document.Measure(1, 0), false);
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string row; std::getline(lines, row);)
        rows.push_back(row.find(" [") == std::string::npos
                           ? row
                           : row.substr(0, row.find(" stem")) + row.substr(row.find(" [")));
    EXPECT_EQ(rows, (std::vector<std::string>{"@0 v0 rest4.0", "@43008 v0 chord4.0 [69 shape 0]",
                                              "@86016 v0 chord4.0 [71 shape 0 tie 71@here]",
                                              "@129024 v0 chord6.0 [71 shape 0]", "@139776 v0 rest5.1"}))
        << text;
    CMidiNote* first = MidiNoteOf(
        dynamic_cast<CStemChunk*>(document.Measure(1, 0)->FindVerticalAtTime(86016, false)->GetVoiceChunk(0))
            ->GetNoteAt(0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetTiedTo(), nullptr);
    EXPECT_EQ(first->GetNotatedDuration(), 120);
    EXPECT_EQ(first->GetTiedTo()->GetNotatedDuration(), 30);
    EXPECT_EQ(first->GetTiedDuration(), 150);
    ExpectModelFollowsScore();
}

TEST_F(MidiWriteBack, TouchedMeasuresFollowTiesAndStayInSystemThenLaterTrackOrder) {
    CMidiNote* note = MidiNoteOf(halfF4);
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->ChangeTiedDuration(&direct, 240 + 480 + 120));
    ASSERT_NE(note->GetTiedTo(), nullptr);
    // Starting from the last piece, the walk goes back to the first and forward again; the measures join a
    // list that is sorted first, without duplicates.
    std::vector<CMidiMeasure*> affected = {MidiMeasure(2, 1), MidiMeasure(0, 0), MidiMeasure(0, 1)};
    CollectTouchedMeasures(note->GetLastTiedNote(), affected);
    EXPECT_EQ(affected, (std::vector<CMidiMeasure*>{MidiMeasure(0, 1), MidiMeasure(0, 0), MidiMeasure(1, 0),
                                                    MidiMeasure(2, 1), MidiMeasure(2, 0)}));
}

TEST_F(MidiWriteBack, UnlinkedPartsAndTracksWriteNothing) {
    const std::string gridBefore = Grid();
    const int steps = history.CountUndoable();
    Edit([&] {
        WriteMidiMeasuresToScore({}, &transaction);
        WritePartToScore(nullptr, &transaction);
        WriteTrackToScore(Part()->GetConductorTrack(), &transaction);
    });
    EXPECT_TRUE(IsMidiBuildEnabled());
    EXPECT_EQ(Grid(), gridBefore);
    EXPECT_EQ(history.CountUndoable(), steps);
}

TEST_F(MidiWriteBack, WritingAWholePartKeepsItsNotation) {
    std::vector<std::string> before = DescribeAll(false);
    Edit([&] { WritePartToScore(Part(), &transaction); });
    EXPECT_TRUE(IsMidiBuildEnabled());
    std::vector<std::string> after = DescribeAll(false);
    // Only the empty measure changes: it gets its rest.
    EXPECT_NE(after[3].find("v0 rest"), std::string::npos) << after[3];
    after[3] = before[3];
    EXPECT_EQ(after, before);
    ExpectModelFollowsScore();
}

// The G-major score: its first treble measure holds a grace D5 on the beat before a quarter B4 and a triplet
// G4 A4 B4; the grace notes and the triplet are written again as grace chords and inside a tuplet.
class MidiWriteBackGraceAndTuplet : public ::testing::Test, public CGMajorRepeatFixture {
protected:
    COperationTransaction direct{&document, nullptr, &document.counter};

    void SetUp() override {
        Build();
        document.midi->ApplyAllChanges(true);
        ASSERT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    }

    CMidiMeasure* MidiMeasure(int column, int row) const {
        return dynamic_cast<CMidiMeasure*>(document.Measure(column, row)->GetCounterpart());
    }

    // Per vertical event: onset, grace flag, and per voice the chord or rest with value, dots, tuplet ratio
    // and the heads' keys.
    static std::string Notation(const CMeasure* measure) {
        std::ostringstream out;
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
            if (!event)
                continue;
            out << '@' << event->GetOnset() << (event->IsGrace() ? " grace" : "");
            for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                const CDurationChunk* voice = event->GetVoiceChunk(slot);
                if (!voice)
                    continue;
                out << " v" << slot << ' ' << (dynamic_cast<const CRestChunk*>(voice) ? "rest" : "chord")
                    << voice->GetNoteValue() << '.' << voice->GetDots();
                for (int t = 0; const CTupletChunkData* tuplet = voice->GetTupletAt(t); ++t)
                    out << " tuplet " << tuplet->GetActual() << ':' << tuplet->GetNormal();
                if (const auto* chord = dynamic_cast<const CStemChunk*>(voice)) {
                    for (int n = 0; n < chord->GetNoteCount(); ++n)
                        out << " [" << chord->GetNoteAt(n)->GetMidiPitch(false) << ']';
                }
            }
            out << '\n';
        }
        return out.str();
    }
    // The notes of a MIDI measure as notated tick:key+length.
    static std::string Notes(const CMidiMeasure* measure) {
        std::ostringstream out;
        for (int e = 0; e < measure->GetEventCount(); ++e) {
            const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
            if (note && !note->IsNoteOff())
                out << note->GetNotatedTimeInMeasure() << ':' << note->GetKey() << '+'
                    << note->GetNotatedDuration() << ' ';
        }
        return out.str();
    }
    std::string Grid() const { return DumpGrid(*document.Grid()); }
    void ExpectModelFollowsScore() {
        EXPECT_EQ(midi_test::CheckScoreLinks(*document.midi), "");
        EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    }
};

TEST_F(MidiWriteBackGraceAndTuplet, AnUnchangedMeasureKeepsItsGraceNotesAndTriplet) {
    const std::string notation = Notation(document.Measure(0, 0));
    const std::string notes = Notes(MidiMeasure(0, 0));
    ASSERT_EQ(notes.substr(0, 34), "0:74+20 0:71+120 120:67+40 160:69+");
    const std::string gridBefore = Grid();

    Edit([&] { WriteMidiMeasuresToScore({MidiMeasure(0, 0)}, &transaction); });

    EXPECT_EQ(Notation(document.Measure(0, 0)), notation);
    EXPECT_EQ(Notes(MidiMeasure(0, 0)), notes);
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(*document.midi)), midi_test::Lines(Table()));
    ExpectModelFollowsScore();
    const std::string gridAfter = Grid();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Grid(), gridBefore);
    EXPECT_EQ(Notation(document.Measure(0, 0)), notation);
    ExpectModelFollowsScore();
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Grid(), gridAfter);
    EXPECT_EQ(Notation(document.Measure(0, 0)), notation);
    ExpectModelFollowsScore();
}

// The measure with the grace note before the beat, written together with the measure before it.
TEST_F(MidiWriteBackGraceAndTuplet, AGraceNoteBeforeTheBeatStaysBeforeItsNote) {
    const std::string first = Notation(document.Measure(0, 0));
    const std::string second = Notation(document.Measure(1, 0));
    const std::string rows = midi_test::Lines(midi_test::TableRows(*document.midi));

    Edit([&] { WriteMidiMeasuresToScore({MidiMeasure(0, 0), MidiMeasure(1, 0)}, &transaction); });

    EXPECT_EQ(Notation(document.Measure(0, 0)), first);
    EXPECT_EQ(Notation(document.Measure(1, 0)), second);
    EXPECT_EQ(midi_test::Lines(midi_test::TableRows(*document.midi)), rows);
    ExpectModelFollowsScore();
}

TEST_F(MidiWriteBackGraceAndTuplet, DeletingANoteOfTheTripletLeavesARestInTheTuplet) {
    const std::string notation = Notation(document.Measure(0, 0));
    const std::string notes = Notes(MidiMeasure(0, 0));
    CMidiNote* a4 = nullptr;
    for (int e = 0; e < MidiMeasure(0, 0)->GetEventCount(); ++e) {
        auto* note = dynamic_cast<CMidiNote*>(MidiMeasure(0, 0)->GetEvent(e));
        if (note && !note->IsNoteOff() && note->GetKey() == 69)
            a4 = note;
    }
    ASSERT_NE(a4, nullptr);
    std::vector<CMidiMeasure*> affected;
    CollectTouchedMeasures(a4, affected);
    ASSERT_TRUE(a4->Remove(&direct));
    const std::string gridBefore = Grid();

    Edit([&] { WriteMidiMeasuresToScore(affected, &transaction); });

    // The A4 (key 69) gives way to an eighth rest inside the triplet; the grace D5, the quarter B4, the
    // triplet's G4 and B4 and the half D5 stay as they were.
    std::string expected = notation;
    const std::string a4Chord = "chord5.0 tuplet 3:2 [69]";
    ASSERT_NE(expected.find(a4Chord), std::string::npos) << expected;
    expected.replace(expected.find(a4Chord), a4Chord.size(), "rest5.0 tuplet 3:2");
    EXPECT_EQ(Notation(document.Measure(0, 0)), expected);
    std::string expectedNotes = notes;
    expectedNotes.erase(expectedNotes.find("160:69+40 "), 10);
    EXPECT_EQ(Notes(MidiMeasure(0, 0)), expectedNotes);
    ExpectModelFollowsScore();

    const std::string gridAfter = Grid();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Grid(), gridBefore);
    EXPECT_EQ(Notation(document.Measure(0, 0)), notation);
    ExpectModelFollowsScore();
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Grid(), gridAfter);
    EXPECT_EQ(Notation(document.Measure(0, 0)), expected);
    ExpectModelFollowsScore();
}

} // namespace
