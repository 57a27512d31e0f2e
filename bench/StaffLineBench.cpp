// A 300 dpi Letter page of printed music: its run-length form, and its staves found from it.
#include <algorithm>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "image/PageImage.h"
#include "image/ShearDeskew.h"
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
        staves = recognizer.PrepareRunLengthPage(bits.data());
        benchmark::DoNotOptimize(staves);
        recognizer.ReleasePage();
    }
    state.counters["staves"] = staves;
}
BENCHMARK(BM_RunLengthPageAndStaves)->Unit(benchmark::kMillisecond);

// An A4 page of nine staves with 2-pixel lines turned by 1.5 degrees: the first pass loses every line to
// its slope and gives the estimated page skew; the page is turned back by it (three shears, as the
// recognition run's retry does) and its staves are found in the second pass. The time is per page, both
// passes and the turn included.
void BM_SkewedPageWithRetry(benchmark::State& state) {
    constexpr int kWidth = 2480, kHeight = 3508;
    static const std::vector<uint8_t> skewed = [] {
        TPageDrawing drawing = MakeStavePage(kWidth, kHeight, 300, 9, 22, 2);
        drawing.skewDegrees = 1.5;
        drawing.noise = 0.001;
        return PackBottomUp(DrawStavePage(drawing), true);
    }();
    SBitmapInfoHeader header{};
    header.biSize = sizeof(header);
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biPlanes = 1;
    header.biBitCount = 1;
    CSilentNotifier notifier;
    CPageRecognizer recognizer(notifier);
    std::vector<uint8_t> bits(skewed.size());
    int staves = 0, retries = 0;
    for (auto _ : state) {
        std::copy(skewed.begin(), skewed.end(), bits.begin());
        recognizer.SetResolution(kPelsPerMetre300, kPelsPerMetre300);
        recognizer.SetPageSize(kWidth, kHeight);
        staves = recognizer.PrepareRunLengthPage(bits.data());
        const int skew = recognizer.GetStaveTable()->pageSkew;
        if (skew != 0) {
            ShearRotateImage(&header, bits.data(), -std::atan(1.0 / skew) * 57.29577950560105, 1);
            staves = recognizer.PrepareRunLengthPage(bits.data());
            ++retries;
        }
        benchmark::DoNotOptimize(staves);
        recognizer.ReleasePage();
    }
    state.counters["staves"] = staves;
    state.counters["retries"] = benchmark::Counter(retries, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SkewedPageWithRetry)->Unit(benchmark::kMillisecond);

} // namespace
