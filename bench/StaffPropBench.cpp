// The staff properties of the long benchmark score: applying "5-line percussion" to one staff over the
// entire part as the progress dialog's worker (undone, untimed, between runs), and opening the dialog on a
// staff line through the editor (shown, painted offscreen and cancelled by a scripted answerer).

#include <memory>

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "bench/DialogBench.h"
#include "platform/ProgressDlg.h"
#include "platform/UiRequests.h"
#include "score/layout/StaffLine.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/ui/score/QuietEditorView.h"
#include "ui/dialogs/properties/StaffPropDlg.h"
#include "ui/score/ScoreEditor.h"

namespace {

// The long score with an editor on a printed system in its middle.
struct SStaffPropBench {
    // The score is built from document, which is declared first and so already exists here.
    SStaffPropBench() : score(BuildBenchScore(document, false)) {
        ShapeBenchScorePages(*score);
        // The page count used for the editor's place below is read from this layout, so the
        // relayout has to come before SetIndices.
        score->Relayout(nullptr);
        history.SetOwner(&document);
        transaction = std::make_unique<COperationTransaction>(&document, &history, &document.counter);
        editor = std::make_unique<CScoreEditor>(score.get(), transaction.get(), &view);
        // The middle page by whole division: 9 pages give page index 4.
        editor->SetIndices(score->GetPageCount() / 2, 4, 1);
        editor->RefreshLayoutState();
    }
    ~SStaffPropBench() { editor.reset(); }

    CBenchDocument document;
    std::unique_ptr<CScore> score;
    COperationHistory history;
    std::unique_ptr<COperationTransaction> transaction;
    CQuietEditorView view;
    // Declared last, as it holds raw pointers to the score, the transaction and the view; it has
    // to go before any of them.
    std::unique_ptr<CScoreEditor> editor;
};

// Each timed run covers making the progress dialog, running the worker and, as the dialog lives
// until the end of the loop body, destroying it after the timing resumes.
void BM_ApplyStaffPropertiesPercussion(benchmark::State& state) {
    SStaffPropBench bench;
    CStaffLine* staffLine = bench.editor->GetCurrentStaffLine();
    CStaff* staff = staffLine != nullptr ? staffLine->GetStaff() : nullptr;
    if (staff == nullptr) {
        state.SkipWithError("no current staff line");
        return;
    }
    CStaffPropDlgModel choices;
    choices.applyStaffType = true;
    choices.staffType = 9; // "5-line percussion"
    choices.scope = CStaffPropDlgModel::EntirePart;
    for (auto _ : state) {
        // The lambda captures by reference, so each run sees the staffLine fetched at the end of
        // the run before.
        CProgressDlg progress(
            [&](CProgressDlg& dialog, void*) -> int32_t {
                bench.editor->ApplyStaffProperties(&dialog, staff, staffLine, choices);
                return 1;
            },
            nullptr);
        progress.RunWorker();
        state.PauseTiming();
        if (!staff->IsPercussion())
            state.SkipWithError("the staff did not become a percussion staff");
        // Undo brings back the old staff type, so that every run converts the same staff from the
        // same state.
        bench.history.Undo();
        bench.score->Relayout(nullptr);
        bench.editor->SetIndices(bench.score->GetPageCount() / 2, 4, 1);
        bench.editor->RefreshLayoutState();
        // The layout has been made again, so the staff line is asked for anew and the old pointer
        // is not used in the next run.
        staffLine = bench.editor->GetCurrentStaffLine();
        state.ResumeTiming();
    }
}
// Three runs are fixed, so the library does not pick the number by elapsed time.
BENCHMARK(BM_ApplyStaffPropertiesPercussion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenStaffPropertiesDialog(benchmark::State& state) {
    SStaffPropBench bench;
    CStaffLine* staffLine = bench.editor->GetCurrentStaffLine();
    if (staffLine == nullptr || staffLine->GetStaff() == nullptr) {
        state.SkipWithError("no current staff line");
        return;
    }
    // Every opening ends in a cancel, so the same staff line serves all of them without an undo or
    // a new layout.
    RunOpenBench(state, [&](CShowAndCancel&) {
        benchmark::DoNotOptimize(bench.editor->StaffProperties(staffLine->GetStaff(), staffLine, 0));
    });
}
BENCHMARK(BM_OpenStaffPropertiesDialog)->Unit(benchmark::kMillisecond);

} // namespace
