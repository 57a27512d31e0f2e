#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchScore.h"
#include "platform/ProgressDlg.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "tests/score/structure/LegacyZudBytes.h"

// Opening a long score of the older layout (version 298): 40 pages of 6 rows of 8 staves, each row four bar
// columns with a dozen symbol records per staff and column. Reported per page.

namespace {

constexpr int kPages = 40;
constexpr int kRowsPerPage = 6;
constexpr int kStaves = 8;
constexpr int kColumnsPerRow = 4;
constexpr int kSymbolsPerColumn = 12;

std::vector<uint8_t> LongOlderScore() {
    using namespace legacy_zud;
    std::vector<SRecord> records{Marker("sbeg")};
    for (int column = 0; column < kColumnsPerRow; ++column) {
        const int16_t start = int16_t(100 + column * 500);
        for (int i = 0; i < kSymbolsPerColumn; ++i) {
            SRecord symbol = Marker("zzzz", int16_t(start + 20 + i * 35));
            symbol.top = 10;
            symbol.bottom = 30;
            records.push_back(symbol);
        }
        records.push_back(Barline(int16_t(start + 500)));
    }
    records.push_back(Marker("send"));
    SBlock block;
    block.left = 100;
    block.right = 2100;
    block.top = 0;
    block.bottom = 40;
    block.records = records;
    SRow row;
    for (int staff = 0; staff < kStaves; ++staff) {
        row.entries.push_back({uint8_t(staff), 0, uint16_t(100 + staff * 60)});
        row.blocks.push_back(block);
    }
    SPart part;
    part.name = "Orchestra";
    part.staves.resize(kStaves);
    for (int page = 0; page < kPages; ++page) {
        SPage stored;
        stored.pageNumber = uint16_t(page + 1);
        stored.rows.assign(kRowsPerPage, row);
        part.pages.push_back(stored);
    }
    SScore score;
    score.title = "Long";
    score.parts.push_back(part);
    return WriteLegacyScore(298, score);
}

void BM_LoadOlderScore(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("quillora-legacy-bench-" + std::to_string(::getpid()) + ".zud");
    {
        const std::vector<uint8_t> bytes = LongOlderScore();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        state.counters["bytes"] = double(bytes.size());
    }
    CProgressDlg::SetQuietMode(true);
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
    // Seconds per page (the rate inverted).
    state.counters["per_page"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_LoadOlderScore)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
