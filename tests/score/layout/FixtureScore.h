#pragma once

#include "tests/score/structure/GridTestDocument.h"

// The layout fixture: one part of a treble and a bass staff (two sharps, 3/4) joined by a brace and by their
// barlines, 60 columns of 20000 units (three to a Letter line, eight lines to a page: three pages), a
// start-repeat and an end-repeat barline in the middle and a final barline, laid out when built.
struct FixtureScore : CGridTestDocument {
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
        score->SetViewArrangement(1);
    }
};
