// The note stages on every committed 300-dpi engraved page and on Sample Pages 1 to 5, one worker: each
// iteration recognises the page through the page driver, from its start to its page result (the iteration's
// time, wall clock). The counters, per page in milliseconds of processor time: note_stages_ms, the sum of the
// note stages' named timers (S5's stem loading and measuring, S7, S12 to S21, S23's stem painting and note
// re-check, S31.6); page_cpu_ms, the whole page; scan_positions_ms, ScanStaffPositions (inside S12), with its
// share of the note stages and of the page in per cent; beams_s14_ms, the beam groups' collection and
// refinement; marks_mordents_ms, the mark and mordent search at the chords; s24_dispatcher_ms, the symbol
// dispatcher's stage with its note pass, finishes and follow-ups; and every note stage on its own. A drawn
// page of staves with 10,000 specks of noise shows the dispatcher's cost on the worst leftovers.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/EngravedBenchPage.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

// The named timers of the note stages; they do not nest in one another.
constexpr std::array<const char*, 15> kNoteStages = {"S5 stem measuring",   "S7 cross-stave stems",
                                                     "S12 first stem pass", "S13 tall stems",
                                                     "S14 beams",           "S15 stem groups",
                                                     "S16 stem census",     "S17 second stem pass",
                                                     "S18 stem clean-up",   "S19 key-signature final pass",
                                                     "S20 barline groups",  "S21 grace notes",
                                                     "S23 stem painting",   "S23 note re-check",
                                                     "S31.6 stems"};
constexpr const char* kScanStaffPositions = "S12 ScanStaffPositions";
// The mark detectors and the mordent search at every chord (inside S18's per-stem clean-up).
constexpr const char* kMarksAndMordents = "marks and mordents";
// The dispatcher stage as a whole (its own steps' timers run inside it).
constexpr const char* kDispatcherStage = "S24 dispatcher";

void RunNoteStages(benchmark::State& state, PageImage* image) {
    if (image == nullptr)
        return;
    TStageClockedRecognizer clocked(image);
    CStageClock& clock = clocked.clock;
    const TClockedPages measured = RecognizeClocked(state, clocked, image);
    const double pages = measured.pages;
    double noteStages = 0;
    for (const char* stage : kNoteStages) {
        const double milliseconds = Milliseconds(clock.totals[stage]) / pages;
        noteStages += milliseconds;
        state.counters[stage] = milliseconds;
    }
    const double scan = Milliseconds(clock.totals[kScanStaffPositions]) / pages;
    const double whole = Milliseconds(measured.pageCpu) / pages;
    state.counters["recognised"] = measured.outcome;
    state.counters["note_stages_ms"] = noteStages;
    state.counters["page_cpu_ms"] = whole;
    state.counters["scan_positions_ms"] = scan;
    state.counters["beams_s14_ms"] = Milliseconds(clock.totals["S14 beams"]) / pages;
    state.counters["marks_mordents_ms"] = Milliseconds(clock.totals[kMarksAndMordents]) / pages;
    state.counters["s24_dispatcher_ms"] = Milliseconds(clock.totals[kDispatcherStage]) / pages;
    state.counters["scan_share_of_notes_pct"] = noteStages > 0 ? 100 * scan / noteStages : 0;
    state.counters["scan_share_of_page_pct"] = whole > 0 ? 100 * scan / whole : 0;
}

void BM_NoteStages(benchmark::State& state, const char* name) {
    const CEngravedBenchPage page(state, name);
    RunNoteStages(state, page.GetImage());
}

// Ten staves with notes and 10,000 specks of two to four pixels scattered over the page, in the recognisers'
// form (set bits are paper).
void BM_NoteStagesSpeckledPage(benchmark::State& state) {
    TPageDrawing drawing = MakeStavePage(2550, 3300, 300, 10, 20, 3);
    drawing.notes = true;
    TInkPage ink = DrawStavePage(drawing);
    std::mt19937 random(54);
    std::uniform_int_distribution<int> x(0, ink.width - 5), y(0, ink.height - 5), side(2, 4);
    for (int speck = 0; speck < 10000; ++speck) {
        const int left = x(random), top = y(random), size = side(random);
        for (int row = top; row < top + size; ++row)
            for (int column = left; column < left + size; ++column)
                ink.ink[size_t(row) * size_t(ink.width) + size_t(column)] = 1;
    }
    const std::vector<uint8_t> bits = PackBottomUp(ink, true);
    std::unique_ptr<PageImage, void (*)(PageImage*)> image(NewBilevelImage(ink.height, ink.width), FreeImage);
    std::memcpy(image->bits, bits.data(),
                std::min(bits.size(), size_t(image->bytesPerRow) * size_t(ink.height)));
    RunNoteStages(state, image.get());
}
BENCHMARK(BM_NoteStagesSpeckledPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NoteStagesSamplePage(benchmark::State& state, const char* file) {
    const CEngravedBenchPage page(state, std::filesystem::path(QUILLORA_BENCH_SAMPLES) / file);
    RunNoteStages(state, page.GetImage());
}

#define QUILLORA_NOTE_STAGES_PAGE(label, file)                                                               \
    BENCHMARK_CAPTURE(BM_NoteStages, label, file)->UseManualTime()->Unit(benchmark::kMillisecond)

QUILLORA_NOTE_STAGES_PAGE(beams_groups, "beams-groups.tif");
QUILLORA_NOTE_STAGES_PAGE(beams_piano, "beams-piano.tif");
QUILLORA_NOTE_STAGES_PAGE(ledger_heads, "ledger-heads.tif");
QUILLORA_NOTE_STAGES_PAGE(marks_at_heads, "marks-at-heads.tif");
QUILLORA_NOTE_STAGES_PAGE(barlines_ensemble, "barlines-ensemble.tif");
QUILLORA_NOTE_STAGES_PAGE(barlines_onestave, "barlines-onestave.tif");
QUILLORA_NOTE_STAGES_PAGE(barlines_piano, "barlines-piano.tif");
QUILLORA_NOTE_STAGES_PAGE(melody300, "engraved-melody-300dpi.tif");
QUILLORA_NOTE_STAGES_PAGE(piano300, "engraved-piano-300dpi.tif");
QUILLORA_NOTE_STAGES_PAGE(notes_grace, "notes-grace.tif");
QUILLORA_NOTE_STAGES_PAGE(rests_all, "rests-all.tif");
QUILLORA_NOTE_STAGES_PAGE(whole_notes, "whole-notes.tif");
QUILLORA_NOTE_STAGES_PAGE(small_symbols, "small-symbols.tif");
QUILLORA_NOTE_STAGES_PAGE(notes_unbeamed, "notes-unbeamed.tif");
QUILLORA_NOTE_STAGES_PAGE(notes_voices, "notes-voices.tif");
QUILLORA_NOTE_STAGES_PAGE(stavestart_changes, "stavestart-changes.tif");
QUILLORA_NOTE_STAGES_PAGE(stavestart_clefs, "stavestart-clefs.tif");
QUILLORA_NOTE_STAGES_PAGE(stavestart_keys_bass, "stavestart-keys-bass.tif");
QUILLORA_NOTE_STAGES_PAGE(stavestart_keys_clefs, "stavestart-keys-clefs.tif");
QUILLORA_NOTE_STAGES_PAGE(stavestart_keys_treble, "stavestart-keys-treble.tif");
QUILLORA_NOTE_STAGES_PAGE(stavestart_times, "stavestart-times.tif");
#define QUILLORA_NOTE_STAGES_SAMPLE(label, file)                                                             \
    BENCHMARK_CAPTURE(BM_NoteStagesSamplePage, label, file)->UseManualTime()->Unit(benchmark::kMillisecond)

QUILLORA_NOTE_STAGES_SAMPLE(sample_page_1, "Sample Page 1.tif");
QUILLORA_NOTE_STAGES_SAMPLE(sample_page_2, "Sample Page 2.tif");
QUILLORA_NOTE_STAGES_SAMPLE(sample_page_3, "Sample Page 3.tif");
QUILLORA_NOTE_STAGES_SAMPLE(sample_page_4, "Sample Page 4.tif");
QUILLORA_NOTE_STAGES_SAMPLE(sample_page_5, "Sample Page 5.tif");

} // namespace
