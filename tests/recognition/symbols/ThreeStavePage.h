/*
 * Sets up a page result with three five-line staves for tests, with no image to recognise. The
 * constructor ties a score to its document, opens a page on the result, fills a stave table by
 * hand and passes it to BuildMeasures once all staves are in.
 */
#pragma once

#include <memory>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "score/layout/PageTemplate.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Score.h"

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// A page result with three one-stave systems, stave n at y 300 + 400 n; with firstSystemOfTwo, staves 0 and 1
// make one system.
struct CThreeStavePage {
    explicit CThreeStavePage(bool firstSystemOfTwo = false) {
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(nullptr, 1, pageTemplate, 300);
        TStaveTable table;
        for (int n = 0; n < 3; ++n) {
            TStave& stave = table.staves[size_t(table.staveCount++)];
            stave.spacing = 20;
            stave.leftEnd = 100;
            stave.rightEnd = 2400;
            stave.sectionCount = 2;
            if (firstSystemOfTwo && n < 2)
                stave.systemWord = n == 0 ? StaveSystem::NextInSystem : StaveSystem::PrevInSystem;
            for (int s = 0; s < 2; ++s) {
                TStaveLines& section = stave.sections[size_t(s)];
                section.x = s == 0 ? 100 : 2400;
                section.lineCount = 5;
                // The step of 20 equals the spacing set above: stave 1 has its lines at y 700,
                // 720, 740, 760 and 780.
                for (int i = 0; i < 5; ++i)
                    section.y[size_t(i)] = 300 + 400 * n + 20 * i;
            }
        }
        result->BuildMeasures(table);
    }

    // Members are destroyed in reverse order, so the result goes before the score whose address it
    // was given, and the score before its document.
    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
};
