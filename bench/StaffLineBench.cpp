// A 300 dpi Letter page of printed music: its run-length form, and its staves found from it.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "recognition/engine/PageRecognizer.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

class CSilentNotifier : public IRecogNotifier {
public:
    void ShowMessage(const TRecogMessage&) override {}
};

// Ten staves with notes, words and a little noise, in the recognisers' form (set bits are paper).
const std::vector<uint8_t>& LetterPage() {
    static const std::vector<uint8_t> bits = [] {
        TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 10, 20, 3);
        drawing.notes = true;
        drawing.text = true;
        drawing.noise = 0.001;
        drawing.breaks.push_back(TLineBreak{3, 2, 800, 830});
        return PackBottomUp(DrawStavePage(drawing), true);
    }();
    return bits;
}

const int32_t kPelsPerMetre300 = int32_t(std::lround(300 / 0.0254));

void BM_RunLengthPage(benchmark::State& state) {
    const std::vector<uint8_t>& bits = LetterPage();
    TPageBitmap bitmap;
    SetPageBitmapSize(bitmap, 2550, 3300);
    int sixth = 50, unit = 4;
    CSilentNotifier notifier;
    CRleImage rle(&bitmap, &sixth, &unit, &notifier);
    for (auto _ : state) {
        const bool built = rle.Rebuild(bitmap, bits.data());
        benchmark::DoNotOptimize(built);
    }
}
BENCHMARK(BM_RunLengthPage)->Unit(benchmark::kMillisecond);

void BM_RunLengthPageAndStaves(benchmark::State& state) {
    const std::vector<uint8_t>& bits = LetterPage();
    CSilentNotifier notifier;
    CPageRecognizer recognizer(notifier);
    int staves = 0;
    for (auto _ : state) {
        recognizer.SetResolution(kPelsPerMetre300, kPelsPerMetre300);
        recognizer.SetPageSize(2550, 3300);
        // The count is kept through a const copy: handing the counter itself to DoNotOptimize lost its value
        // in the sanitized build.
        const int found = recognizer.PrepareRunLengthPage(bits.data());
        benchmark::DoNotOptimize(found);
        staves = found;
        recognizer.ReleasePage();
    }
    state.counters["staves"] = staves;
}
BENCHMARK(BM_RunLengthPageAndStaves)->Unit(benchmark::kMillisecond);

} // namespace
