#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/Midi.h"
#include "midi/playback/MidiTransport.h"
#include "ui/playback/MidiConsole.h"
#include "ui/playback/TrPlDlg.h"

// The playback console on a MIDI file of 64 tracks (64 strips, one instrument each, four to a channel):
// building the window with its strips, and one position update of the transport while it is open (the
// update the transport makes many times a second while playing).

namespace {

void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 0) {
        const uint8_t byte = bytes[--count];
        out.push_back(count > 0 ? uint8_t(byte | 0x80) : byte);
    }
}

void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
    out.insert(out.end(), tag, tag + 4);
    const uint32_t size = uint32_t(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(size >> shift));
    out.insert(out.end(), body.begin(), body.end());
}

// A format-1 file: a conductor track, then the tracks, each eight measures of quarter notes on its channel.
std::vector<uint8_t> MakeMidiFile(int tracks) {
    constexpr int kTicks = 120;
    std::vector<uint8_t> file;
    const uint16_t chunks = uint16_t(tracks + 1);
    PutChunk(file, "MThd", {0, 1, uint8_t(chunks >> 8), uint8_t(chunks), 0, kTicks});
    PutChunk(file, "MTrk", {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0});
    for (int t = 0; t < tracks; ++t) {
        const uint8_t channel = uint8_t(t % 16 == 9 ? 0 : t % 16);
        std::vector<uint8_t> body;
        for (int n = 0; n < 32; ++n) {
            body.push_back(0);
            body.insert(body.end(), {uint8_t(0x90 | channel), uint8_t(48 + t % 36), 80});
            PutVarLen(body, kTicks);
            body.insert(body.end(), {uint8_t(0x80 | channel), uint8_t(48 + t % 36), 0});
        }
        body.insert(body.end(), {0, 0xFF, 0x2F, 0});
        PutChunk(file, "MTrk", body);
    }
    return file;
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
