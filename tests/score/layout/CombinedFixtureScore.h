#pragma once

#include <cstdint>

#include "score/model/MidiChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/structure/Staff.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/ChordSymbolsFixture.h"
#include "tests/score/layout/TextFixtureScore.h"

// The combined symbol fixture: the text fixture (title, composer, named staves with abbreviations, a two-line
// text symbol) with two verses on the first treble measure's events ("Hel-lo_ _" and "Glo ri-a"), an
// arpeggio chain across the treble and bass staves of the second column, a guitar chord "Am" with a barre and
// base fret 3 in the third, a six-line tablature staff below the bass staff holding fret numbers in voices 0
// and 1, a program change, a controller and a meta text in the first treble measure, and a second part
// named "Violin". Measured with the measurer and laid out when built.
struct CombinedFixture : TextFixtureScore {
    static constexpr int32_t kEventPosition = 0x4000;
    static constexpr int32_t kProgram = 41;
    static constexpr int32_t kController = 7;
    static constexpr int32_t kControllerValue = 100;
    static constexpr const char* kMetaText = "cue";

    explicit CombinedFixture(ITextMeasurer& measurer) : TextFixtureScore(measurer) {
        RegisterTextSymbolSettings(settings);
        // Two verses on the three events of the first treble measure: "Hel-lo_ _" and "Glo ri-a".
        const char* verse0[3] = {"Hel", "lo", "_"};
        const int separators0[3] = {'-', '_', ' '};
        const char* verse1[3] = {"Glo", "ri", "a"};
        const int separators1[3] = {' ', '-', ' '};
        int found = 0;
        for (int i = 0; i < Measure(0, 0)->GetChunkCount() && found < 3; ++i) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(Measure(0, 0)->GetChunk(i));
            if (!event)
                continue;
            events[found] = event;
            event->SetLyric(CVeLyric(verse0[found], separators0[found], 0), 0);
            event->SetLyric(CVeLyric(verse1[found], separators1[found], 1), 1);
            ++found;
        }
        CSystemManager* grid = Grid();
        int32_t id = 980000;
        // The arpeggio chain on chords of both staves in the second column.
        CVerticalEventChunk* treble = ChordSymbolsFixture::AddEvent(Measure(1, 0), id, {2, 4, 6});
        CVerticalEventChunk* bass = ChordSymbolsFixture::AddEvent(Measure(1, 1), id, {0, 3, 5});
        CreateArpeggio(treble, ++id, 0);
        CreateArpeggio(bass, ++id, 1);
        treble->GetArpeggio()->ConnectTo(bass->GetArpeggio(), true);

        // "Am" with a barre on fret 1 from base fret 3, above the treble staff of the third column.
        CreateMeasureChunk(CGuitarChordChunk::kTag, ++id, Measure(2, 0), 0x3000, 0);
        guitarChord = dynamic_cast<CGuitarChordChunk*>(Measure(2, 0)->FindChunkById(id));
        CGuitarChordData chord;
        chord.root = 6;
        SetChordField(chord.quality, "m");
        chord.geometry = 0x65;
        chord.baseFret = 3;
        chord.strings[0] = 0x5191;
        chord.strings[1] = 0x0013;
        chord.strings[2] = 0x0010;
        chord.strings[3] = 0x0020;
        guitarChord->SetDescription(chord, 0);

        // A six-line tablature staff below the bass staff with fret numbers in voices 0 and 1.
        COperationTransaction direct{this, nullptr, &counter};
        tab = grid->InsertStaff(&direct, 0, 2);
        for (int c = 0; c < kColumns; ++c)
            Measure(c, 2)->SetVisibleDirect(true);
        tab->ConvertToTablature(&direct, 6, nullptr, false, nullptr);
        CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(&direct, Measure(0, 2), 0x1000);
        for (int voice = 0; voice < 2; ++voice) {
            auto* chordIn =
                dynamic_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertTabulatureStemChunk(
                    &direct, event, voice, CDurationChunk::kQuarter));
            for (int string = voice * 3; string < voice * 3 + 2; ++string) {
                CTabulatureNoteChunk* note =
                    CTabulatureNoteChunk::InsertTabulatureNoteChunk(&direct, chordIn, string);
                note->SetParam(CTabulatureNoteChunk::ParamFret, string + 2);
            }
        }

        // MIDI events of the first treble measure.
        InsertProgramChangeChunk(&direct, Measure(0, 0), ++id, 0, 0, kProgram);
        InsertControlEvChunk(&direct, Measure(0, 0), ++id, 21504, 0, kController, kControllerValue);
        InsertMetaTextChunk(&direct, Measure(0, 0), ++id, 1, 0, kMetaText);

        // The second part, named.
        AddPart(2, 1, 4)->SetName("Violin");
        score->UpdateTextExtents(measurer);
        score->Relayout(nullptr);
    }

    CGuitarChordChunk* guitarChord = nullptr;
    CStaff* tab = nullptr;
};
