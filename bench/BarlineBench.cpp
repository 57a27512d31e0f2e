// The engraved pages of the recognition tests, each from its 1-bit image through the run-length page, the
// staves and their systems, and the barline search: the time per page. A second measure runs each page
// through the page driver and times everything before the symbol pass, which takes in the measure
// barlines.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/SymbolPass.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Score.h"

namespace {

class CSilentNotifier : public IRecogNotifier {
public:
    void ShowMessage(const TRecogMessage&) override {}
};

void BM_EngravedPageBarlines(benchmark::State& state, const char* name) {
    ImageShell* shell =
        LoadImages(std::filesystem::path(QUILLORA_BENCH_DATA) / "recognition" / name, nullptr);
    if (shell == nullptr || shell->count < 1) {
        state.SkipWithError("the engraved page cannot be read");
        FreeShell(shell);
        return;
    }
    PageImage* image = GetShellImage(shell, 0);
    Invert(image); // the file holds ink as set bits; recognition reads set bits as paper
    CSilentNotifier notifier;
    CPageRecognizer recognizer(notifier);
    int staves = 0, barlines = 0;
    for (auto _ : state) {
        recognizer.SetPage(*image);
        staves = recognizer.PrepareRunLengthPage(image->bits);
        recognizer.GetBarlines();
        barlines = 0;
        for (int t = 0; t < staves; ++t)
            barlines += (*recognizer.GetBarLines())[size_t(t)].Count();
        benchmark::DoNotOptimize(barlines);
        recognizer.ReleasePage();
    }
    state.counters["staves"] = staves;
    state.counters["barlines"] = barlines;
    FreeShell(shell);
}
BENCHMARK_CAPTURE(BM_EngravedPageBarlines, melody300, "engraved-melody-300dpi.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageBarlines, melody200, "engraved-melody-200dpi.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageBarlines, piano300, "engraved-piano-300dpi.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageBarlines, barlinesPiano, "barlines-piano.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageBarlines, barlinesEnsemble, "barlines-ensemble.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageBarlines, barlinesOneStave, "barlines-onestave.tif")
    ->Unit(benchmark::kMillisecond);

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// Keeps the time of the last symbol pass.
class CPassClock : public ISymbolPassTrace {
public:
    void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds elapsed) override {
        if (event == EEvent::End && std::string_view(name) == "RecognizeSymbols")
            last = elapsed;
    }
    std::chrono::nanoseconds last{0};
};

// The page driver up to its measure barlines: the whole page's time less the symbol pass's.
void BM_EngravedPageMeasureBarlines(benchmark::State& state, const char* name) {
    ImageShell* shell =
        LoadImages(std::filesystem::path(QUILLORA_BENCH_DATA) / "recognition" / name, nullptr);
    if (shell == nullptr || shell->count < 1) {
        state.SkipWithError("the engraved page cannot be read");
        FreeShell(shell);
        return;
    }
    PageImage* image = GetShellImage(shell, 0);
    Invert(image); // the file holds ink as set bits; recognition reads set bits as paper
    CSilentNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CPassClock clock;
    recognizer.SetSymbolPassTrace(&clock);
    for (auto _ : state) {
        CCounterDocument document;
        CScore score;
        score.SetDocument(&document);
        CRecogPageResult result(&score, 0);
        result.CreatePart();
        TRecogJob job;
        job.pageImage = image;
        job.page = 1;
        const auto start = std::chrono::steady_clock::now();
        recognizer.RecognizePage(job, nullptr, result);
        const auto whole = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(whole - clock.last).count());
    }
    FreeShell(shell);
}
BENCHMARK_CAPTURE(BM_EngravedPageMeasureBarlines, barlinesPiano, "barlines-piano.tif")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageMeasureBarlines, barlinesEnsemble, "barlines-ensemble.tif")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageMeasureBarlines, barlinesOneStave, "barlines-onestave.tif")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
