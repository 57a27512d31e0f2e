// Printing the first 10 pages of the long benchmark score (100 pages of 40 bar columns on 4 staves) to a PDF
// printer through the score view's print job: prepare (a direct job on the view's print target), begin
// (the score laid out again and the print painter made), one page after another, end.

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QFontDatabase>
#include <QPrinter>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "bench/BenchScore.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Score.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPrintedPages = 10;

class CPrintSettings : public IPropertiesOwner {
public:
    CPrintSettings() { RegisterProgramSettings(*this); }
};

// The benchmark score in a program document, shown in one score window of a main window.
struct SPrintBench {
    CBenchDocument ids;
    CQuillora4Doc document;
    CPrintSettings settings;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CQuillora4View* view = nullptr;

    SPrintBench() {
        std::unique_ptr<CScore> score = BuildBenchScore(ids, true);
        ShapeBenchScorePages(*score);
        document.SetScore(std::move(score));
        document.GetIdCounter()->store(ids.counter.load());
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, settings, &palette);
    }
};

void BM_PrintFirstTenPagesToPdf(benchmark::State& state) {
    SPrintBench bench;
    if (bench.view == nullptr) {
        state.SkipWithError("the score window made no editor");
        return;
    }
    const fs::path pdf =
        fs::temp_directory_path() / ("quillora-print-bench-" + std::to_string(::getpid()) + ".pdf");
    bool printed = true;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        bench.view->SetPrintTarget(&printer);
        CQuillora4View::SPrintInfo info;
        info.direct = true;
        printed = bench.view->OnPreparePrinting(info) && printed;
        info.maxPage = std::min(info.maxPage, kPrintedPages);
        printed = bench.view->PrintPages(printer, info) && printed;
        bench.view->SetPrintTarget(nullptr);
    }
    if (!printed)
        state.SkipWithError("the print job failed");
    state.counters["pages"] = double(bench.document.GetScore()->GetPageCount());
    std::error_code ignored;
    state.counters["pdfKiB"] = double(fs::file_size(pdf, ignored)) / 1024.0;
    fs::remove(pdf, ignored);
}
BENCHMARK(BM_PrintFirstTenPagesToPdf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
