// The symbol pass alone on each engraved page of the recognition tests: every iteration recognises the page
// through the page driver and times only the pass (its named timer's end), so the staff and barline steps
// before it do not count.
#include <chrono>

#include <benchmark/benchmark.h>

#include "bench/EngravedBenchPage.h"

namespace {

void BM_EngravedPageSymbolPass(benchmark::State& state, const char* name) {
    const CEngravedBenchPage page(state, name);
    if (page.GetImage() == nullptr)
        return;
    CSilentNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CPassClock clock;
    recognizer.SetSymbolPassTrace(&clock);
    int outcome = 0;
    for (auto _ : state) {
        TBenchPageRun run(page.GetImage());
        outcome = run.Recognize(recognizer);
        state.SetIterationTime(std::chrono::duration<double>(clock.last).count());
    }
    state.counters["recognised"] = outcome;
}
BENCHMARK_CAPTURE(BM_EngravedPageSymbolPass, melody300, "engraved-melody-300dpi.tif")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageSymbolPass, melody200, "engraved-melody-200dpi.tif")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageSymbolPass, piano300, "engraved-piano-300dpi.tif")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
