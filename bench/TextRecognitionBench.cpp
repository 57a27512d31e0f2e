// The text recogniser's costs: building and using the character classifier tree.
#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/EmbeddedFiles.h"
#include "recognition/classifiers/FeatureVector.h"
#include "tests/recognition/classifiers/HandMadeCharClassifierTables.h"

namespace {

// Support vectors per node as trained trees have them: 5 to 124, about 12 MB of models in all.
int32_t RealisticSupportVectorCount(int32_t node) {
    return 5 + node * 97 % 120;
}

// A full tree of realistic sizes that routes every glyph to className.
CHandMadeCharClassifierTables RoutingTables(std::string_view className) {
    CHandMadeCharClassifierTables tables;
    tables.m_tree = MakeRoutingTree(className, false, RealisticSupportVectorCount);
    tables.m_ranges = MakeRangeTable(0, 64);
    return tables;
}

// The class whose leaf lies at the median depth of the tree.
std::string MedianDepthClass() {
    std::vector<std::pair<size_t, std::string>> depths;
    for (int32_t leaf = kCharClassifierInnerNodeCount; leaf < kCharClassifierNodeCount; ++leaf) {
        const SvmNodeRow& row = kCharClassifierNodes[size_t(leaf)];
        const std::string className(row.side0 == "*" ? row.side1 : row.side0);
        depths.emplace_back(FindPathToClass(className).size(), className);
    }
    std::sort(depths.begin(), depths.end());
    return depths[depths.size() / 2].second;
}

CVector GlyphFeatures() {
    CVector features(kSvmFeatureCount);
    for (int32_t i = 0; i < kSvmFeatureCount; ++i)
        features.SetAt(i, i % 64);
    return features;
}

// Building a classifier: the compiled-in tables when there are any, else a hand-made tree of realistic size.
void BM_BuildCharClassifier(benchmark::State& state) {
    const bool compiled = !FindClassifierTable("text-tree").empty();
    const CHandMadeCharClassifierTables handMade = RoutingTables("a");
    for (auto _ : state) {
        CCharClassifier classifier(compiled ? nullptr : &handMade);
        benchmark::DoNotOptimize(classifier.GetRoot());
    }
    state.SetLabel(compiled ? "compiled-in tables" : "hand-made tables");
}
BENCHMARK(BM_BuildCharClassifier)->Unit(benchmark::kMillisecond);

void ClassifyOnPathTo(benchmark::State& state, const std::string& className) {
    const CHandMadeCharClassifierTables tables = RoutingTables(className);
    CCharClassifier classifier(&tables);
    const CVector features = GlyphFeatures();
    for (auto _ : state)
        benchmark::DoNotOptimize(classifier.Classify(features));
    state.SetLabel("\"" + className + "\", " + std::to_string(FindPathToClass(className).size()) +
                   " inner nodes");
}

// One glyph through the deepest path: 34 inner nodes and a leaf.
void BM_ClassifyDeepestPath(benchmark::State& state) {
    ClassifyOnPathTo(state, "1");
}
BENCHMARK(BM_ClassifyDeepestPath)->Unit(benchmark::kMicrosecond);

void BM_ClassifyMedianPath(benchmark::State& state) {
    ClassifyOnPathTo(state, MedianDepthClass());
}
BENCHMARK(BM_ClassifyMedianPath)->Unit(benchmark::kMicrosecond);

} // namespace
