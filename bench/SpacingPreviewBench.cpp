// One live preview of the Spacing dialog on the long benchmark score (100 pages of 40 bar columns on 4
// staves): a typed system spacing rolls the previous preview back, records the new values in the open
// group, lays the part out again and repaints.

#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "bench/EditBenchDocument.h"
#include "midi/model/MidiInstrumentList.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/ui/score/QuietEditorView.h"
#include "ui/dialogs/structure/SpacingDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {

class CSpacingBenchDocument : public CEditBenchDocument {
public:
    CSpacingBenchDocument() {
        ShapeBenchScorePages(*score);
        score->Relayout(nullptr);
    }
};

// Argument: the page (of 100) whose first printed system the dialog edits.
void BM_SpacingLivePreview(benchmark::State& state) {
    CSpacingBenchDocument document;
    CQuietEditorView view;
    CPaletteManager palette;
    CScoreEditor editor(document.score.get(), &document.transaction, &view);
    editor.SetPalette(&palette);
    editor.SetIndices(int32_t(state.range(0)), 0, 0);
    if (!editor.RefreshLayoutState()) {
        state.SkipWithError("no layout");
        return;
    }
    CZudSpacingDlg dialog;
    dialog.SetEditor(&editor);
    dialog.InitDialog();
    QLineEdit* spacing = dialog.GetEdit(CSpacingDlgModel::SystemSpacing);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        spacing->setText(odd ? "1.0" : "2.0");
    }
    const CSystemLine* line = editor.GetCurrentSystemLine();
    if (line == nullptr ||
        line->GetFirstSystem()->GetProperty(CSystem::PropertySpacing) != (odd ? 914 : 1828))
        state.SkipWithError("the preview did not reach the score");
}
BENCHMARK(BM_SpacingLivePreview)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
