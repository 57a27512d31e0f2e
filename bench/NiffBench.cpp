#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchScore.h"
#include "exchange/niff/export/Zud_FIN.h"
#include "score/structure/Score.h"

// NIFF 6b of the long score of the file benchmarks: 100 Letter pages of ten 4-staff systems (16000 measures,
// one head per chord). The export writes the laid-out pages into one file in memory and saves it safely; the
// import reads that file into a new score, as opening a ".nif" file does (texts left unmeasured), and lays
// the score out twice.

namespace {

std::filesystem::path BenchPath() {
    return std::filesystem::temp_directory_path() /
           ("quillora-niff-bench-" + std::to_string(::getpid()) + ".nif");
}

// The benchmark score laid out on its 100 pages.
std::unique_ptr<CScore> BuildLaidOutScore(CBenchDocument& document) {
    std::unique_ptr<CScore> score = BuildBenchScore(document, true);
    ShapeBenchScorePages(*score);
    score->Relayout(nullptr);
    return score;
}

// Writes the score as NIFF 6b (long offsets, no Sibelius arrangement); the writer's result.
int Export6b(CScore& score, const std::filesystem::path& path) {
    CZud_FIN writer;
    return writer.ExportParts(&score, path, true, false, false, false);
}

void BM_ExportNiff6b(benchmark::State& state) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildLaidOutScore(document);
    const std::filesystem::path path = BenchPath();
    for (auto _ : state)
        if (Export6b(*score, path) != 0)
            state.SkipWithError("the NIFF writer failed");
    std::error_code ec;
    state.counters["bytes"] = double(std::filesystem::file_size(path, ec));
    std::filesystem::remove(path, ec);
}

// Freeing the imported score is not timed.
void BM_ImportNiff6b(benchmark::State& state) {
    const std::filesystem::path path = BenchPath();
    {
        CBenchDocument document;
        std::unique_ptr<CScore> score = BuildLaidOutScore(document);
        if (Export6b(*score, path) != 0) {
            state.SkipWithError("the NIFF writer failed");
            return;
        }
    }
    for (auto _ : state) {
        auto document = std::make_unique<CBenchDocument>();
        auto score = std::make_unique<CScore>();
        if (!score->ImportNiff(document.get(), path, nullptr))
            state.SkipWithError("the NIFF importer failed");
        state.PauseTiming();
        state.counters["pages"] = double(score->GetPageCount());
        score.reset();
        document.reset();
        state.ResumeTiming();
    }
    std::error_code ec;
    state.counters["bytes"] = double(std::filesystem::file_size(path, ec));
    std::filesystem::remove(path, ec);
}

} // namespace

BENCHMARK(BM_ExportNiff6b)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportNiff6b)->Unit(benchmark::kMillisecond);
