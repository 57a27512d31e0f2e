#pragma once

#include <array>
#include <memory>
#include <vector>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "score/layout/PageTemplate.h"
#include "score/model/DocumentContext.h"
#include "score/model/StemChunk.h"
#include "score/structure/Score.h"
#include "tests/recognition/engine/StraightStave.h"

// A page result over two systems of one straight stave each (top lines at 300 and 600, from x 100 to 2400)
// on a 300 dpi page, each stave with a quarter chord at x 500 and one at x 900, and cursor 0 on the second
// stave.
struct TTwoSystemResultPage {
    class CCounterDocument : public CDocumentContext {
    public:
        ObjectIdCounter* GetIdCounter() override { return &counter; }
        ObjectIdCounter counter{0};
    };

    TTwoSystemResultPage() {
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(nullptr, 1, pageTemplate, 300);
        TStaveTable table;
        FillStraightStave(table.staves[0], 300);
        FillStraightStave(table.staves[1], 600);
        table.staveCount = 2;
        result->BuildMeasures(table);
        for (const int stave : {0, 1}) {
            result->SelectStaveByNumber(0, stave);
            for (const int x : {500, 900})
                chords[size_t(stave)].push_back(result->InsertStem(0, x, 4, 0, false, nullptr));
        }
    }

    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
    std::array<std::vector<CStemChunk*>, 2> chords; // per stave, left to right
};
