#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/conversion/MidiQuantizer.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"

// Quantizing the whole MIDI sequence of the score benchmarks' long score (16000 measures, 64000 notes) with
// the conversion's settings (mode 2, tolerance a third of the grid, no transaction): the sequence linked to
// the score on its own 16th grid (every note is on it: the walk and the checks), and the sequence read back
// from its standard MIDI file onto a grid of dotted 16ths, which moves most notes.

namespace {

// Notes (first pieces) whose start lies off the grid: the counters show that the quantizer did its work.
int64_t CountOffGrid(const CMidi& midi, int32_t grid) {
    int64_t count = 0;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        CMidiPart* part = midi.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                CMidiMeasure* measure = track->GetMeasure(m);
                for (int i = 0; i < measure->GetEventCount(); ++i) {
                    auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
                    if (note && !note->IsNoteOff() && !note->GetTiedFrom() && note->GetTimeInMeasure() % grid)
                        ++count;
                }
            }
        }
    }
    return count;
}

void QuantizeLinkedSequence(benchmark::State& state) {
    CMidiBenchDocument document;
    document.midi = std::make_unique<CMidi>();
    document.midi->AttachToScore(document.score.get());
    const int32_t grid = GridLength(*document.midi, 1, 1, 6, 0);
    for (auto _ : state) {
        CMidiQuantizer quantizer;
        quantizer.SetTolerance(std::max(grid / 3, 1));
        quantizer.QuantizeDurations(*document.midi, grid, grid);
    }
}
BENCHMARK(QuantizeLinkedSequence)->Unit(benchmark::kMillisecond);

void QuantizeReadSequenceToDottedSixteenths(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("midi_quantizer_bench_" + std::to_string(::getpid()) + ".mid");
    if (!WriteBenchMidiFile(path)) {
        state.SkipWithError("the file could not be written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<CStandAloneMidiDocument>();
        CMidiFileReader reader(path.string());
        if (!reader.Read(&document->midi)) {
            state.SkipWithError("the file could not be read");
            break;
        }
        const int32_t grid = GridLength(document->midi, 1, 1, 6, 1);
        state.counters["offGridBefore"] = double(CountOffGrid(document->midi, grid));
        state.ResumeTiming();
        CMidiQuantizer quantizer;
        quantizer.SetTolerance(std::max(grid / 3, 1));
        quantizer.QuantizeEnds(document->midi, grid, grid);
        state.PauseTiming();
        state.counters["offGridAfter"] = double(CountOffGrid(document->midi, grid));
        document.reset();
        state.ResumeTiming();
    }
    std::error_code error;
    std::filesystem::remove(path, error);
}
BENCHMARK(QuantizeReadSequenceToDottedSixteenths)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
