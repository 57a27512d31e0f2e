#include <memory>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/model/Midi.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

// The MIDI model of the score benchmarks' long score (16000 measures, 64000 notes): building it whole, and
// keeping it in step with one score edit.

namespace {

CMidiBenchDocument& SharedDocument() {
    static CMidiBenchDocument document;
    return document;
}

// CMidi::AttachToScore over the whole score into a new sequence; dropping the sequence is not timed.
void AttachToScore(benchmark::State& state) {
    CMidiBenchDocument& document = SharedDocument();
    for (auto _ : state) {
        document.midi = std::make_unique<CMidi>();
        document.midi->AttachToScore(document.score.get());
        state.PauseTiming();
        document.midi->AttachToScore(nullptr);
        document.midi.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(AttachToScore)->Unit(benchmark::kMillisecond)->Iterations(3);

// One velocity change of a head in column 2000 as the editor makes it (one undo group), with the MIDI
// measures it touches re-derived.
void VelocityEditInColumn2000(benchmark::State& state) {
    CMidiBenchDocument& document = SharedDocument();
    TimeVelocityEditInColumn2000(state, document);
}
BENCHMARK(VelocityEditInColumn2000)->Unit(benchmark::kMicrosecond);

} // namespace
