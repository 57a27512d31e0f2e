#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/TransposeOperation.h"

// Transpose on the long score (100 pages of 40 bar columns on 4 staves, one head in every chord): every
// measure takes a key change that moves the notes to the closest new place, as one undo group, run as the
// worker of a progress dialog. The rounds alternate between two sharps up and two sharps down, so that every
// round changes the notes and the key signatures.

namespace {

std::vector<CMeasure*> AllMeasures(CScore& score) {
    std::vector<CMeasure*> measures;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CSystemManager* grid = score.GetPart(p)->GetSystemManager();
        for (int s = 0; s < grid->GetSystemCount(); ++s) {
            CSystem* system = grid->GetSystem(s);
            for (int m = 0; m < system->GetMeasureCount(); ++m)
                measures.push_back(system->GetMeasure(m));
        }
    }
    return measures;
}

void BM_TransposeWholeScoreByKey(benchmark::State& state) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, true);
    COperationHistory history;
    COperationTransaction transaction(&document, &history, &document.counter);
    const std::vector<CMeasure*> measures = AllMeasures(*score);
    int round = 0;
    for (auto _ : state) {
        const int32_t amount = round++ % 2 == 0 ? 2 : -2;
        transaction.Begin(44184);
        CTransposeOperation operation(nullptr, measures, -1, true, false, true, CTransposeOperation::KindKey,
                                      CTransposeOperation::LinkAccidentalsToKey);
        operation.SetInterval(&transaction, amount, 2, false);
        benchmark::DoNotOptimize(RunTransposeWithProgress(operation));
        transaction.End();
    }
    state.counters["measures"] = double(measures.size());
}

} // namespace

BENCHMARK(BM_TransposeWholeScoreByKey)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
