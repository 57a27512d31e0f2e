#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "score/layout/PageTemplate.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/StraightStave.h"

// A page result on a 300 dpi page over straight staves from x 100 to 2400, one system each, whose top lines
// stand at the given rows, top to bottom.
struct TStraightStavesResultPage {
    class CCounterDocument : public CDocumentContext {
    public:
        ObjectIdCounter* GetIdCounter() override { return &counter; }
        ObjectIdCounter counter{0};
    };

    explicit TStraightStavesResultPage(std::initializer_list<int> topRows) {
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(nullptr, 1, pageTemplate, 300);
        TStaveTable table;
        for (const int top : topRows)
            FillStraightStave(table.staves[std::size_t(table.staveCount++)], top);
        result->BuildMeasures(table);
    }
    CSystem* Column(int i) const { return result->GetPart()->GetSystemManager()->GetSystem(i); }

    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
};

// A page result over one system of one straight stave, lines at 300 .. 380 from x 100 to 2400, on a 300 dpi
// page, with cursor 0 on the stave.
struct TOneStaveResultPage : TStraightStavesResultPage {
    TOneStaveResultPage() : TStraightStavesResultPage({300}) { result->SelectStaveByNumber(0, 0); }
};
