// Inserting a note into a part of 10 pages (the long benchmark score cut to its first 400 bar columns), the
// part laid out again as the Insert press does; the insertion is undone between iterations.

#include <memory>

#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "bench/EditBenchDocument.h"
#include "midi/model/MidiInstrumentList.h"
#include "platform/RecordingDrawContext.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePainter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/ui/score/QuietEditorView.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {

// The benchmark score cut to 10 pages, with what an edit needs of its document: an instrument list and an
// undo history.
class CInsertBenchDocument : public CEditBenchDocument {
public:
    static constexpr int kColumns = 10 * tagBenchScoreShape::kColumnsPerPage;

    CInsertBenchDocument() {
        CSystemManager* grid = score->GetPart(0)->GetSystemManager();
        while (grid->GetSystemCount() > kColumns)
            grid->RemoveSystem(grid->GetSystem(grid->GetSystemCount() - 1), false, nullptr);
        // Four columns to a printed system and ten systems of four staves to a page, as the selection
        // benchmark lays the long score out: 40 columns a page.
        for (int column = 0; column < grid->GetSystemCount(); ++column) {
            CSystem* system = grid->GetSystem(column);
            system->SetWidthValue(16000);
            for (int row = 0; row < system->GetMeasureCount(); ++row) {
                CMeasure* measure = system->GetMeasure(row);
                measure->SetParamDirect(CMeasure::ParamLineSpacing, 400);
                measure->SetParamDirect(CMeasure::ParamDistanceAbove, 245);
                measure->SetParamDirect(CMeasure::ParamDistanceBelow, 245);
            }
        }
        score->Relayout(nullptr);
    }
};

void BM_InsertNoteWithRelayout(benchmark::State& state) {
    CInsertBenchDocument document;
    CQuietEditorView view;
    CPaletteManager palette;
    CScoreEditor editor(document.score.get(), &document.transaction, &view);
    editor.SetPalette(&palette);
    editor.SetZoom(96.0 * 100.0 / 9144.0);
    editor.RefreshLayoutState();
    CRecordingDrawContext screen;
    editor.DrawScore(screen, tagLayoutRect{});
    // The first staff of the first page is the current one; the note goes between its first two chords.
    const PainterStaffRecord staff = editor.GetPainter().GetPages()[0].staffs[0];
    const int32_t x = staff.originX + staff.width / 20;
    const int32_t position = 0x80000 | (0x8000 + 6);
    if (editor.GetCurrentStaffLine() == nullptr) {
        state.SkipWithError("no current staff line");
        return;
    }
    int inserted = 0;
    for (auto _ : state) {
        inserted += editor.InsertNoteAtPoint(x, 4, position, 0, false, false, false) >= 0;
        editor.EnsureLayoutCurrent();
        state.PauseTiming();
        document.history.Undo();
        editor.EnsureLayoutCurrent();
        state.ResumeTiming();
    }
    state.counters["inserted"] = double(inserted);
    state.counters["pages"] = double(document.score->GetPageCount());
}
BENCHMARK(BM_InsertNoteWithRelayout)->Unit(benchmark::kMillisecond);

} // namespace
