#pragma once

// The layout fixture (a grand staff in 3/4, three columns to a printed line) with spanning symbols of every
// drawn kind placed on it, pieces rebuilt and the pages re-spaced so that the staff lines list them.
// Columns 0-2 are the first printed line, 3-5 the second. The spanning fixture adds an ossia staff above the
// treble, shown in column 1 only, where an ossia covers the bar.

#include <memory>
#include <vector>

#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "tests/score/layout/FixtureScore.h"

// The layout fixture with chords put into its measures by the tests: events and chords of one head in voice
// 0, beams over them, and the refresh that rebuilds and places the staves' spanning symbols.
struct ChordDrawingFixture : FixtureScore {
    CVerticalEventChunk* Event(CMeasure* measure, int32_t position) {
        auto event = std::make_unique<CVerticalEventChunk>(++counter);
        event->SetMeasurePosition(position);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(measure->AddChunk(event.release()));
        return added;
    }
    // A chord of one head at the staff step (4 the middle line) in voice 0 of a new event.
    CStemChunk* Chord(CMeasure* measure, int32_t position, int code, int dots = 0, int32_t step = 4) {
        auto chord = std::make_unique<CStemChunk>(++counter, code, dots);
        chord->CreateNote(++counter)->SetPosition(0x88000 + step, true);
        chord->SortNotes();
        CStemChunk* added = chord.get();
        int32_t voice = 0;
        added->SetVoiceIndex(voice);
        EXPECT_TRUE(Event(measure, position)->TakeVoiceChunk(chord.release(), voice));
        return added;
    }
    CBeamChunkData* Beam(std::vector<CStemChunk*> chords) {
        CBeamChunkData* beam = CreateBeamChunkData(nullptr, chords.front()->GetMeasure()->GetStaff());
        for (CStemChunk* chord : chords)
            EXPECT_TRUE(beam->AddStem(chord));
        beam->SetBeginHeight(0x8800C00);
        beam->SetEndHeight(0x8800E00);
        return beam;
    }
    void Refresh() { Refresh(*score); }
    // Rebuilds the spanning symbols of every staff of the score's first part and re-spaces its pages, twice,
    // so that pieces placed by the first pass see the extents of the second.
    static void Refresh(CScore& score) {
        CSystemManager* grid = score.GetPart(0)->GetSystemManager();
        for (int pass = 0; pass < 2; ++pass) {
            for (int s = 0; s < grid->GetStaffCount(); ++s) {
                CStaff* staff = grid->GetStaff(s);
                staff->RefreshLongChunks();
                for (int i = 0; i < staff->GetLongChunkCount(); ++i)
                    staff->GetLongChunk(i)->UpdatePieceExtents();
            }
            score.RelayoutPages();
        }
    }
};

struct SpanningDrawingFixture : ChordDrawingFixture {
    static constexpr int kOssia = 0;
    static constexpr int kTreble = 1;
    static constexpr int kBass = 2;
    static constexpr int kOssiaColumn = 1;

    SpanningDrawingFixture() {
        // The ossia staff: hidden measures but the one its ossia covers, with the treble's distances.
        CStaff* ossiaStaff = Grid()->CreateStaff(0, 1, kOssia);
        ossiaStaff->FillMissingMeasures();
        for (int c = 0; c < ossiaStaff->GetMeasureCount(); ++c) {
            CMeasure* measure = ossiaStaff->GetMeasure(c);
            measure->SetParamDirect(CMeasure::ParamDistanceAbove, kSpaceAbove);
            measure->SetParamDirect(CMeasure::ParamDistanceBelow, kSpaceBelow);
            measure->SetVisibleDirect(c == kOssiaColumn);
        }
        // A new staff changes the printed lines: the part is paginated again, as an edit that adds a staff
        // does, so that the lines hold a staff line for the ossia staff.
        score->Relayout(nullptr);
        ossia = CreateOssia(nullptr, Measure(kOssiaColumn, kOssia), 0, Measure(kOssiaColumn, kOssia), 0x7FFF);
        settings.AddInt(8208, false, 0); // "Triplet Angle": "Flat"
        settings.AddInt(8209, false, 0); // "Inside Bracket": off
        accelerando = CreateAccelerando(nullptr, Measure(0, kTreble), 0x1000, Measure(1, kTreble), 0x4000,
                                        CAccelerandoChunkData::kTypeAccelerando);
        ritenuto = CreateAccelerando(nullptr, Measure(4, kTreble), 0x1000, Measure(5, kTreble), 0x6000,
                                     CAccelerandoChunkData::kTypeRitenuto);
        ritenuto->SetUncommonName("slower");
        crescendo = CreateHairpin(nullptr, Measure(1, kTreble), 0x2000, Measure(3, kTreble), 0x4000,
                                  CDynamicsChunkData::kTypeLouder);
        decrescendo = CreateHairpin(nullptr, Measure(4, kBass), 0x1000, Measure(4, kBass), 0x7000,
                                    CDynamicsChunkData::kTypeSofter);
        written = CreateCrescendo(nullptr, Measure(0, kBass), 0x0800, Measure(2, kBass), 0x4000,
                                  CDynamicsChunkData::kTypeLouder);
        alta = CreateOctaveLine(nullptr, Measure(2, kTreble), 0x1000, Measure(3, kTreble), 0x6000,
                                CAll8ChunkData::kTypeAlta);
        bassa = CreateOctaveLine(nullptr, Measure(0, kBass), 0x1000, Measure(1, kBass), 0x6000,
                                 CAll8ChunkData::kTypeBassa);
        trill = CreateTrill(nullptr, Measure(5, kTreble), 0x0800, Measure(5, kTreble), 0x7000);
        trill->SetAccidental(CTrillChunkData::kAccidentalSharp);
        tuplet = CreateTuplet(nullptr, Measure(4, kTreble), 0x0800, Measure(4, kTreble), 0x5000);
        // The kinds anchored on chords and notes, in the treble staff: a glissando across the barline 1|2, a
        // slur over the first line, a tie across the line break, a beam across the barline 4|5 and a
        // two-chord tremolo of half notes in the bass.
        CStemChunk* glissFrom = Chord(Measure(0, kTreble), 0x5000, 4, 0, 2);
        CStemChunk* glissTo = Chord(Measure(1, kTreble), 0x1000, 4, 0, 7);
        glissando = CreateGlissando(nullptr, glissFrom->GetNoteAt(0), glissTo->GetNoteAt(0));
        slur = CreateSlurWithUndo(nullptr, Measure(0, kTreble), 0x5000, Measure(2, kTreble), 0x2000);
        CStemChunk* tieFrom = Chord(Measure(2, kTreble), 0x6000, 4);
        CStemChunk* tieTo = Chord(Measure(3, kTreble), 0x0800, 4);
        tie = CreateTie(nullptr, tieFrom->GetNoteAt(0), tieTo->GetNoteAt(0));
        beam = Beam({Chord(Measure(3, kTreble), 0x6000, 5), Chord(Measure(3, kTreble), 0x7000, 6),
                     Chord(Measure(4, kTreble), 0x0400, 6), Chord(Measure(4, kTreble), 0x0800, 5)});
        CStemChunk* first = Chord(Measure(5, kBass), 0x1000, 3, 0, 2);
        CStemChunk* second = Chord(Measure(5, kBass), 0x5000, 3, 0, 5);
        tremolo = CreateTremolo(nullptr, first, second);
        tremolo->SetProperty(CLongTremoloChunkData::kStrokesIndex, 3);
        bracketPedal = CreateLongPedal(nullptr, CLongPedalChunkData::kKindBracket, Measure(0, kBass), 0x0800,
                                       Measure(2, kBass), 0x6000);
        CreateStepWithUndo(nullptr, Measure(1, kBass), 0x4000, bracketPedal);
        slopedPedal = CreateLongPedal(nullptr, CLongPedalChunkData::kKindSloped, Measure(3, kBass), 0x0800,
                                      Measure(4, kBass), 0x4000);
        // Heights a user would drag the symbols to: hairpins and the 8vb below their staves, the written
        // crescendo between the staves, the pedal lines under the bass staff.
        crescendo->SetBasePitch(0x087FFB00);
        decrescendo->SetBasePitch(0x087FFB00);
        bassa->SetBasePitch(0x087FFA00);
        written->SetBasePitch(0x08800B00);
        for (CLongPedalChunkData* pedal : {bracketPedal, slopedPedal}) {
            pedal->SetBasePitch(0x087FF800);
            pedal->SetMainProperty(768);
        }
        Refresh();
    }

    // Page 0 (both printed lines) drawn through the painter at the zoom into the context.
    void DrawFirstPage(CScorePainter& painter, IDrawContext& dc, double zoom, bool printing) {
        painter.SetZoom(zoom);
        painter.SetProgramSettings(&settings);
        score->CollectPageLayouts(painter, kLayoutSingle);
        painter.Begin(&dc, false, printing);
        score->GetPage(0)->Draw(painter, 0, !printing);
        painter.End();
    }

    CAccelerandoChunkData* accelerando = nullptr;
    CAccelerandoChunkData* ritenuto = nullptr;
    CHairpinChunkData* crescendo = nullptr;
    CHairpinChunkData* decrescendo = nullptr;
    CCrescendoChunkData* written = nullptr;
    CAll8ChunkData* alta = nullptr;
    CAll8ChunkData* bassa = nullptr;
    CTrillChunkData* trill = nullptr;
    CTupletChunkData* tuplet = nullptr;
    CLongPedalChunkData* bracketPedal = nullptr;
    CLongPedalChunkData* slopedPedal = nullptr;
    CGlissChunkData* glissando = nullptr;
    CSlurChunkData* slur = nullptr;
    CTieChunkData* tie = nullptr;
    CBeamChunkData* beam = nullptr;
    CLongTremoloChunkData* tremolo = nullptr;
    COssiaChunkData* ossia = nullptr;
};
