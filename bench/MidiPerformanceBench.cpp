#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/conversion/MidiQuantizer.h"
#include "midi/model/Midi.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/DynamicsChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

// The MIDI model of the score benchmarks' long score (4000 columns of four staves, 64000 notes) played with
// performance markings: a staccato on every other chord, a slur over every measure and a crescendo hairpin
// over every printed system (four columns) of every staff. Each benchmark takes the argument 1 for the marked
// score and 0 for the same score without markings, so that one run shows what the markings cost: building
// the sequence (CMidi::AttachToScore), one velocity edit in column 2000 with its apply, and quantizing the
// whole sequence onto its 16th grid.

// Every allocation of the process is counted, so that the build can report how many it makes.
namespace {
std::atomic<int64_t> g_allocations{0};
} // namespace

// Not inlined, so that the compiler does not pair the malloc inside with a delete it sees.
[[gnu::noinline]] void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept {
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

constexpr int kColumnsPerSystem = 4;

// Adds the markings as the editor makes them, without a history.
void AddMarkings(CMidiBenchDocument& document) {
    COperationTransaction direct(&document, nullptr, &document.counter);
    CSystemManager* grid = document.score->GetPart(0)->GetSystemManager();
    int chordIndex = 0;
    for (int column = 0; column < grid->GetSystemCount(); ++column) {
        CSystem* system = grid->GetSystem(column);
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            CMeasure* measure = system->GetMeasure(row);
            int32_t first = 0;
            int32_t last = 0;
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
                auto* chord = event ? dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)) : nullptr;
                if (!chord)
                    continue;
                if (first == 0)
                    first = event->GetPosition();
                last = event->GetPosition();
                if (chordIndex++ % 2 == 0) {
                    CStemArticulations record = chord->GetArticulations();
                    record.Set(CStemArticulations::Staccato, 0xFF);
                    chord->SetArticulationsWithUndo(&direct, record);
                }
            }
            if (first != 0)
                CreateSlurWithUndo(&direct, measure, first - 0x100, measure, last + 0x100);
            if (column % kColumnsPerSystem == 0 && column + kColumnsPerSystem - 1 < grid->GetSystemCount()) {
                CMeasure* end = grid->GetSystem(column + kColumnsPerSystem - 1)->GetMeasure(row);
                CreateHairpin(&direct, measure, 0xF00, end, 0x7000, CDynamicsChunkData::kTypeLouder);
            }
        }
    }
}

// The marked and the plain document, each built once.
CMidiBenchDocument& SharedDocument(bool marked) {
    static CMidiBenchDocument plain;
    static CMidiBenchDocument* withMarkings = [] {
        static CMidiBenchDocument document;
        AddMarkings(document);
        return &document;
    }();
    return marked ? *withMarkings : plain;
}

void AttachToScore(benchmark::State& state) {
    CMidiBenchDocument& document = SharedDocument(state.range(0) != 0);
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = g_allocations.load(std::memory_order_relaxed);
        document.midi = std::make_unique<CMidi>();
        document.midi->AttachToScore(document.score.get());
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        state.PauseTiming();
        document.midi->AttachToScore(nullptr);
        document.midi.reset();
        state.ResumeTiming();
    }
    state.counters["allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(AttachToScore)->ArgName("marked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// One velocity change of a head in column 2000 as the editor makes it (one undo group), with the MIDI
// measures it touches recomputed and performed.
void VelocityEditInColumn2000(benchmark::State& state) {
    CMidiBenchDocument& document = SharedDocument(state.range(0) != 0);
    TimeVelocityEditInColumn2000(state, document);
}
BENCHMARK(VelocityEditInColumn2000)->ArgName("marked")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Quantizing the whole linked sequence onto its 16th grid with the conversion's settings (mode 2, tolerance
// a third of the grid, no transaction).
void QuantizeWholeSequence(benchmark::State& state) {
    CMidiBenchDocument& document = SharedDocument(state.range(0) != 0);
    document.midi = std::make_unique<CMidi>();
    document.midi->AttachToScore(document.score.get());
    const int32_t grid = GridLength(*document.midi, 1, 1, 6, 0);
    for (auto _ : state) {
        CMidiQuantizer quantizer;
        quantizer.SetTolerance(std::max(grid / 3, 1));
        quantizer.QuantizeDurations(*document.midi, grid, grid);
    }
    document.midi->AttachToScore(nullptr);
    document.midi.reset();
}
BENCHMARK(QuantizeWholeSequence)->ArgName("marked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
