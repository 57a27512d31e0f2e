// Opening the drum-pattern capture dialog on a sequence as long as the 100-page score's (one part, the
// conductor track and four staff tracks, 4000 systems): the source and genre lists filled, the range bounded,
// the dialog shown and painted offscreen, then cancelled. A scripted answerer stands in for the user.
#include <memory>

#include <QApplication>
#include <QDialog>
#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "bench/DialogBench.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/UiRequests.h"
#include "ui/instruments/drums/DrumTrackCreateDialog.h"

namespace {

void BM_OpenDrumPatternCaptureDialog(benchmark::State& state) {
    CMidi midi;
    CMidiPart* part = midi.NewPart(0);
    for (int i = 0; i < tagBenchScoreShape::kStaves; ++i)
        part->AppendTrack(std::make_unique<CMidiTrack>(0, part));
    for (int i = 0; i < tagBenchScoreShape::kPages * tagBenchScoreShape::kColumnsPerPage; ++i)
        part->AppendSystem(true);
    RunOpenBench(state, [&](CShowAndCancel& user) {
        CDrumTrackCreateDialog dialog(&midi);
        user.dialog = &dialog;
        benchmark::DoNotOptimize(dialog.DoModal());
    });
}
BENCHMARK(BM_OpenDrumPatternCaptureDialog)->Unit(benchmark::kMillisecond);

} // namespace
