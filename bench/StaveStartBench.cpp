// The stave-start work of the symbol pass (its steps 6 and 7: start clefs, keys and the first column's time,
// then every barline column's stave-start codes with the measure ink and the strokes above the staves) on
// the engraved key pages: each iteration recognises the page through the page driver and times only those
// steps, by their named timers.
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
    CStaveStartClock clock;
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
        clock.total = std::chrono::nanoseconds{0};
        recognizer.RecognizePage(job, nullptr, result);
        state.SetIterationTime(std::chrono::duration<double>(clock.total).count());
    }
    FreeShell(shell);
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
