/*
 * Times the loading of a large synthetic score file in the older layout. The score is put together
 * from records, blocks, rows and pages, serialised to bytes and written once to a temporary file,
 * which each iteration then loads into a new document. Building the file and tearing down the
 * loaded score stay outside the timing. The file must exist until the loop ends and is removed
 * afterwards.
 */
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
// columns; every staff of a row starts with a clef, and every measure holds four quarter chords of two heads.
// Reported per page.

namespace {

using namespace legacy_zud;

constexpr int kPages = 40;
constexpr int kRowsPerPage = 6;
constexpr int kStaves = 8;
constexpr int kColumnsPerRow = 4;
constexpr int kChordsPerMeasure = 4;

// Builds on Marker and fills in a box 24 units wide from left, the given vertical extent and the
// raw body bytes, which it takes over by move.
SRecord Symbol(const char* tag, int16_t left, int16_t top, int16_t bottom, std::vector<uint8_t> body) {
    SRecord r = Marker(tag, left);
    r.right = int16_t(left + 24);
    r.top = top;
    r.bottom = bottom;
    r.body = std::move(body);
    return r;
}

// One staff's records are made once and copied into each staff, row and page. That gives 40 x 6 x
// 8 = 1920 staff blocks with 7680 measures, 30720 chords and 61440 heads.
std::vector<uint8_t> LongOlderScore() {
    std::vector<SRecord> records{Marker("sbeg"), Symbol("clef", 10, -10, 50, {1, 0})};
    std::vector<uint8_t> stem{4, 0, 8, 0, 0, 0};
    stem.resize(20, 0);
    for (int column = 0; column < kColumnsPerRow; ++column) {
        // Column 0 starts at 60, has its chords at 100, 210, 320 and 430 and its barline at 560,
        // where column 1 starts. The last barline falls at 2060, inside the block's right edge of
        // 2200.
        const int16_t start = int16_t(60 + column * 500);
        for (int i = 0; i < kChordsPerMeasure; ++i) {
            const int16_t x = int16_t(start + 40 + i * 110);
            records.push_back(Symbol("vrte", x, 0, 0, std::vector<uint8_t>(8, 0)));
            records.push_back(Symbol("stem", x, -20, 30, stem));
            // The two heads follow their stem record directly and differ by four steps: 130 and
            // 134 for the first chord, 133 and 137 for the fourth.
            for (uint8_t step : {uint8_t(130 + i), uint8_t(134 + i)}) {
                SRecord note;
                note.tag = "not~";
                note.body = {0, step, 0, 0, 0, 0, 0, 0, 0};
                records.push_back(note);
            }
        }
        records.push_back(Barline(int16_t(start + 500)));
    }
    records.push_back(Marker("send"));
    SBlock block;
    block.left = 100;
    block.right = 2200;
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
    // The process id keeps benchmark runs going on at the same time from overwriting each other's
    // file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("quillora-legacy-bench-" + std::to_string(::getpid()) + ".zud");
    {
        // The inner scope frees the bytes before timing starts. The stream is a temporary, closed
        // at the end of its statement, so the file is complete before the first load.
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
        state.counters["unplaced"] = double(result.unplacedSymbols);
        benchmark::DoNotOptimize(loaded.get());
        // Only the teardown is left out; creating the document counts towards the time. The score
        // is released ahead of the document it was loaded into.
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

// Processor time is taken for the whole process, so work done on other threads counts too.
BENCHMARK(BM_LoadOlderScore)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
