#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchScore.h"
#include "exchange/musicxml/MusicXmlImport.h"
#include "exchange/musicxml/MusicXmlWriter.h"
#include "midi/model/MidiInstrumentList.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

// Importing the MusicXML export of the long score of the file benchmarks (100 pages of 4 staves, 16000
// measures, one head per chord) into a new score: parsing the file into its tree, building the part, its
// columns, measures and chords in one transaction, and finishing the score. The file is written once, before
// the timing.

namespace {

// The benchmark document with the instrument list that an imported score's voices take their sounds from.
class CImportBenchDocument : public CBenchDocument {
public:
    CImportBenchDocument() : instruments(&counter) {}
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }
    CMidiInstrumentList instruments;
};

void BM_ImportMusicXml(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("quillora-musicxml-import-bench-" + std::to_string(::getpid()) + ".xml");
    {
        CBenchDocument document;
        std::unique_ptr<CScore> score = BuildBenchScore(document, true);
        CMusicXmlWriter writer(score.get(), path);
        if (!writer.Write(nullptr, 0)) {
            state.SkipWithError(writer.GetMessage().c_str());
            return;
        }
    }
    int columns = 0;
    for (auto _ : state) {
        auto document = std::make_unique<CImportBenchDocument>();
        auto score = std::make_unique<CScore>();
        score->SetDocument(document.get());
        {
            COperationTransaction transaction(document.get(), nullptr, &document->counter);
            CMusicXmlImport importer(score.get(), nullptr);
            if (!importer.Import(&transaction, path))
                state.SkipWithError(importer.GetMessage().c_str());
            else
                columns = importer.GetPart()->GetSystemManager()->GetSystemCount();
        }
        // Freeing the imported score is not timed.
        state.PauseTiming();
        score.reset();
        document.reset();
        state.ResumeTiming();
    }
    std::error_code error;
    state.counters["bytes"] = double(std::filesystem::file_size(path, error));
    state.counters["columns"] = double(columns);
    std::filesystem::remove(path, error);
}

} // namespace

BENCHMARK(BM_ImportMusicXml)->Unit(benchmark::kMillisecond);
