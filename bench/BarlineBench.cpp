// The engraved pages of the recognition tests, each from its 1-bit image through the run-length page, the
// staves and their systems, and the barline search: the time per page. A second measure runs each page
// through the page driver and times everything before the symbol pass, which takes in the measure
// barlines.
#include <chrono>

#include <benchmark/benchmark.h>

#include "bench/EngravedBenchPage.h"

namespace {

void BM_EngravedPageBarlines(benchmark::State& state, const char* name) {
    const CEngravedBenchPage page(state, name);
    PageImage* image = page.GetImage();
    if (image == nullptr)
        return;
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

// The page driver up to its measure barlines: the whole page's time less the symbol pass's.
void BM_EngravedPageMeasureBarlines(benchmark::State& state, const char* name) {
    const CEngravedBenchPage page(state, name);
    if (page.GetImage() == nullptr)
        return;
    CSilentNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CPassClock clock;
    recognizer.SetSymbolPassTrace(&clock);
    for (auto _ : state) {
        TBenchPageRun run(page.GetImage());
        const auto start = std::chrono::steady_clock::now();
        run.Recognize(recognizer);
        const auto whole = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(whole - clock.last).count());
    }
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
