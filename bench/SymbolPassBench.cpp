// The symbol pass alone on each engraved page of the recognition tests: every iteration recognises the page
// through the page driver and times only the pass (its named timer's end), so the staff and barline steps
// before it do not count.
#include <chrono>
#include <filesystem>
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

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// Keeps the time of the last pass.
class CPassClock : public ISymbolPassTrace {
public:
    void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds elapsed) override {
        if (event == EEvent::End && std::string_view(name) == "RecognizeSymbols")
            last = elapsed;
    }
    std::chrono::nanoseconds last{0};
};

void BM_EngravedPageSymbolPass(benchmark::State& state, const char* name) {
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
    int outcome = 0;
    for (auto _ : state) {
        CCounterDocument document;
        CScore score;
        score.SetDocument(&document);
        CRecogPageResult result(&score, 0);
        result.CreatePart();
        TRecogJob job;
        job.pageImage = image;
        job.page = 1;
        outcome = recognizer.RecognizePage(job, nullptr, result);
        state.SetIterationTime(std::chrono::duration<double>(clock.last).count());
    }
    state.counters["recognised"] = outcome;
    FreeShell(shell);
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
