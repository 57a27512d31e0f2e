// The dispatcher's early pass between the staves, where the dynamics and pedal matcher runs (stage 8), the
// dispatcher's main stage (S24) and the ossia pass, on every committed 300-dpi engraved page, on the dynamics
// and ossia pages and on Sample Pages 1 to 5, one worker, with the ossia search on. Each iteration recognises
// the page through the page driver (the iteration's time, wall clock). Counters per page in milliseconds of
// processor time: early_ms, s24_ms, ossia_ms and page_cpu_ms, the whole page. A drawn page of staves with
// 5000 letter-sized specks between them shows the matcher's cost when every candidate is a near miss.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/EngravedBenchPage.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

constexpr const char* kEarlyPass = "8 LocateLostSymbols";
constexpr const char* kDispatcher = "S24 dispatcher";
constexpr const char* kOssiaPass = "ossia pass";

TRecogOptions OssiaSearchOn() {
    TRecogOptions options;
    options.ossias = 1;
    return options;
}

void RunDynamicsOssia(benchmark::State& state, PageImage* image) {
    if (image == nullptr)
        return;
    TStageClockedRecognizer clocked(image, OssiaSearchOn());
    const TClockedPages measured = RecognizeClocked(state, clocked, image);
    const double pages = measured.pages;
    state.counters["recognised"] = measured.outcome;
    state.counters["early_ms"] = Milliseconds(clocked.clock.totals[kEarlyPass]) / pages;
    state.counters["s24_ms"] = Milliseconds(clocked.clock.totals[kDispatcher]) / pages;
    state.counters["ossia_ms"] = Milliseconds(clocked.clock.totals[kOssiaPass]) / pages;
    state.counters["page_cpu_ms"] = Milliseconds(measured.pageCpu) / pages;
}

void BM_DynamicsOssia(benchmark::State& state, const char* name) {
    const CEngravedBenchPage page(state, name);
    RunDynamicsOssia(state, page.GetImage());
}

void BM_DynamicsOssiaSamplePage(benchmark::State& state, const char* file) {
    const CEngravedBenchPage page(state, std::filesystem::path(QUILLORA_BENCH_SAMPLES) / file);
    RunDynamicsOssia(state, page.GetImage());
}

// Ten staves and 5000 specks in the gaps between them, each the size of a dynamics letter (one to one and a
// half line spacings wide and high) and drawn as a short stem with a blob beside it, in the recognisers' form
// (set bits are paper).
void BM_DynamicsOssiaSpeckPage(benchmark::State& state) {
    constexpr int kSpacing = 20;
    constexpr int kSpecks = 5000;
    const TPageDrawing drawing = [] {
        TPageDrawing page = MakeStavePage(2550, 3300, 300, 10, kSpacing, 3);
        page.notes = true;
        return page;
    }();
    TInkPage ink = DrawStavePage(drawing);
    // The gaps: from two spacings under a stave's bottom line to two spacings over the next stave's top line.
    std::vector<std::pair<int, int>> gaps;
    for (size_t k = 0; k + 1 < drawing.staves.size(); ++k) {
        const int top = drawing.staves[k].top + 6 * kSpacing;
        const int bottom = drawing.staves[k + 1].top - 4 * kSpacing;
        if (bottom > top)
            gaps.emplace_back(top, bottom);
    }
    if (gaps.empty()) {
        state.SkipWithError("the drawn page has no gap between its staves");
        return;
    }
    std::mt19937 random(56);
    std::uniform_int_distribution<size_t> gap(0, gaps.size() - 1);
    std::uniform_int_distribution<int> x(40, ink.width - 40 - 2 * kSpacing), size(kSpacing, 3 * kSpacing / 2);
    const auto fill = [&ink](int left, int top, int right, int bottom) {
        for (int row = top; row < bottom; ++row)
            for (int column = left; column < right; ++column)
                ink.ink[size_t(row) * size_t(ink.width) + size_t(column)] = 1;
    };
    for (int speck = 0; speck < kSpecks; ++speck) {
        const auto [gapTop, gapBottom] = gaps[gap(random)];
        const int width = size(random), height = size(random);
        const int left = x(random);
        const int top =
            std::uniform_int_distribution<int>(gapTop, std::max(gapTop, gapBottom - height))(random);
        fill(left, top, left + 3, top + height);                                       // the stem
        fill(left + 3, top + height / 4, left + width, top + height / 4 + height / 3); // the blob
    }
    const std::vector<uint8_t> bits = PackBottomUp(ink, true);
    std::unique_ptr<PageImage, void (*)(PageImage*)> image(NewBilevelImage(ink.height, ink.width), FreeImage);
    std::memcpy(image->bits, bits.data(),
                std::min(bits.size(), size_t(image->bytesPerRow) * size_t(ink.height)));
    RunDynamicsOssia(state, image.get());
}
BENCHMARK(BM_DynamicsOssiaSpeckPage)->UseManualTime()->Unit(benchmark::kMillisecond);

#define QUILLORA_DYNAMICS_OSSIA_PAGE(label, file)                                                            \
    BENCHMARK_CAPTURE(BM_DynamicsOssia, label, file)->UseManualTime()->Unit(benchmark::kMillisecond)

QUILLORA_DYNAMICS_OSSIA_PAGE(dynamics_pedals, "dynamics-pedals.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(ossia, "ossia.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(long_arcs, "long-arcs.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(long_hairpins_tuplets, "long-hairpins-tuplets.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(long_endings_octaves, "long-endings-octaves.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(beams_piano, "beams-piano.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(barlines_ensemble, "barlines-ensemble.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(piano300, "engraved-piano-300dpi.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(melody300, "engraved-melody-300dpi.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(small_symbols, "small-symbols.tif");
QUILLORA_DYNAMICS_OSSIA_PAGE(rests_all, "rests-all.tif");

#define QUILLORA_DYNAMICS_OSSIA_SAMPLE(label, file)                                                          \
    BENCHMARK_CAPTURE(BM_DynamicsOssiaSamplePage, label, file)->UseManualTime()->Unit(benchmark::kMillisecond)

QUILLORA_DYNAMICS_OSSIA_SAMPLE(sample_page_1, "Sample Page 1.tif");
QUILLORA_DYNAMICS_OSSIA_SAMPLE(sample_page_2, "Sample Page 2.tif");
QUILLORA_DYNAMICS_OSSIA_SAMPLE(sample_page_3, "Sample Page 3.tif");
QUILLORA_DYNAMICS_OSSIA_SAMPLE(sample_page_4, "Sample Page 4.tif");
QUILLORA_DYNAMICS_OSSIA_SAMPLE(sample_page_5, "Sample Page 5.tif");

const int kFolderPages = RegisterFolderPages("BM_DynamicsOssiaFolderPage", RunDynamicsOssia);

} // namespace
