// Loading the System Manager for the current printed system of the long benchmark score: the dialog is made
// on the editor, reads every staff of the score and the current system's state, fills its list and lays out
// its row boxes; then it is destroyed unshown.

#include <memory>

#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "score/structure/Score.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/ui/score/QuietEditorView.h"
#include "ui/dialogs/structure/SystemDlg.h"
#include "ui/score/ScoreEditor.h"

namespace {

void BM_SystemManagerLoad(benchmark::State& state) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, false);
    ShapeBenchScorePages(*score);
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);
    CQuietEditorView view;
    auto editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
    // A printed system in the middle of the score.
    editor->SetIndices(score->GetPageCount() / 2, 4, 0);
    editor->RefreshLayoutState();
    int rows = 0;
    for (auto _ : state) {
        CZudSystemDlg dialog(false);
        dialog.SetEditor(editor.get());
        dialog.InitDialog();
        rows = dialog.GetModel()->GetListCount();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != tagBenchScoreShape::kStaves)
        state.SkipWithError("the dialog did not list the score's staves");
    editor.reset();
}
BENCHMARK(BM_SystemManagerLoad)->Unit(benchmark::kMillisecond);

} // namespace
