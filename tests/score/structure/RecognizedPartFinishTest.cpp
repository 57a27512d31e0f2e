// The last steps of finishing a recognised part: voices renumbered down the first column, and a tablature
// staff taking the rhythm of the notation staff above it where both hold the same music.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/TabStaffSync.h"
#include "score/model/StaffSelector.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/RecognitionFinish.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// Two staves over the columns; with tablature the lower one is a six-string tablature staff.
struct FinishGrid {
    FinishGrid(int columns, bool tablature) {
        document.AddPart(1, 2, columns);
        if (tablature) {
            EXPECT_TRUE(
                document.Grid()->GetStaff(1)->ConvertToTablature(&direct, 6, nullptr, false, nullptr));
        }
    }

    CVerticalEventChunk* Event(int column, int row, int32_t position) {
        auto event = std::make_unique<CVerticalEventChunk>(TakeNextObjectId(&document.counter));
        event->SetMeasurePosition(position);
        EXPECT_TRUE(event->AttachToMeasure(document.Measure(column, row)));
        return event.release();
    }

    // A notation chord of one head at the staff step (0 the bottom line) in the voice.
    CStemChunk* Chord(CVerticalEventChunk* event, int32_t voice, int32_t step,
                      int value = CDurationChunk::kQuarter) {
        auto chord = std::make_unique<CStemChunk>(TakeNextObjectId(&document.counter), value, 0);
        chord->SetVoiceIndex(voice);
        EXPECT_TRUE(chord->AttachToVerticalEvent(event));
        CStemChunk* added = chord.release();
        EXPECT_TRUE(added->AddNote(
            new CNoteChunk(TakeNextObjectId(&document.counter), kStaffSelectorOwn | (0x8000 + step), 0)));
        return added;
    }

    // A quarter tablature chord in voice 0 with one fret number sounding the pitch.
    CTabulatureStemChunk* TabChord(CVerticalEventChunk* event, int32_t pitch) {
        auto* chord = dynamic_cast<CTabulatureStemChunk*>(
            CTabulatureStemChunk::InsertTabulatureStemChunk(&direct, event, 0, CDurationChunk::kQuarter));
        EXPECT_NE(chord, nullptr);
        if (!chord)
            return nullptr;
        CTabulatureNoteChunk* fret = CTabulatureNoteChunk::InsertTabulatureNoteChunk(&direct, chord, 3);
        EXPECT_NE(fret, nullptr);
        if (fret)
            fret->SetMidiPitch(pitch, &direct);
        EXPECT_EQ(fret ? fret->GetMidiPitch(false) % 12 : -1, pitch % 12);
        return chord;
    }

    static int32_t PitchOf(const CStemChunk* chord) { return chord->GetNoteAt(0)->GetMidiPitch(false); }
    static int32_t StepOf(const CDurationChunk* chunk) {
        const auto* chord = dynamic_cast<const CStemChunk*>(chunk);
        return chord ? (chord->GetNoteAt(0)->GetPositionWord() & 0xFFFF) - 0x8000 : -1;
    }

    CGridTestDocument document;
    COperationTransaction direct{&document, nullptr, &document.counter};
};

} // namespace

TEST(RecognizedPartFinish, VoicesAreRenumberedDownTheFirstColumnAndAlongTheStaves) {
    FinishGrid g(2, false);
    // Every measure: voice 0 holds the low chord, voice 1 the high one; the first event of a staff orders
    // its voices highest first and the later ones follow it.
    std::vector<CVerticalEventChunk*> events;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            CVerticalEventChunk* event = g.Event(column, row, 0x2000);
            g.Chord(event, 0, 1);
            g.Chord(event, 1, 7);
            events.push_back(event);
        }
    }
    g.document.Grid()->RenumberRecognizedVoices(nullptr);
    for (const CVerticalEventChunk* event : events) {
        EXPECT_EQ(g.StepOf(event->GetVoiceChunk(0)), 7);
        EXPECT_EQ(g.StepOf(event->GetVoiceChunk(1)), 1);
    }
}

TEST(RecognizedPartFinish, TablatureTakesTheNotationRhythmAnOctaveAwayWithOneBeam) {
    FinishGrid g(1, true);
    // Notation: two beamed eighths and a quarter; tablature: three quarters an octave below.
    auto* beam = new CBeamChunkData(TakeNextObjectId(&g.document.counter));
    beam->SetStaff(g.document.Grid()->GetStaff(0));
    std::vector<CTabulatureStemChunk*> tab;
    const int32_t steps[] = {0, 2, 4};
    for (int i = 0; i < 3; ++i) {
        CStemChunk* chord = g.Chord(g.Event(0, 0, 0x1000 + 0x2000 * i), 0, steps[i],
                                    i < 2 ? CDurationChunk::kEighth : CDurationChunk::kQuarter);
        if (i < 2) {
            ASSERT_TRUE(beam->AddStem(chord));
        }
        tab.push_back(g.TabChord(g.Event(0, 1, 0x1000 + 0x2000 * i), g.PitchOf(chord) - 12));
    }
    g.document.Grid()->MatchTablatureStaves();

    EXPECT_EQ(tab[0]->GetNoteValue(), CDurationChunk::kEighth);
    EXPECT_EQ(tab[1]->GetNoteValue(), CDurationChunk::kEighth);
    EXPECT_EQ(tab[2]->GetNoteValue(), CDurationChunk::kQuarter);
    ASSERT_NE(tab[0]->GetBeam(), nullptr);
    EXPECT_EQ(tab[0]->GetBeam(), tab[1]->GetBeam()) << "one notation beam gives one tablature beam";
    EXPECT_NE(tab[0]->GetBeam(), beam);
    EXPECT_EQ(tab[0]->GetBeam()->GetStaff(), g.document.Grid()->GetStaff(1));
    EXPECT_EQ(tab[2]->GetBeam(), nullptr);
}

TEST(RecognizedPartFinish, AnExtraTablatureSliceIsSkippedButThreeLeaveTheMeasure) {
    for (int extra : {1, 3}) {
        SCOPED_TRACE(extra);
        FinishGrid g(1, true);
        // Notation eighths on three steps; the tablature has the same chords with `extra` slices of other
        // pitch classes (a semitone above a notation chord) after the first.
        std::vector<int32_t> pitches;
        for (int i = 0; i < 3; ++i)
            pitches.push_back(
                g.PitchOf(g.Chord(g.Event(0, 0, 0x1000 + 0x2000 * i), 0, 2 * i, CDurationChunk::kEighth)));
        std::vector<CTabulatureStemChunk*> matched;
        int32_t position = 0x800;
        matched.push_back(g.TabChord(g.Event(0, 1, position), pitches[0]));
        std::vector<CTabulatureStemChunk*> unmatched;
        for (int k = 0; k < extra; ++k)
            unmatched.push_back(g.TabChord(g.Event(0, 1, position += 0x800), pitches[size_t(k)] + 1));
        for (int i = 1; i < 3; ++i)
            matched.push_back(g.TabChord(g.Event(0, 1, position += 0x800), pitches[size_t(i)]));

        CTabStaffSync sync;
        EXPECT_TRUE(sync.Run(g.document.Grid()->GetStaff(1), g.document.Grid()->GetStaff(0)));
        const int expected = extra == 1 ? CDurationChunk::kEighth : CDurationChunk::kQuarter;
        for (const CTabulatureStemChunk* chord : matched)
            EXPECT_EQ(chord->GetNoteValue(), expected);
        for (const CTabulatureStemChunk* chord : unmatched)
            EXPECT_EQ(chord->GetNoteValue(), CDurationChunk::kQuarter);
    }
}

TEST(RecognizedPartFinish, SecondVoiceAndTripletsAreCopied) {
    FinishGrid g(1, true);
    // Notation: a triplet of eighths in voice 0 over a half note in voice 1 on the first event.
    std::vector<CStemChunk*> triplet;
    CVerticalEventChunk* first = g.Event(0, 0, 0x1000);
    triplet.push_back(g.Chord(first, 0, 6, CDurationChunk::kEighth));
    CStemChunk* low = g.Chord(first, 1, 0, 3);
    triplet.push_back(g.Chord(g.Event(0, 0, 0x2000), 0, 7, CDurationChunk::kEighth));
    triplet.push_back(g.Chord(g.Event(0, 0, 0x3000), 0, 8, CDurationChunk::kEighth));
    CTupletChunkData* source =
        CreateTuplet(nullptr, g.document.Measure(0, 0), 0xfff, g.document.Measure(0, 0), 0x3001);
    ASSERT_NE(source, nullptr);
    source->SetRatioByCount(3);
    for (CStemChunk* chord : triplet) {
        if (chord->GetTupletCount() == 0)
            source->Associate(nullptr, chord);
        ASSERT_EQ(chord->GetTupletCount(), 1);
    }

    // Tablature: the first slice is one chord of two fret numbers, the others one each.
    CVerticalEventChunk* tabFirst = g.Event(0, 1, 0x1000);
    CTabulatureStemChunk* both = g.TabChord(tabFirst, g.PitchOf(triplet[0]));
    CTabulatureNoteChunk* bass = CTabulatureNoteChunk::InsertTabulatureNoteChunk(&g.direct, both, 0);
    ASSERT_NE(bass, nullptr);
    bass->SetMidiPitch(g.PitchOf(low), &g.direct);
    CTabulatureStemChunk* second = g.TabChord(g.Event(0, 1, 0x2000), g.PitchOf(triplet[1]));
    CTabulatureStemChunk* third = g.TabChord(g.Event(0, 1, 0x3000), g.PitchOf(triplet[2]));

    g.document.Grid()->MatchTablatureStaves();
    // The bass fret number moved to a second-voice chord with the half note's value.
    auto* voice1 = dynamic_cast<CTabulatureStemChunk*>(tabFirst->GetVoiceChunk(1));
    ASSERT_NE(voice1, nullptr);
    EXPECT_EQ(bass->GetTabulatureStem(), voice1);
    EXPECT_EQ(voice1->GetNoteValue(), 3);
    EXPECT_EQ(both->GetNoteCount(), 1);
    // One tablature tuplet over the three matched chords.
    ASSERT_EQ(both->GetTupletCount(), 1);
    CTupletChunkData* tuplet = both->GetTupletAt(0);
    EXPECT_NE(tuplet, source);
    EXPECT_EQ(tuplet->GetActual(), source->GetActual());
    EXPECT_EQ(tuplet->GetNormal(), source->GetNormal());
    for (const CTabulatureStemChunk* chord : {both, second, third}) {
        ASSERT_EQ(chord->GetTupletCount(), 1);
        EXPECT_EQ(chord->GetTupletAt(0), tuplet);
        EXPECT_EQ(chord->GetNoteValue(), CDurationChunk::kEighth);
        EXPECT_LT(tuplet->GetStart()->GetPosition(), chord->GetPosition());
        EXPECT_GT(tuplet->GetEnd()->GetPosition(), chord->GetPosition());
    }
}

TEST(RecognizedPartFinish, EachVoiceOfTwoKeepsTheTripletReadOnItsSide) {
    FinishGrid g(1, false);
    // Three events of quarter triplets in two voices: the high chords (voice 0) under a bracket above the
    // staff, the low ones (voice 1) over a bracket below it. Both tuplets were read over all voices, so
    // before finishing every chord lies in both and would last 4/9 of a quarter.
    std::vector<CStemChunk*> high, low;
    for (int i = 0; i < 3; ++i) {
        CVerticalEventChunk* event = g.Event(0, 0, 0x1000 + 0x2000 * i);
        high.push_back(g.Chord(event, 0, 8));
        low.push_back(g.Chord(event, 1, 0));
    }
    CMeasure* measure = g.document.Measure(0, 0);
    CTupletChunkData* above = CreateTuplet(nullptr, measure, 0xfff, measure, 0x5001);
    CTupletChunkData* below = CreateTuplet(nullptr, measure, 0xfff, measure, 0x5001);
    ASSERT_NE(above, nullptr);
    ASSERT_NE(below, nullptr);
    above->SetRatioByCount(3);
    below->SetRatioByCount(3);
    constexpr int32_t kBottomLine = 0x8800000;
    below->SetBracketHeight(0, kBottomLine);
    below->SetBracketHeight(1, kBottomLine);
    g.document.Grid()->GetStaff(0)->UpdateTrillsAndTuplets();
    ASSERT_EQ(high[0]->GetTupletCount(), 2);

    g.document.Grid()->FinishRecognizedPart(&g.direct, TRecognitionFinish{}, nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (CStemChunk* chord : {high[size_t(i)], low[size_t(i)]}) {
            ASSERT_EQ(chord->GetTupletCount(), 1);
            int32_t actual = 0, normal = 0, kind = 0;
            ASSERT_TRUE(chord->GetTupletRatio(actual, normal, kind));
            EXPECT_EQ(actual, 3);
            EXPECT_EQ(normal, 2);
        }
        EXPECT_EQ(high[size_t(i)]->GetTupletAt(0), above);
        EXPECT_EQ(low[size_t(i)]->GetTupletAt(0), below);
    }
}
