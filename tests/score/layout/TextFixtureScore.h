#pragma once

#include "platform/TextMeasurer.h"
#include "score/model/TextChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "tests/score/layout/FixtureScore.h"

// The layout fixture with its texts: a title and a composer shown on the first page, named staves with
// abbreviations (part names and abbreviations by document setting 8240, at 0; lyrics shown by 8247), room for
// the names before every printed system, and a two-line text symbol above the treble staff of the first
// measure; its texts measured with the measurer and laid out again.
struct TextFixtureScore : FixtureScore {
    static constexpr const char* kTitle = "Sonatina";
    static constexpr const char* kComposer = "A. Composer";
    static constexpr const char* kTextLines[2] = {"dolce", "sempre legato"};
    static constexpr int32_t kTextId = 950001;
    static constexpr int32_t kTextPosition = 0x2000;
    static constexpr int32_t kLeftIndent = 8000;
    static constexpr int32_t kNamePosition = 200;
    static constexpr int32_t kLyricRoom = 5000;

    explicit TextFixtureScore(ITextMeasurer& measurer, int32_t partNames = 0) {
        settings.AddInt(8240, false, partNames);
        settings.AddInt(8247, false, 0);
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
            // Room for two verses under the treble staff.
            Measure(c, 0)->SetParamDirect(CMeasure::ParamDistanceBelow, kLyricRoom);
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

    // Three events on the first treble measure with two verses, "Hel-lo_ _" and "Glo ri-a", measured and
    // laid out again.
    void AddLyrics(ITextMeasurer& measurer) {
        const char* verse0[3] = {"Hel", "lo", "_"};
        const int separators0[3] = {'-', '_', ' '};
        const char* verse1[3] = {"Glo", "ri", "a"};
        const int separators1[3] = {' ', '-', ' '};
        for (int i = 0; i < 3; ++i) {
            const int32_t id = 960000 + i;
            CreateMeasureChunk(MakeTag("vert"), id, Measure(0, 0), 0x1800 + i * 0x2400, 0);
            events[i] = dynamic_cast<CVerticalEventChunk*>(Measure(0, 0)->FindChunkById(id));
            events[i]->SetLyric(CVeLyric(verse0[i], separators0[i], 0), 0);
            events[i]->SetLyric(CVeLyric(verse1[i], separators1[i], 1), 1);
        }
        score->UpdateTextExtents(measurer);
        score->Relayout(nullptr);
    }

    CTextChunk* text = nullptr;
    CVerticalEventChunk* events[3] = {};
};
