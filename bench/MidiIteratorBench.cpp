#include <memory>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiIterators.h"

// Walking the MIDI sequence linked to the score benchmarks' long score (16000 measures, 64000 notes) in time
// order, as playback and the MIDI file writer do.

namespace {

// One full forward walk of the flat iterator over every track, through each part's play order (built by the
// iterator, so its cost is included).
void FlatIteratorForwardWalk(benchmark::State& state) {
    CMidiBenchDocument document;
    document.midi = std::make_unique<CMidi>();
    document.midi->AttachToScore(document.score.get());
    int64_t events = 0;
    for (auto _ : state) {
        CMidiFlatIterator iterator(true, document.midi.get(), true);
        iterator.Seek(0, 0);
        events = 0;
        while (iterator.Step())
            events += iterator.GetPosition().event ? 1 : 0;
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = double(events);
}
BENCHMARK(FlatIteratorForwardWalk)->Unit(benchmark::kMillisecond);

} // namespace
