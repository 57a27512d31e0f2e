// Layout of a generated part of 100 Letter pages (a braced two-staff part, three columns to a line, eight
// lines to a page): pagination, registration of the pages with the painter, and drawing every page through
// the recording backend, each phase timed on its own.

#include <memory>

#include <benchmark/benchmark.h>

#include "midi/model/MidiInstrumentList.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/model/BarlineChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

constexpr int kPages = 100;
constexpr int kColumns = kPages * 8 * 3;

class CBenchDocument : public CDocumentContext {
public:
    CBenchDocument() : instruments(&counter), score(std::make_unique<CScore>()) {
        settings.CreatePreferenceSet(false);
        score->SetDocument(this);
        auto part = std::make_unique<CPart>(1);
        part->SetScore(score.get());
        CSystemManager* grid = part->GetSystemManager();
        grid->CreateStaff(0, 0, 0);
        grid->CreateStaff(0, 0, 1);
        grid->GetStaff(0)->SetGroupFlags(CStaff::GroupBarline | CStaff::GroupBarlineStart |
                                         CStaff::GroupBrace | CStaff::GroupBraceStart);
        grid->GetStaff(1)->SetGroupFlags(CStaff::GroupBarline | CStaff::GroupBarlineEnd | CStaff::GroupBrace |
                                         CStaff::GroupBraceEnd);
        for (int c = 0; c < kColumns; ++c) {
            CSystem* system = grid->InsertSystemAt(c, 20000, CBarlineChunk::TypeSingle);
            for (int s = 0; s < 2; ++s) {
                CMeasure* measure = system->GetMeasure(s);
                measure->SetVisibleDirect(true);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, 1500);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, 1500);
            }
        }
        this->part = part.get();
        score->AddPart(std::move(part));
    }
    ~CBenchDocument() override { score.reset(); }

    CScore* GetScore() override { return score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    IPropertiesOwner* GetSettings() override { return &settings; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    ObjectIdCounter counter{0};
    IPropertiesOwner settings;
    CMidiInstrumentList instruments;
    std::unique_ptr<CScore> score;
    CPart* part = nullptr;
};

CBenchDocument& Document() {
    static CBenchDocument document;
    return document;
}

void BM_Paginate(benchmark::State& state) {
    CBenchDocument& document = Document();
    for (auto _ : state)
        document.part->Paginate(false);
    state.counters["pages"] = document.part->GetPageCount();
}
BENCHMARK(BM_Paginate)->Unit(benchmark::kMillisecond);

void BM_RegisterPages(benchmark::State& state) {
    CBenchDocument& document = Document();
    document.part->Paginate(false);
    CScorePainter painter;
    painter.SetZoom(100);
    for (auto _ : state)
        document.score->CollectPageLayouts(painter, kLayoutVertical);
    state.counters["pages"] = double(painter.GetPages().size());
}
BENCHMARK(BM_RegisterPages)->Unit(benchmark::kMillisecond);

void BM_DrawPages(benchmark::State& state) {
    CBenchDocument& document = Document();
    document.part->Paginate(false);
    CScorePainter painter;
    painter.SetZoom(100);
    document.score->CollectPageLayouts(painter, kLayoutVertical);
    CRecordingDrawContext dc;
    for (auto _ : state) {
        dc.ClearCalls();
        painter.Begin(&dc, false, true);
        document.score->DrawPages(painter, false);
        painter.End();
    }
    state.counters["calls"] = double(dc.GetCalls().size());
}
BENCHMARK(BM_DrawPages)->Unit(benchmark::kMillisecond);

} // namespace
