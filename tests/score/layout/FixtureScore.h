#pragma once

#include <memory>
#include <vector>

#include "score/model/RestChunk.h"
#include "tests/score/structure/GridTestDocument.h"

// The layout fixture: one part of a treble and a bass staff (two sharps, 3/4) joined by a brace and by their
// barlines, 60 columns of 20000 units (three to a Letter line, eight lines to a page: three pages), a
// start-repeat and an end-repeat barline in the middle and a final barline, laid out when built. The measures
// repeat a pattern of four bars (Pattern) of chords and rests: stems up and down, flags, dots, naturals and
// flats, ledger lines above and below, and a whole-measure rest.
struct FixtureScore : CGridTestDocument {
    // One chord or rest of the pattern: its staff (0 treble, 1 bass), the event's position in the measure,
    // the note value and dots, the heads' staff steps (none for a rest, which stands on the middle line), the
    // stem direction and the lowest head's accidental.
    struct Symbol {
        int staff;
        int32_t position;
        int code;
        int dots;
        std::vector<int32_t> steps;
        bool stemDown;
        uint8_t accidental;
    };
    static constexpr uint8_t kNatural = 0x08;
    static constexpr uint8_t kFlat = 0x20;
    static constexpr int kPatternLength = 4;
    // Rests stand on the middle line.
    static constexpr int32_t kRestStep = 4;
    static constexpr int32_t kBeat1 = 0x0800;
    static constexpr int32_t kBeat2 = 0x3000;
    static constexpr int32_t kBeat3 = 0x5800;
    static constexpr int32_t kWholeMeasure = 0x4000;

    // The symbols of bar c % 4.
    static std::vector<Symbol> Pattern(int bar) {
        using D = CDurationChunk;
        switch (bar % kPatternLength) {
        case 0:
            return {{0, kBeat1, D::kQuarter, 0, {-2, 0, 2}, false, 0}, // C E G, a ledger line below
                    {0, kBeat2, D::kQuarter, 0, {}, false, 0},
                    {0, kBeat3, D::kQuarter, 0, {7}, true, kNatural},
                    {1, kBeat1, D::kHalf, 1, {0, 4}, false, 0}};
        case 1:
            return {{0, kBeat1, D::kHalf, 1, {4}, true, kFlat},
                    {1, kWholeMeasure, D::kWhole, 0, {}, false, 0}};
        case 2:
            return {{0, kBeat1, D::kEighth, 0, {10}, true, 0}, // a ledger line above, a flag
                    {0, 0x1C00, D::kEighth, 0, {}, false, 0},
                    {0, kBeat2, D::kQuarter, 0, {5}, true, kNatural},
                    {0, kBeat3, D::kQuarter, 0, {}, false, 0},
                    {1, kBeat1, D::kQuarter, 0, {-2}, false, 0},
                    {1, kBeat2, D::kQuarter, 0, {2}, false, 0},
                    {1, kBeat3, D::kQuarter, 0, {11}, true, kNatural}};
        default:
            return {{0, kBeat1, D::kHalf, 0, {}, false, 0},
                    {0, kBeat3, D::kEighth, 0, {3}, false, 0},
                    {1, kBeat1, D::kQuarter, 0, {}, false, 0},
                    {1, kBeat2, D::kHalf, 0, {6}, true, 0}};
        }
    }

    static constexpr int kColumns = 60;
    static constexpr int32_t kColumnWidth = 20000;
    static constexpr int32_t kSpaceAbove = 1500;
    static constexpr int32_t kSpaceBelow = 1500;
    static constexpr int kRepeatStart = 12; // the column whose left barline opens a repeat
    static constexpr int kRepeatEnd = 15;   // the column whose right barline closes it
    static constexpr int kSharps = 2;

    FixtureScore() {
        CPart* part = AddPart(1, 2, kColumns);
        CSystemManager* grid = part->GetSystemManager();
        grid->GetStaff(0)->SetGroupFlags(CStaff::GroupBarline | CStaff::GroupBarlineStart |
                                         CStaff::GroupBrace | CStaff::GroupBraceStart);
        grid->GetStaff(1)->SetGroupFlags(CStaff::GroupBarline | CStaff::GroupBarlineEnd | CStaff::GroupBrace |
                                         CStaff::GroupBraceEnd);
        for (int c = 0; c < kColumns; ++c) {
            CSystem* system = grid->GetSystem(c);
            system->SetWidthValue(kColumnWidth);
            for (int s = 0; s < 2; ++s) {
                CMeasure* measure = system->GetMeasure(s);
                measure->SetVisibleDirect(true);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, kSpaceAbove);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, kSpaceBelow);
            }
        }
        // Treble and bass clefs, two sharps on both staves, 3/4.
        int32_t id = 900000;
        AddClef(*grid->GetSystem(0)->GetMeasure(0), ++id, 0, CClefChunk::KindTreble);
        AddClef(*grid->GetSystem(0)->GetMeasure(1), ++id, 0, CClefChunk::KindBass);
        for (int s = 0; s < 2; ++s) {
            CKeySignatureChunk* key = InsertKeySignature(nullptr, ++id, grid->GetSystem(0)->GetMeasure(s));
            key->SetKey(kSharps, CKeySignatureChunk::kSharps, 0);
            for (int c = 1; c < kColumns; ++c)
                key->AddMeasure(grid->GetSystem(c)->GetMeasure(s));
        }
        CTimeSignatureChunk* time = InsertTimeSignature(nullptr, grid->GetSystem(0), ++id);
        time->SetMeter(3, 4, 1);
        grid->PropagateTimeSignatures();
        grid->GetSystem(kRepeatStart)
            ->GetLeftBarline()
            ->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatStart);
        grid->GetSystem(kRepeatEnd)
            ->GetRightBarline()
            ->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatEnd);
        grid->GetLastSystem()->GetRightBarline()->SetParam(CBarlineChunk::ParamType,
                                                           CBarlineChunk::TypeFinal);
        for (int c = 0; c < kColumns; ++c)
            for (const Symbol& symbol : Pattern(c))
                AddSymbol(*grid->GetSystem(c)->GetMeasure(symbol.staff), symbol, id);
        score->SetViewArrangement(1);
    }

    // Adds the symbol's chord or rest in voice 0 of a new event at its position.
    static void AddSymbol(CMeasure& measure, const Symbol& symbol, int32_t& id) {
        auto event = std::make_unique<CVerticalEventChunk>(++id);
        event->SetMeasurePosition(symbol.position);
        CVerticalEventChunk* added = event.get();
        measure.AddChunk(event.release());
        int32_t voice = 0;
        if (symbol.steps.empty()) {
            auto rest = std::make_unique<CRestChunk>(++id, symbol.code, symbol.dots);
            rest->SetPosition(0x88000 + kRestStep);
            added->TakeVoiceChunk(rest.release(), voice);
            return;
        }
        auto chord = std::make_unique<CStemChunk>(++id, symbol.code, symbol.dots);
        if (symbol.stemDown)
            chord->SetStemLength(-CStemChunk::kDefaultStemLength);
        for (int32_t step : symbol.steps) {
            CNoteChunk* head = chord->CreateNote(++id);
            head->SetPosition(0x88000 + step, true);
            if (step == symbol.steps.front())
                head->SetAccidentalFlags(symbol.accidental);
        }
        chord->UpdateNotes();
        added->TakeVoiceChunk(chord.release(), voice);
    }
};
