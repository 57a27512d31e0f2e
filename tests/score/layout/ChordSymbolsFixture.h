#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "score/layout/PainterSettings.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/undo/OpArpeggio.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "tests/score/layout/FixtureScore.h"

// The layout fixture with chord symbols: in the first column a chord on each staff (treble steps 2, 4 and 6,
// bass steps 0, 3 and 5) with an arpeggio chain across both staves, and in the second column a guitar chord
// "Am" at its default place above the treble staff with a barre on fret 1, a finger dot, an open and a muted
// string and base fret
// 3. The document settings hold the guitar-chord and text-symbol preferences with their defaults.
struct ChordSymbolsFixture : FixtureScore {
    static constexpr int32_t kEventPosition = 0x4000;
    static constexpr int32_t kChordPosition = 0x3000;

    static constexpr int32_t OwnStep(int32_t step) { return 0x88000 + step; }

    ChordSymbolsFixture() {
        RegisterTextSymbolSettings(settings);
        CSystemManager* grid = Grid();
        int32_t id = 800000;
        treble = AddEvent(grid->GetSystem(0)->GetMeasure(0), id, {2, 4, 6});
        bass = AddEvent(grid->GetSystem(0)->GetMeasure(1), id, {0, 3, 5});
        CreateArpeggio(treble, ++id, 0);
        CreateArpeggio(bass, ++id, 1);
        upper = treble->GetArpeggio();
        lower = bass->GetArpeggio();
        upper->SetRange(OwnStep(6), OwnStep(2));
        lower->SetRange(OwnStep(5), OwnStep(0));
        upper->ConnectTo(lower, true);

        CMeasure* measure = grid->GetSystem(1)->GetMeasure(0);
        CreateMeasureChunk(CGuitarChordChunk::kTag, ++id, measure, kChordPosition, 0);
        guitarChord = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id));
        CGuitarChordData data;
        data.root = 6; // A
        SetChordField(data.quality, "m");
        data.geometry = 0x65;
        data.baseFret = 3;
        data.strings[0] = 0x5191; // a finger on fret 1 and a barre to string 5 on fret 1
        data.strings[1] = 0x0013; // a finger on fret 3
        data.strings[2] = 0x0010; // open
        data.strings[3] = 0x0020; // muted
        guitarChord->SetDescription(data, 0);

        score->RelayoutPages();
    }

    // An event at the position holding one chord with a head on each step; ids from id on.
    static CVerticalEventChunk* AddEvent(CMeasure* measure, int32_t& id,
                                         std::initializer_list<int32_t> steps) {
        auto event = std::make_unique<CVerticalEventChunk>(++id);
        event->SetMeasurePosition(kEventPosition);
        CVerticalEventChunk* added = event.get();
        measure->AddChunk(event.release());
        auto chord = std::make_unique<CStemChunk>(++id, 4, 0);
        for (int32_t step : steps)
            chord->CreateNote(++id)->SetPosition(OwnStep(step), true);
        chord->SortNotes();
        int32_t voice = -1;
        added->TakeVoiceChunk(chord.release(), voice);
        return added;
    }

    CVerticalEventChunk* treble = nullptr;
    CVerticalEventChunk* bass = nullptr;
    CArpeggioChunk* upper = nullptr;
    CArpeggioChunk* lower = nullptr;
    CGuitarChordChunk* guitarChord = nullptr;
};
