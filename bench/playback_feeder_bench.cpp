#include <deque>
#include <memory>
#include <string_view>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/model/Midi.h"
#include "midi/playback/MidiEventFeeder.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/TimerLibrary.h"
#include "midi/playback/engine/EngineExports.h"

// The event feeder filling a full play buffer (4096 records) from the MIDI sequence linked to the score
// benchmarks' long score, through each part's play order. The engine is a bare buffer bound through the
// binding's loader, so only the feeder's own work is timed.

namespace {

constexpr size_t kCapacity = 4096;
std::deque<STimerRecord> g_records;

uint32_t Initialize(CMessageTarget*) {
    return 1;
}
uint32_t Succeed() {
    return 1;
}
TimerBuffer Alloc(uint32_t) {
    return 1;
}
uint32_t Clear(TimerBuffer) {
    g_records.clear();
    return 1;
}
uint32_t Full(TimerBuffer) {
    return g_records.size() >= kCapacity ? 1 : 0;
}
uint32_t Put(TimerBuffer, const STimerRecord* record) {
    if (g_records.size() >= kCapacity)
        return 0;
    g_records.push_back(*record);
    return 1;
}
uint32_t SetPending(TimerBuffer, uint32_t) {
    return 1;
}

TimerExport Lookup(std::string_view name) {
    using namespace timer_exports;
    const auto cast = [](auto proc) { return reinterpret_cast<TimerExport>(proc); };
    if (name == "InitializeDll")
        return cast(static_cast<InitializeDllProc>(Initialize));
    if (name == "AllocCircularBuffer")
        return cast(static_cast<AllocBufferProc>(Alloc));
    if (name == "ClearCircularBuffer" || name == "FreeCircularBuffer")
        return cast(static_cast<BufferProc>(Clear));
    if (name == "IsBufFull")
        return cast(static_cast<BufferProc>(Full));
    if (name == "PutEvent")
        return cast(static_cast<PutEventProc>(Put));
    if (name == "SetPending_WM_TAKENEVENT" || name == "SetPending_WM_PERIOD")
        return cast(static_cast<BufferValueProc>(SetPending));
    if (name == "StartTimer" || name == "StopTimer" || name == "AllNotesOff" || name == "StopRecord")
        return cast(static_cast<NoArgumentProc>(Succeed));
    return nullptr;
}

// Rewinds the transport (emptying the buffer) and begins feeding: one full fill of the buffer per iteration.
void FeederFullBufferFill(benchmark::State& state) {
    SetTimerLibraryLoader([](std::string_view) -> TimerExportLookup { return Lookup; });
    CMidiPlayback* playback = GetMidiPlayback();
    LoadTimerLibrary(playback->GetWindow());
    CMidiBenchDocument document;
    document.midi = std::make_unique<CMidi>();
    document.midi->AttachToScore(document.score.get());
    CMidiTransport* transport = document.midi->GetTransport(false);
    CMidiEventFeeder* feeder = transport->GetFeeder();
    for (auto _ : state) {
        transport->Reset();
        feeder->Begin();
        benchmark::DoNotOptimize(g_records.size());
    }
    state.counters["records"] = double(g_records.size());
    transport->Reset();
    document.midi.reset();
    DeleteMidiPlayback();
    FreeTimerLibrary();
    SetTimerLibraryLoader({});
}
BENCHMARK(FeederFullBufferFill)->Unit(benchmark::kMillisecond);

} // namespace
