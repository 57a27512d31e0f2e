// Selecting, copying and pasting on the long benchmark score (100 pages of 40 bar columns on 4 staves): one
// rubber-band move of a drag over a whole page, Select All plus Copy of the whole part, and pasting one
// page's 40 copied columns at a barline.

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "bench/EditBenchDocument.h"
#include "midi/model/MidiInstrumentList.h"
#include "platform/RecordingDrawContext.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/PasteOptions.h"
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
#include "ui/score/PasteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreSelection.h"

namespace {

// The benchmark score laid out on its pages, as the editor and the paste need it.
class CSelectionBenchDocument : public CEditBenchDocument {
public:
    CSelectionBenchDocument() {
        ShapeBenchScorePages(*score);
        score->Relayout(nullptr);
    }
    CPart* Part() const { return score->GetPart(0); }
};

// The view of the editor: a client area that holds every page, no scrolling, and the program's
// clipboard. With a back buffer, highlights draw into it through a painter taken for each symbol, as the
// score view draws them; without one the view cannot draw and only the selection's own work is left.
class CBenchView : public CQuietEditorView {
public:
    IDrawContext* GetDirectDC() override {
        if (backBuffer.isNull() || dc != nullptr)
            return nullptr;
        painter = std::make_unique<QPainter>(&backBuffer);
        dc = std::make_unique<CQtDrawContext>(*painter, false);
        return dc.get();
    }
    void ReleaseDirectDC(IDrawContext* released) override {
        if (released == nullptr || released != dc.get())
            return;
        dc.reset();
        painter.reset();
    }
    tagLayoutRect GetClientRect() const override { return {0, 0, 1 << 20, 1 << 20}; }
    CPasteManager* GetPasteManager() const override { return manager; }

    QImage backBuffer;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<CQtDrawContext> dc;
    CPasteManager* manager = nullptr;
};

// A laid-out benchmark document with an editor in Select mode, drawn once as the view does before the first
// press (the staff lines then hold their items).
struct SEditorBench {
    // The view's zoom at 100 % on a 96-dpi screen (device pixels per 100 page units).
    static constexpr double kZoom = 96.0 * 100.0 / 9144.0;

    CSelectionBenchDocument document;
    CBenchView view;
    CPaletteManager palette;
    CPasteManager manager;
    CScoreEditor editor{document.score.get(), &document.transaction, &view};

    SEditorBench() {
        view.manager = &manager;
        editor.SetPalette(&palette);
        editor.SetZoom(kZoom);
        editor.RefreshLayoutState();
        CRecordingDrawContext screen;
        editor.DrawScore(screen, tagLayoutRect{});
        palette.SetToolMode(CPaletteManager::ModeSelect);
        // A paste at a barline inserts the copied columns after it, without asking.
        manager.SetShowDialog(false);
        manager.GetOptions().bytes[tagPasteOptions::InsertNewBars] = 1;
        manager.GetOptions().bytes[tagPasteOptions::BeforeBarline] = 0;
    }
};

// One move of a left drag whose band covers the whole first page: each move goes between the page's
// bottom-right corner and a point a little inside it, so that every move changes what the band holds, and
// the selection in progress is rebuilt from the band and highlighted. Argument 1: the highlights draw into
// the view's back buffer; 0: the view has no surface to draw on (the selection's work alone).
void BM_DragMoveOverFullPage(benchmark::State& state) {
    SEditorBench bench;
    CScoreEditor& editor = bench.editor;
    const tagLayoutRect page = editor.GetPainter().GetPageDeviceRect(0);
    if (state.range(0) != 0) {
        bench.view.backBuffer = QImage(page.right + 1, page.bottom + 1, QImage::Format_RGB32);
        bench.view.backBuffer.fill(Qt::white);
    }
    editor.OnLButtonDown(page.left, page.top, CScoreEditor::kLeftButtonFlag);
    // 15 % in from the page's right and bottom edges: the band then leaves out part of every printed
    // system's last column and of the last system.
    const int32_t insetX = (page.right - page.left) * 15 / 100;
    const int32_t insetY = (page.bottom - page.top) * 15 / 100;
    bool inside = false;
    size_t held = 0;
    for (auto _ : state) {
        const int32_t x = inside ? page.right - insetX : page.right;
        const int32_t y = inside ? page.bottom - insetY : page.bottom;
        editor.OnMouseMove(x, y, CScoreEditor::kLeftButtonFlag);
        inside = !inside;
        if (const CScoreSelection* selection = editor.GetSelectionInProgress())
            held = std::max(held, selection->GetPlacedChunks().size());
    }
    // The pages the band's symbols lie on: 1, the band's own.
    std::set<const CScorePage*> bandPages;
    if (const CScoreSelection* selection = editor.GetSelectionInProgress())
        for (const CChunkHitRect* record : selection->GetPlacedChunks())
            bandPages.insert(record->GetStaffLine()->GetSystemLine()->GetPage());
    state.counters["bandPages"] = double(bandPages.size());
    editor.OnLButtonUp(editor.MakePointerRecord(page.right, page.bottom));
    state.counters["symbols"] = double(held);
    const CScorePage* first = bench.document.score->GetPage(0);
    int columns = 0;
    for (int l = 0; l < first->GetLineCount(); ++l)
        columns += first->GetLine(l)->GetColumnCount();
    state.counters["columns"] = double(columns);
    state.counters["lines"] = double(first->GetLineCount());
    state.counters["pages"] = double(bench.document.score->GetPageCount());
}
BENCHMARK(BM_DragMoveOverFullPage)->ArgName("drawn")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Select All over the whole part, then the copy of the part's selection into the program's clipboard, as the
// Copy command does.
void BM_SelectAllAndCopyWholeScore(benchmark::State& state) {
    SEditorBench bench;
    CScoreEditor& editor = bench.editor;
    CPart* part = bench.document.Part();
    for (auto _ : state) {
        editor.SelectAllInPart();
        if (CPasteManager::CountPartsWithSelection(*bench.document.score) == 1)
            bench.manager.Copy(*part, true, true);
        state.PauseTiming();
        editor.ResetSelectionState(true);
        state.ResumeTiming();
    }
    const CSystemManager* clipboard =
        bench.manager.GetClipboardPart() ? bench.manager.GetClipboardPart()->GetSystemManager() : nullptr;
    state.counters["columns"] = clipboard ? double(clipboard->GetSystemCount()) : 0.0;
}
BENCHMARK(BM_SelectAllAndCopyWholeScore)->Unit(benchmark::kMillisecond);

// One page's 40 columns copied, then pasted as new bars after the barline of column 40 in one undo step; the
// paste is undone between iterations.
void BM_Paste40ColumnsAtBarline(benchmark::State& state) {
    SEditorBench bench;
    CScoreEditor& editor = bench.editor;
    CSelectionBenchDocument& document = bench.document;
    CSystemManager* grid = document.Part()->GetSystemManager();
    editor.SelectMeasureRange(0, tagBenchScoreShape::kColumnsPerPage - 1, -1);
    CPasteManager::CountPartsWithSelection(*document.score);
    bench.manager.Copy(*document.Part(), true, true);
    editor.ResetSelectionState(true);
    const int columnsBefore = grid->GetSystemCount();
    int columnsAfter = 0;
    for (auto _ : state) {
        if (!bench.manager.PasteMeasures(*grid, tagBenchScoreShape::kColumnsPerPage, &document.transaction,
                                         false)) {
            state.SkipWithError("nothing was pasted");
            break;
        }
        state.PauseTiming();
        columnsAfter = grid->GetSystemCount();
        if (document.history.Undo() != 1 || grid->GetSystemCount() != columnsBefore) {
            state.SkipWithError("the paste was not undone");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["pasted"] = double(columnsAfter - columnsBefore);
}
BENCHMARK(BM_Paste40ColumnsAtBarline)->Unit(benchmark::kMillisecond);

} // namespace
