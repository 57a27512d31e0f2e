// The octave-line search (S22) and the long-symbol search (S26) on every committed 300-dpi engraved page, on
// the long-symbol pages and on Sample Pages 1 to 5, one worker: each iteration recognises the page through
// the page driver, from its start to its page result (the iteration's time, wall clock). The counters, per
// page in milliseconds of processor time: s22_ms, s26_ms, their sum s22_s26_ms, and page_cpu_ms, the whole
// page. A drawn page of staves with 200 long horizontal strokes (text underlines, beam-like bars and
// staff-like lines between the staves) shows the row scan's cost on the worst segments.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/EngravedBenchPage.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

constexpr const char* kOctaveLines = "S22 octave lines";
constexpr const char* kLongSymbols = "S26 long symbols";

void RunLongSymbols(benchmark::State& state, PageImage* image) {
    if (image == nullptr)
        return;
    TStageClockedRecognizer clocked(image);
    const TClockedPages measured = RecognizeClocked(state, clocked, image);
    const double pages = measured.pages;
    const double s22 = Milliseconds(clocked.clock.totals[kOctaveLines]) / pages;
    const double s26 = Milliseconds(clocked.clock.totals[kLongSymbols]) / pages;
    state.counters["recognised"] = measured.outcome;
    state.counters["s22_ms"] = s22;
    state.counters["s26_ms"] = s26;
    state.counters["s22_s26_ms"] = s22 + s26;
    state.counters["page_cpu_ms"] = Milliseconds(measured.pageCpu) / pages;
}

void BM_LongSymbols(benchmark::State& state, const char* name) {
    const CEngravedBenchPage page(state, name);
    RunLongSymbols(state, page.GetImage());
}

void BM_LongSymbolsSamplePage(benchmark::State& state, const char* file) {
    const CEngravedBenchPage page(state, std::filesystem::path(QUILLORA_BENCH_SAMPLES) / file);
    RunLongSymbols(state, page.GetImage());
}

// Ten staves with notes and 200 horizontal strokes between them: thin underlines, bars as thick as beams and
// lines as thin as staff lines, 100 to 1,000 pixels long, in the recognisers' form (set bits are paper).
void BM_LongSymbolsStrokePage(benchmark::State& state) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 10, 20, 3);
    drawing.notes = true;
    TInkPage ink = DrawStavePage(drawing);
    std::mt19937 random(55);
    std::uniform_int_distribution<int> x(0, ink.width - 1001), y(0, ink.height - 12), length(100, 1000),
        thickness(1, 10);
    for (int stroke = 0; stroke < 200; ++stroke) {
        const int left = x(random), top = y(random), right = left + length(random), rows = thickness(random);
        for (int row = top; row < top + rows; ++row)
            for (int column = left; column < right; ++column)
                ink.ink[size_t(row) * size_t(ink.width) + size_t(column)] = 1;
    }
    const std::vector<uint8_t> bits = PackBottomUp(ink, true);
    std::unique_ptr<PageImage, void (*)(PageImage*)> image(NewBilevelImage(ink.height, ink.width), FreeImage);
    std::memcpy(image->bits, bits.data(),
                std::min(bits.size(), size_t(image->bytesPerRow) * size_t(ink.height)));
    RunLongSymbols(state, image.get());
}
BENCHMARK(BM_LongSymbolsStrokePage)->UseManualTime()->Unit(benchmark::kMillisecond);

#define QUILLORA_LONG_SYMBOLS_PAGE(label, file)                                                              \
    BENCHMARK_CAPTURE(BM_LongSymbols, label, file)->UseManualTime()->Unit(benchmark::kMillisecond)

QUILLORA_LONG_SYMBOLS_PAGE(long_arcs, "long-arcs.tif");
QUILLORA_LONG_SYMBOLS_PAGE(long_hairpins_tuplets, "long-hairpins-tuplets.tif");
QUILLORA_LONG_SYMBOLS_PAGE(long_endings_octaves, "long-endings-octaves.tif");
QUILLORA_LONG_SYMBOLS_PAGE(beams_groups, "beams-groups.tif");
QUILLORA_LONG_SYMBOLS_PAGE(beams_piano, "beams-piano.tif");
QUILLORA_LONG_SYMBOLS_PAGE(ledger_heads, "ledger-heads.tif");
QUILLORA_LONG_SYMBOLS_PAGE(marks_at_heads, "marks-at-heads.tif");
QUILLORA_LONG_SYMBOLS_PAGE(barlines_ensemble, "barlines-ensemble.tif");
QUILLORA_LONG_SYMBOLS_PAGE(barlines_onestave, "barlines-onestave.tif");
QUILLORA_LONG_SYMBOLS_PAGE(barlines_piano, "barlines-piano.tif");
QUILLORA_LONG_SYMBOLS_PAGE(melody300, "engraved-melody-300dpi.tif");
QUILLORA_LONG_SYMBOLS_PAGE(piano300, "engraved-piano-300dpi.tif");
QUILLORA_LONG_SYMBOLS_PAGE(notes_grace, "notes-grace.tif");
QUILLORA_LONG_SYMBOLS_PAGE(rests_all, "rests-all.tif");
QUILLORA_LONG_SYMBOLS_PAGE(whole_notes, "whole-notes.tif");
QUILLORA_LONG_SYMBOLS_PAGE(small_symbols, "small-symbols.tif");
QUILLORA_LONG_SYMBOLS_PAGE(notes_unbeamed, "notes-unbeamed.tif");
QUILLORA_LONG_SYMBOLS_PAGE(notes_voices, "notes-voices.tif");

#define QUILLORA_LONG_SYMBOLS_SAMPLE(label, file)                                                            \
    BENCHMARK_CAPTURE(BM_LongSymbolsSamplePage, label, file)->UseManualTime()->Unit(benchmark::kMillisecond)

QUILLORA_LONG_SYMBOLS_SAMPLE(sample_page_1, "Sample Page 1.tif");
QUILLORA_LONG_SYMBOLS_SAMPLE(sample_page_2, "Sample Page 2.tif");
QUILLORA_LONG_SYMBOLS_SAMPLE(sample_page_3, "Sample Page 3.tif");
QUILLORA_LONG_SYMBOLS_SAMPLE(sample_page_4, "Sample Page 4.tif");
QUILLORA_LONG_SYMBOLS_SAMPLE(sample_page_5, "Sample Page 5.tif");

const int kFolderPages = RegisterFolderPages("BM_LongSymbolsFolderPage", RunLongSymbols);

} // namespace
