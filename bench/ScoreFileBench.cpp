#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "score/model/BarlineChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

// Saving and opening a long score: 100 pages of 40 bar columns on 4 staves (16000 measures), four quarter
// chords in every measure, written to a file beside the others in the temporary folder and read back.

namespace {

constexpr int kPages = 100;
constexpr int kColumnsPerPage = 40;
constexpr int kStaves = 4;
constexpr int kChordsPerMeasure = 4;

class CBenchDocument : public CDocumentContext {
public:
    CBenchDocument() { settings.CreatePreferenceSet(false); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    IPropertiesOwner* GetSettings() override { return &settings; }

    ObjectIdCounter counter{0};
    IPropertiesOwner settings;
};

std::unique_ptr<CScore> BuildScore(CBenchDocument& document) {
    auto score = std::make_unique<CScore>();
    score->SetDocument(&document);
    score->SetTitleAndComposer("Benchmark", "Generated");
    auto part = std::make_unique<CPart>(TakeNextObjectId(&document.counter));
    part->SetScore(score.get());
    CSystemManager* grid = part->GetSystemManager();
    for (int row = 0; row < kStaves; ++row)
        grid->CreateStaff(0, 0, row);
    for (int column = 0; column < kPages * kColumnsPerPage; ++column)
        grid->InsertSystemAt(column, CSystem::kDefaultWidth, CBarlineChunk::TypeSingle);
    for (int column = 0; column < grid->GetSystemCount(); ++column) {
        CSystem* system = grid->GetSystem(column);
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            CMeasure* measure = system->GetMeasure(row);
            for (int i = 0; i < kChordsPerMeasure; ++i) {
                auto event = std::make_unique<CVerticalEventChunk>(TakeNextObjectId(&document.counter));
                event->SetMeasurePosition(0x1000 + i * 0x1C00);
                int32_t voice = 0;
                event->TakeVoiceChunk(new CStemChunk(TakeNextObjectId(&document.counter)), voice);
                measure->AddChunk(event.release());
            }
            measure->ComputeEventTimes(false);
        }
    }
    score->AddPart(std::move(part));
    return score;
}

std::filesystem::path BenchPath() {
    return std::filesystem::temp_directory_path() /
           ("quillora-score-bench-" + std::to_string(::getpid()) + ".zud");
}

void BM_SaveScore(benchmark::State& state) {
    CBenchDocument document;
    std::unique_ptr<CScore> score = BuildScore(document);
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
        std::unique_ptr<CScore> score = BuildScore(document);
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
