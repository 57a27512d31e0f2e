// The engraved pages of the recognition tests, each from its 1-bit image through the run-length page, the
// staves and their systems, and the barline search: the time per page.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "recognition/engine/PageRecognizer.h"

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

} // namespace
