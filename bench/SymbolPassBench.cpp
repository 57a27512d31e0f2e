// The symbol pass alone on each engraved page of the recognition tests: every iteration recognises the page
// through the page driver and times only the pass (its named timer's end), so the staff and barline steps
// before it do not count. The counter pass_cpu_ms is the processor time of the pass alone (the CPU column
// covers the whole page). The stage profile gives the processor time of every named step of the pass.
#include <algorithm>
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
    double cpuMilliseconds = 0;
    for (auto _ : state) {
        TBenchPageRun run(page.GetImage());
        outcome = run.Recognize(recognizer);
        state.SetIterationTime(std::chrono::duration<double>(clock.last).count());
        cpuMilliseconds += std::chrono::duration<double, std::milli>(clock.lastCpu).count();
    }
    state.counters["recognised"] = outcome;
    state.counters["pass_cpu_ms"] = benchmark::Counter(cpuMilliseconds, benchmark::Counter::kAvgIterations);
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

// Each stage's processor time per page as a counter in milliseconds; stages under 0.3 ms are left out.
void BM_EngravedPageSymbolStages(benchmark::State& state, const char* name) {
    const CEngravedBenchPage page(state, name);
    if (page.GetImage() == nullptr)
        return;
    TStageClockedRecognizer clocked(page.GetImage());
    CPageRecognizer& recognizer = clocked.recognizer;
    CStageClock& clock = clocked.clock;
    for (auto _ : state) {
        TBenchPageRun run(page.GetImage());
        run.Recognize(recognizer);
    }
    const double pages = double(std::max<int64_t>(state.iterations(), 1));
    for (const auto& [stage, total] : clock.totals) {
        const double milliseconds = std::chrono::duration<double, std::milli>(total).count() / pages;
        if (milliseconds >= 0.3)
            state.counters[stage] = milliseconds;
    }
}
BENCHMARK_CAPTURE(BM_EngravedPageSymbolStages, melody300, "engraved-melody-300dpi.tif")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngravedPageSymbolStages, piano300, "engraved-piano-300dpi.tif")
    ->Unit(benchmark::kMillisecond);

} // namespace
