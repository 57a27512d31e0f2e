#pragma once

#include "platform/TextMeasurer.h"
#include "score/model/TextChunk.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "tests/score/layout/FixtureScore.h"

// The layout fixture with its texts: a title and a composer shown on the first page, named staves with
// abbreviations (part names and abbreviations by document setting 8240, at 0), room for the names before
// every printed system, and a two-line text symbol above the treble staff of the first measure; its texts
// measured with the measurer and laid out again.
struct TextFixtureScore : FixtureScore {
    static constexpr const char* kTitle = "Sonatina";
    static constexpr const char* kComposer = "A. Composer";
    static constexpr const char* kTextLines[2] = {"dolce", "sempre legato"};
    static constexpr int32_t kTextId = 950001;
    static constexpr int32_t kTextPosition = 0x2000;
    static constexpr int32_t kLeftIndent = 8000;
    static constexpr int32_t kNamePosition = 200;

    explicit TextFixtureScore(ITextMeasurer& measurer, int32_t partNames = 0) {
        settings.AddInt(8240, false, partNames);
        score->SetTitleAndComposer(kTitle, kComposer);
        CPart* part = score->GetPart(0);
        part->SetName("Piano");
        part->SetParamDirect(CPart::ParamShowTitle, 1);
        part->SetParamDirect(CPart::ParamShowComposer, 1);
        CSystemManager* grid = Grid();
        grid->GetStaff(0)->SetNameText("Upper");
        grid->GetStaff(0)->SetAbbreviationText("Up.");
        grid->GetStaff(1)->SetNameText("Lower");
        grid->GetStaff(1)->SetAbbreviationText("Lo.");
        for (int c = 0; c < kColumns; ++c) {
            grid->GetSystem(c)->SetPropertyValue(CSystem::PropertyLeftIndent, kLeftIndent);
            grid->GetSystem(c)->SetPropertyValue(CSystem::PropertyNamePosition, kNamePosition);
        }
        CreateMeasureChunk(CTextChunk::kTag, kTextId, Measure(0, 0), kTextPosition, 0);
        text = dynamic_cast<CTextChunk*>(Measure(0, 0)->FindChunkById(kTextId));
        CTextData data;
        data.SetLines({kTextLines[0], kTextLines[1]});
        text->SetTextData(data);
        score->UpdateTextExtents(measurer);
        score->Relayout(nullptr);
    }

    CTextChunk* text = nullptr;
};
