#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchScore.h"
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

void BM_LoadScore(benchmark::State& state) {
    const std::filesystem::path path = BenchPath();
    {
        CBenchDocument document;
        std::unique_ptr<CScore> score = BuildBenchScore(document, false);
        if (!CScoreFile::SaveFile(*score, path).ok) {
            state.SkipWithError("the generated score could not be saved");
            return;
        }
    }
    for (auto _ : state) {
        CBenchDocument document;
        CScoreFile::SResult result;
        std::unique_ptr<CScore> loaded = CScoreFile::LoadFile(&document, path, result);
        if (!loaded)
            state.SkipWithError(result.message.c_str());
        benchmark::DoNotOptimize(loaded.get());
    }
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_SaveScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScore)->Unit(benchmark::kMillisecond);
