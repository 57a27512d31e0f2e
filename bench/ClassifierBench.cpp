// The classifier library on an engraved page with seeded random tables: one ClassifyBest of a 2-class and of
// the 93-class net for a box of the nets' own size, one that is shrunk and one that is enlarged; and the
// loading of all 21 nets, which every page pays.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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
class CRandomTables : public sagacor::INetTableSource {
public:
    CRandomTables() {
        const sagacor::Sagacor library(this);
        for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
            const sagacor::ClassListNet& net = library.GetNet(i);
            m_tables.emplace(std::string(net.GetName()),
                             net_test_tables::MakeRandomTable(net.GetOutputCount(), uint32_t(i + 1)));
        }
    }
    std::span<const float> GetNetTable(std::string_view name) const override {
        const auto found = m_tables.find(name);
        return found == m_tables.end() ? std::span<const float>() : std::span<const float>(found->second);
    }

private:
    std::map<std::string, std::vector<float>, std::less<>> m_tables;
};

const CRandomTables& RandomTables() {
    static const CRandomTables tables;
    return tables;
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

// Arguments: the net (14 StemMiddlesNet with 2 classes, 0 AllNet with 93) and the box's side.
void BM_ClassifyBest(benchmark::State& state) {
    const std::shared_ptr<sagacor::Image> page = EngravedGreyPage();
    if (!page) {
        state.SkipWithError("the engraved page cannot be read");
        return;
    }
    sagacor::Sagacor library(&RandomTables(), 1);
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
    ->ArgNames({"net", "side"})
    ->ArgsProduct({{14, 0}, {29, 58, 10}})
    ->Unit(benchmark::kMicrosecond);

// A page's library: made, and its 21 nets loaded from their tables.
void BM_LoadNets(benchmark::State& state) {
    const CRandomTables& tables = RandomTables();
    for (auto _ : state) {
        sagacor::Sagacor library(&tables, 1);
        library.LoadNets();
        benchmark::DoNotOptimize(library.GetNet(0).IsLoaded());
    }
}
BENCHMARK(BM_LoadNets)->Unit(benchmark::kMillisecond);

} // namespace
