#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchScore.h"
#include "exchange/musicxml/MusicXmlWriter.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"

// Exporting the long score of the file benchmarks (16000 measures, one head per chord) as MusicXML in one
// piece: the writer's page relayout, building the document and the safe save.

namespace {

void BM_ExportMusicXml(benchmark::State& state) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildBenchScore(document, true);
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("quillora-musicxml-bench-" + std::to_string(::getpid()) + ".xml");
    for (auto _ : state) {
        CMusicXmlWriter writer(score.get(), path);
        if (!writer.Write(nullptr, 0))
            state.SkipWithError(writer.GetMessage().c_str());
    }
    using Shape = tagBenchScoreShape;
    const double measures = double(Shape::kPages) * Shape::kColumnsPerPage * Shape::kStaves;
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    state.counters["measures"] = measures;
    state.counters["notes"] = measures * Shape::kChordsPerMeasure;
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_ExportMusicXml)->Unit(benchmark::kMillisecond);
