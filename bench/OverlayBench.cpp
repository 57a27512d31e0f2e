// The tempo and velocity overlays on the long score of the file benchmarks (one head per chord): building
// and drawing the tempo graph and the velocity bars of every staff line of one page, from cleared marks, into
// the recording backend.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"

namespace {

void BM_OverlaysOfOnePage(benchmark::State& state) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, true);
    score->Relayout(nullptr);
    CScorePage* page = score->GetPart(0)->GetPage(0);
    if (page == nullptr) {
        state.SkipWithError("the score has no page");
        return;
    }
    // The context outlives the painter, whose fonts it holds.
    CRecordingDrawContext dc;
    CScorePainter painter;
    painter.SetZoom(100);
    score->CollectPageLayouts(painter, kLayoutSingle);
    painter.Begin(&dc, false, false);
    // Drawn once as the view does: the staff lines hold their items.
    page->Draw(painter, 0, true);
    int64_t staffLines = 0;
    for (auto _ : state) {
        dc.ClearCalls();
        staffLines = 0;
        for (int l = 0; l < page->GetLineCount(); ++l) {
            CSystemLine* line = page->GetLine(l);
            std::vector<tagLineColumn> columns;
            for (int c = 0; c < line->GetColumnCount(); ++c)
                columns.push_back(line->GetColumn(c));
            for (int s = 0; s < line->GetStaffLineCount(); ++s) {
                CStaffLine* staffLine = line->GetStaffLine(s);
                staffLine->ClearVelocityMarks();
                staffLine->ClearTempoMarks();
                painter.SetCurrentStaffLine(staffLine);
                painter.UseStaffOrigin();
                staffLine->DrawVelocityOverlay(painter);
                if (s == 0)
                    staffLine->DrawTempoGraph(painter, columns, line->GetFirstSystem());
                ++staffLines;
            }
        }
    }
    state.counters["staff lines"] = double(staffLines);
    state.counters["lines drawn"] = double(dc.CountOf(DrawCall::Kind::Line));
}

} // namespace

BENCHMARK(BM_OverlaysOfOnePage)->Unit(benchmark::kMillisecond);
