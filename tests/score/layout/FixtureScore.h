#pragma once

#include "tests/score/structure/GridTestDocument.h"

// The layout fixture: one part of a treble and a bass staff joined by a brace and by their barlines, 60
// columns of 20000 units (three to a Letter line, eight lines to a page: three pages), a start-repeat and an
// end-repeat barline in the middle and a final barline, laid out when built.
struct FixtureScore : CGridTestDocument {
    static constexpr int kColumns = 60;
    static constexpr int32_t kColumnWidth = 20000;
    static constexpr int32_t kSpaceAbove = 1500;
    static constexpr int32_t kSpaceBelow = 1500;
    static constexpr int kRepeatStart = 12; // the column whose left barline opens a repeat
    static constexpr int kRepeatEnd = 15;   // the column whose right barline closes it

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
