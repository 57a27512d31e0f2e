#include <cmath>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "tools/pagemaker/InkPage.h"
#include "tools/pagemaker/PageDegradation.h"

// The page maker's pixel work on an A4 page at 300 dpi (2480 x 3508 pixels), as the development set makes
// it for each engraved page: the degraded page at a drawn and at full severity, and the clean page with its
// Group 4 file. The render is engraving-like: staves of five anti-aliased lines, stems and note heads.

namespace {

constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;

const SInkPage& EngravedRender() {
    static const SInkPage page = [] {
        SInkPage render;
        render.width = kWidth;
        render.height = kHeight;
        render.ink.assign(size_t(kWidth) * kHeight, 0);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 150; x < kWidth - 150; ++x) {
                // Staves every 280 rows from 300, lines 20 rows apart and 2.5 rows thick (edges half ink);
                // a stem every 90 columns and a note head beside it.
                const int32_t inStave = (y - 300) % 280;
                const bool onStave = y >= 300 && y < kHeight - 300 && inStave < 90;
                uint8_t ink = 0;
                if (onStave && inStave % 20 < 3)
                    ink = inStave % 20 == 1 ? 255 : 128;
                if (onStave && x % 90 < 3 && inStave > 10)
                    ink = 255;
                const double dx = (x % 90) - 12.0;
                const double dy = inStave - 70.0;
                if (onStave && dx * dx / 144.0 + dy * dy / 64.0 < 1.0)
                    ink = 255;
                render.At(x, y) = ink;
            }
        }
        return render;
    }();
    return page;
}

void DegradeAPage(benchmark::State& state) {
    const SInkPage& render = EngravedRender();
    uint64_t seed = 1;
    for (auto _ : state) {
        const std::optional<double> severity =
            state.range(0) == 100 ? std::optional<double>(1.0) : std::optional<double>();
        const SDegradeParams params = DrawDegradeParams(seed++, render.width, render.height, severity);
        PageImage page;
        benchmark::DoNotOptimize(DegradePage(render, params, page));
    }
}
// Argument 100: every strength at its worst; 0: the severity drawn from the seed.
BENCHMARK(DegradeAPage)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

void CleanPageToGroup4(benchmark::State& state) {
    const SInkPage& render = EngravedRender();
    const auto path = std::filesystem::temp_directory_path() /
                      ("quillora-pagemaker-bench-" + std::to_string(::getpid()) + ".tif");
    for (auto _ : state) {
        PageImage page;
        ThresholdAtHalfInk(render, page);
        std::string error;
        benchmark::DoNotOptimize(WriteGroup4Page(path, page, error));
    }
    std::filesystem::remove(path);
}
BENCHMARK(CleanPageToGroup4)->Unit(benchmark::kMillisecond);

} // namespace
