#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchScore.h"
#include "platform/ProgressDlg.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"

// Saving and opening a long score: 100 pages of 40 bar columns on 4 staves (16000 measures), four quarter
// chords in every measure, written to a file beside the others in the temporary folder and read back.

namespace {

std::filesystem::path BenchPath() {
    return std::filesystem::temp_directory_path() /
           ("quillora-score-bench-" + std::to_string(::getpid()) + ".zud");
}

void BM_SaveScore(benchmark::State& state) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, false);
    const std::filesystem::path path = BenchPath();
    for (auto _ : state) {
        CScoreFile::SResult result = CScoreFile::SaveFile(*score, path);
        if (!result.ok)
            state.SkipWithError(result.message.c_str());
    }
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

// The reading runs as the worker of a progress dialog on a thread of its own (quiet: on the calling thread),
// so the CPU column is the whole process's. Freeing the score read is not timed.
void BM_LoadScore(benchmark::State& state, bool quiet) {
    const std::filesystem::path path = BenchPath();
    {
        CBenchDocument document;
        std::unique_ptr<CScore> score = BuildBenchScore(document, false);
        if (!CScoreFile::SaveFile(*score, path).ok) {
            state.SkipWithError("the generated score could not be saved");
            return;
        }
    }
    CProgressDlg::SetQuietMode(quiet);
    for (auto _ : state) {
        auto document = std::make_unique<CBenchDocument>();
        CScoreFile::SResult result;
        std::unique_ptr<CScore> loaded = CScoreFile::LoadFile(document.get(), path, result);
        if (!loaded)
            state.SkipWithError(result.message.c_str());
        benchmark::DoNotOptimize(loaded.get());
        state.PauseTiming();
        loaded.reset();
        document.reset();
        state.ResumeTiming();
    }
    CProgressDlg::SetQuietMode(false);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_SaveScore)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScore, threaded, false)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_LoadScore, quiet, true)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
