// Opening the Automatic Drum Track dialog on the long benchmark score: the style files of the shipped
// "Style" folder are listed from their headers, the score's pattern list (a style every eight measures over
// the score's 4000 bar columns) is copied and listed, and the dialog is shown offscreen and closed.

#include <QApplication>
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "score/instruments/DrumTrackSettings.h"
#include "score/instruments/InstrumentFiles.h"
#include "score/structure/Score.h"
#include "ui/instruments/drums/SelectAutoDrumPtrn.h"

namespace {

void BM_OpenAutomaticDrumTrackDialog(benchmark::State& state) {
    SetInstrumentProgramFolder(QUILLORA_BENCH_DRUM_STYLES);
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, false);
    CDrumTrackSettings patterns;
    const char* names[] = {"Rock", "Swing", "Bossa", "Waltz"};
    for (int32_t first = 0; first < 4000; first += 8)
        patterns.InsertRange(names[(first / 8) % 4], first, first + 7);
    score->SetDrumTrack(&patterns, score->GetPart(0));
    size_t lines = 0;
    for (auto _ : state) {
        CSelectAutoDrumPtrn dialog(score.get());
        dialog.SetSettings(score->GetDrumTrackSettings());
        dialog.show();
        QApplication::processEvents();
        lines = dialog.GetModel().GetPatternLines().size();
        benchmark::DoNotOptimize(lines);
        dialog.hide();
    }
    if (lines < 500)
        state.SkipWithError("the dialog did not list the score's pattern list");
    SetInstrumentProgramFolder({});
}
BENCHMARK(BM_OpenAutomaticDrumTrackDialog)->Unit(benchmark::kMillisecond);

} // namespace
