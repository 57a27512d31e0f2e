// The stave-start work of the symbol pass (its steps 6 and 7: start clefs, keys and the first column's time,
// then every barline column's stave-start codes with the measure ink and the strokes above the staves) on
// the engraved key pages: each iteration recognises the page through the page driver and times only those
// steps, by their named timers.
#include <chrono>
#include <string_view>

#include <benchmark/benchmark.h>

#include "bench/EngravedBenchPage.h"

namespace {

// Sums the times of the pass's steps 6 ("6 …") and 7 ("7.…") since the last reset.
class CStaveStartClock : public ISymbolPassTrace {
public:
    void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds elapsed) override {
        const std::string_view step(name);
        if (event == EEvent::End && (step.starts_with("6 ") || step.starts_with("7.")))
            total += elapsed;
    }
    std::chrono::nanoseconds total{0};
};

void BM_StaveStarts(benchmark::State& state, const char* name) {
    const CEngravedBenchPage page(state, name);
    if (page.GetImage() == nullptr)
        return;
    CSilentNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CStaveStartClock clock;
    recognizer.SetSymbolPassTrace(&clock);
    for (auto _ : state) {
        TBenchPageRun run(page.GetImage());
        clock.total = std::chrono::nanoseconds{0};
        run.Recognize(recognizer);
        state.SetIterationTime(std::chrono::duration<double>(clock.total).count());
    }
}
BENCHMARK_CAPTURE(BM_StaveStarts, keysTreble, "stavestart-keys-treble.tif")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StaveStarts, keysBass, "stavestart-keys-bass.tif")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StaveStarts, keysAltoTenor, "stavestart-keys-clefs.tif")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
