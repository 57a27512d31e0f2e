#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/Midi.h"
#include "midi/playback/MidiTransport.h"
#include "tests/midi/files/MidiEventFile.h"
#include "ui/playback/MidiConsole.h"
#include "ui/playback/TrPlDlg.h"

// The playback console on a MIDI file of 64 tracks (64 strips, one instrument each, four to a channel):
// building the window with its strips, and one position update of the transport while it is open (the
// update the transport makes many times a second while playing).

namespace {

// A format-1 file: a conductor track, then the tracks, each eight measures of quarter notes on its channel.
std::vector<uint8_t> MakeMidiFile(int tracks) {
    using namespace midi_event_file;
    constexpr int kTicks = 120;
    std::vector<Track> chunks{{Tempo(0, 500000)}};
    for (int t = 0; t < tracks; ++t) {
        const int channel = t % 16 == 9 ? 0 : t % 16;
        Track track;
        for (int n = 0; n < 32; ++n)
            AddNote(track, int64_t(n) * kTicks, kTicks, channel, 48 + t % 36, 80);
        chunks.push_back(std::move(track));
    }
    return FileBytes(1, kTicks, std::move(chunks));
}

std::unique_ptr<CStandAloneMidiDocument> MakeDocument(int tracks) {
    auto document = std::make_unique<CStandAloneMidiDocument>();
    const std::vector<uint8_t> file = MakeMidiFile(tracks);
    CMidiFileReader reader("bench.mid");
    if (!reader.Read(&document->midi, file.data(), int32_t(file.size())))
        return nullptr;
    return document;
}

void BuildConsoleWith64Strips(benchmark::State& state) {
    std::unique_ptr<CStandAloneMidiDocument> document = MakeDocument(64);
    if (!document) {
        state.SkipWithError("the MIDI file could not be read");
        return;
    }
    int height = 0;
    int rows = 0;
    for (auto _ : state) {
        auto console = std::make_unique<CMidiConsole>(&document->midi);
        height = console->height();
        rows = console->GetStrips() != nullptr ? console->GetStrips()->GetRowCount() : 0;
        state.PauseTiming();
        console.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(height);
    state.counters["strips"] = rows;
}
BENCHMARK(BuildConsoleWith64Strips)->Unit(benchmark::kMillisecond);

void TransportPositionUpdate(benchmark::State& state) {
    std::unique_ptr<CStandAloneMidiDocument> document = MakeDocument(64);
    if (!document) {
        state.SkipWithError("the MIDI file could not be read");
        return;
    }
    CMidiConsole console(&document->midi);
    CMidiTransport* transport = document->midi.GetTransport(false);
    const int32_t end = std::max(1, document->midi.GetEndTick());
    int32_t tick = 0;
    for (auto _ : state) {
        tick = (tick + 31) % end;
        transport->UpdatePosition(tick);
    }
    benchmark::DoNotOptimize(tick);
}
BENCHMARK(TransportPositionUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
