/*
 * Times saving and loading through a real file on disk, so file system work is part of both
 * results. Each benchmark does its setup before the loop, reuses one path for every iteration, and
 * afterwards reads the file's size for the "bytes" counter before deleting it. The two share no
 * state: the reading benchmark prepares its own input file instead of relying on the writing one
 * having run.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/MidiBenchDocument.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentList.h"

// Writing the MIDI sequence linked to the score benchmarks' long score (16000 measures, 64000 notes) as a
// standard MIDI file, through each part's play order, into the system's temporary folder; and reading the
// format-1 file back into a stand-alone sequence, as opening a MIDI document does.

namespace {

void WriteMidiFile(benchmark::State& state) {
    const int32_t format = int32_t(state.range(0));
    CMidiBenchDocument document;
    document.midi = std::make_unique<CMidi>();
    document.midi->AttachToScore(document.score.get());
    document.midi->SetFileFormat(format);
    // The process id keeps two runs at the same time from overwriting each other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("midi_files_bench_" + std::to_string(::getpid()) + ".mid");
    for (auto _ : state) {
        CMidiFileWriter writer(document.midi.get());
        if (!writer.Save(1, path.string()))
            state.SkipWithError("the file could not be written");
        benchmark::DoNotOptimize(writer.GetBuffer().GetLength());
    }
    // With an error code, file_size and remove report a failure there instead of throwing, so a
    // missing file does not end the whole run.
    std::error_code error;
    state.counters["bytes"] = double(std::filesystem::file_size(path, error));
    std::filesystem::remove(path, error);
}
BENCHMARK(WriteMidiFile)->Arg(1)->Arg(0)->ArgName("format")->Unit(benchmark::kMillisecond);

void ReadMidiFile(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("midi_files_bench_read_" + std::to_string(::getpid()) + ".mid");
    if (!WriteBenchMidiFile(path)) {
        state.SkipWithError("the file could not be written");
        return;
    }
    int64_t parts = 0;
    for (auto _ : state) {
        // Building and freeing the document stay outside the clock; the timed span covers
        // constructing the reader, Read and the part count.
        state.PauseTiming();
        auto document = std::make_unique<CStandAloneMidiDocument>();
        state.ResumeTiming();
        CMidiFileReader reader(path.string());
        if (!reader.Read(&document->midi))
            state.SkipWithError("the file could not be read");
        parts = document->midi.GetPartCount();
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(parts);
    std::error_code error;
    state.counters["bytes"] = double(std::filesystem::file_size(path, error));
    std::filesystem::remove(path, error);
}
BENCHMARK(ReadMidiFile)->Unit(benchmark::kMillisecond);

} // namespace
