#include <memory>

#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "platform/ProgressDlg.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/PageTemplateSet.h"
#include "score/structure/Score.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

// Page Setup's OK on the long score (100 pages of 40 bar columns on 4 staves): every part takes a new page
// set-up as one undo group, run as the worker of a progress dialog, with the line breaks kept. The set
// alternates between A4 portrait and Letter landscape so that every round changes the pages.

namespace {

CPageTemplateSet MakeSet(bool landscape) {
    CPageTemplateSet set;
    set.SetMode(1);
    set.SetPaper(landscape ? 0 : 1, landscape ? 1 : 0);
    for (int slot = 0; slot < 4; ++slot) {
        CPageTemplate page;
        page.SetPaper(landscape ? 0 : 1, landscape ? 1 : 0);
        set.SetFixedTemplate(slot, page);
    }
    return set;
}

void BM_ApplyPageSetupToAllParts(benchmark::State& state, bool keepLineBreaks) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, false);
    COperationHistory history;
    COperationTransaction transaction(&document, &history, &document.counter);
    const CPageTemplateSet sets[] = {MakeSet(false), MakeSet(true)};
    int round = 0;
    for (auto _ : state) {
        const CPageTemplateSet& set = sets[round++ % 2];
        transaction.Begin(44135);
        CProgressDlg worker(
            [&](CProgressDlg& progress, void*) -> int32_t {
                score->ApplyPageTemplates(&transaction, set, keepLineBreaks, &progress);
                return 1;
            },
            nullptr);
        worker.RunWorker();
        transaction.End();
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_ApplyPageSetupToAllParts, keepLineBreaks, true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ApplyPageSetupToAllParts, reflow, false)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
