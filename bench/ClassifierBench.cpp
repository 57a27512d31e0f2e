// The classifier library on an engraved page: one ClassifyBest of a 2-class and of the 93-class net for a box
// of the nets' own size, one that is shrunk and one that is enlarged; the loading of all 21 nets, which every
// page pays; and the classifier pass of the page driver over 300 candidate boxes. Every case runs with seeded
// random tables (tables 0) and with the trained tables compiled into the program (tables 1): the values
// change no net's arithmetic, but they change what the classifier pass goes on to do with the answers.
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/EngravedBenchPage.h"
#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"
#include "tests/recognition/classifiers/NetTestTables.h"

namespace {

// Random tables for every net, made once.
std::shared_ptr<const net_test_tables::CNetTableSet> RandomTables() {
    static const std::shared_ptr<const net_test_tables::CNetTableSet> tables = [] {
        auto set = std::make_shared<net_test_tables::CNetTableSet>();
        const sagacor::Sagacor library(set.get());
        for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
            const sagacor::ClassListNet& net = library.GetNet(i);
            set->Add(net, net_test_tables::MakeRandomTable(net.GetOutputCount(), uint32_t(i + 1)));
        }
        return set;
    }();
    return tables;
}

// The `tables` argument of every case.
constexpr int kRandomTables = 0;
constexpr int kCompiledTables = 1;

// The tables of the case: the random ones, or null for the compiled-in ones. False, with the case skipped,
// when the program holds no compiled-in table at all; a net still without its table stays unloaded, as it
// does in the program.
bool CaseTables(benchmark::State& state, int64_t which,
                std::shared_ptr<const sagacor::INetTableSource>& tables) {
    tables = nullptr;
    if (which == kRandomTables) {
        tables = RandomTables();
        return true;
    }
    const sagacor::CompiledNetTables compiled;
    const sagacor::Sagacor library;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i)
        if (!compiled.GetNetTable(library.GetNet(i).GetName()).empty())
            return true;
    state.SkipWithError("the program was built without the trained tables");
    return false;
}

// The engraved piano page as the library's grey page (ink 0, paper 255); null when it cannot be read.
std::shared_ptr<sagacor::Image> EngravedGreyPage() {
    const std::filesystem::path path =
        std::filesystem::path(QUILLORA_BENCH_DATA) / "recognition" / "engraved-piano-300dpi.tif";
    ImageShell* shell = LoadImages(path, nullptr);
    if (shell == nullptr || shell->count < 1) {
        FreeShell(shell);
        return nullptr;
    }
    PageImage* grey = GreyFromImage(GetShellImage(shell, 0));
    std::shared_ptr<sagacor::Image> image = grey != nullptr ? sagacor::MakeGreyPageImage(*grey) : nullptr;
    FreeImage(grey);
    FreeShell(shell);
    return image;
}

// Arguments: the net (14 StemMiddlesNet with 2 classes, 0 AllNet with 93), the box's side and the tables.
void BM_ClassifyBest(benchmark::State& state) {
    const std::shared_ptr<sagacor::Image> page = EngravedGreyPage();
    if (!page) {
        state.SkipWithError("the engraved page cannot be read");
        return;
    }
    std::shared_ptr<const sagacor::INetTableSource> tables;
    if (!CaseTables(state, state.range(2), tables))
        return;
    sagacor::Sagacor library(tables.get(), 1);
    library.SetImage(page);
    library.LoadNets();
    sagacor::ClassListNet& net = library.GetNet(int(state.range(0)));
    const int side = int(state.range(1));
    const TBox box{page->width() / 2, page->height() / 2, side, side};
    sagacor::SymbolData result;
    for (auto _ : state) {
        net.ClassifyBest(*page, box, result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["classes"] = net.GetOutputCount();
}
BENCHMARK(BM_ClassifyBest)
    ->ArgNames({"net", "side", "tables"})
    ->ArgsProduct({{14, 0}, {29, 58, 10}, {kRandomTables, kCompiledTables}})
    ->Unit(benchmark::kMicrosecond);

// A page's library: made, and its 21 nets loaded from their tables.
void BM_LoadNets(benchmark::State& state) {
    std::shared_ptr<const sagacor::INetTableSource> tables;
    if (!CaseTables(state, state.range(0), tables))
        return;
    for (auto _ : state) {
        sagacor::Sagacor library(tables.get(), 1);
        library.LoadNets();
        benchmark::DoNotOptimize(library.GetNet(0).IsLoaded());
    }
}
BENCHMARK(BM_LoadNets)
    ->ArgName("tables")
    ->Arg(kRandomTables)
    ->Arg(kCompiledTables)
    ->Unit(benchmark::kMillisecond);

// Hands the classifier pass its candidate boxes where the dispatcher stage hands over its list, and keeps the
// time of the pass (its named timer) and the processor time its thread spent in it.
class CClassifierPassClock : public CPassClock {
public:
    explicit CClassifierPassClock(std::vector<TBox> candidates)
        : CPassClock("S30 classifier pass"), m_candidates(std::move(candidates)) {}
    void OnLeftoverBoxes(std::vector<TBox>& boxes) override {
        boxes.insert(boxes.end(), m_candidates.begin(), m_candidates.end());
    }

private:
    std::vector<TBox> m_candidates;
};

// count seeded boxes of 10 to 60 pixels a side, each centred on an ink pixel of the grey page (ink 255 there,
// as the page's set bits are paper) so that every box has ink to refine to.
std::vector<TBox> InkCandidates(const PageImage& grey, int count) {
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&grey, &width, &height);
    std::vector<TBox> boxes;
    std::mt19937 random(50);
    for (int tries = 0; int(boxes.size()) < count && tries < 1000000 && width > 0 && height > 0; ++tries) {
        const int x = int(random() % uint32_t(width));
        const int y = int(random() % uint32_t(height));
        if (GetImageRow(&grey, y)[x] != 255)
            continue;
        const int side = 10 + int(random() % 51);
        boxes.push_back(TBox{x - side / 2, y - side / 2, side, side});
    }
    return boxes;
}

// The classifier pass over 300 candidate boxes on the engraved piano page, through the page driver with the
// case's tables for every net; only the pass is timed. The counter pass_cpu_ms is its processor time.
void BM_ClassifierPass(benchmark::State& state) {
    std::shared_ptr<const sagacor::INetTableSource> tables;
    if (!CaseTables(state, state.range(0), tables))
        return;
    const CEngravedBenchPage page(state, "engraved-piano-300dpi.tif");
    if (page.GetImage() == nullptr)
        return;
    std::unique_ptr<PageImage, void (*)(PageImage*)> grey(GreyFromImage(page.GetImage()), FreeImage);
    if (!grey) {
        state.SkipWithError("the grey page cannot be made");
        return;
    }
    CSilentNotifier notifier;
    CPageRecognizer recognizer(notifier);
    CClassifierPassClock clock(InkCandidates(*grey, 300));
    recognizer.SetSymbolPassTrace(&clock);
    double cpuMilliseconds = 0;
    for (auto _ : state) {
        TBenchPageRun run(page.GetImage());
        run.job.greyImage = grey.get();
        run.job.options.classifierTables = tables;
        run.Recognize(recognizer);
        state.SetIterationTime(std::chrono::duration<double>(clock.last).count());
        cpuMilliseconds += std::chrono::duration<double, std::milli>(clock.lastCpu).count();
    }
    state.counters["candidates"] = 300;
    state.counters["pass_cpu_ms"] = benchmark::Counter(cpuMilliseconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClassifierPass)
    ->ArgName("tables")
    ->Arg(kRandomTables)
    ->Arg(kCompiledTables)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace
