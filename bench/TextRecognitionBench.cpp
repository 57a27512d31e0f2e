// The text recogniser's per-glyph work.
//
// The character classifier: building one (over the compiled-in tables, or a hand-made tree of realistic
// model sizes when none are compiled in) and classifying one glyph on the deepest and the median path.
//
// Glyph features: attaching and normalising one letter-sized glyph (30 x 40 pixels, a bowl with a stem, as
// in a "d") in the recogniser's window, then computing and writing its 183 features.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/EmbeddedFiles.h"
#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/GlyphFeatureExtractor.h"
#include "recognition/classifiers/NormalizedPictureInterface.h"
#include "recognition/engine/PixelRect.h"
#include "tests/recognition/classifiers/HandMadeCharClassifierTables.h"

namespace {

constexpr int kGlyphWidth = 30;
constexpr int kGlyphHeight = 40;
constexpr int kStroke = 4;

// A "d": an elliptical ring in the lower part of the box and a stem along its right side, as set bits.
void DrawLetterGlyph(CImage& image) {
    image.Fill(0);
    const double cx = 12.0;
    const double cy = 27.0;
    const double rx = 11.0;
    const double ry = 12.0;
    for (int y = 0; y < kGlyphHeight; ++y)
        for (int x = 0; x < kGlyphWidth; ++x) {
            const double outer = std::hypot((x - cx) / rx, (y - cy) / ry);
            const double inner = std::hypot((x - cx) / (rx - kStroke), (y - cy) / (ry - kStroke));
            const bool ring = outer <= 1.0 && inner >= 1.0;
            const bool stem = x >= kGlyphWidth - 1 - kStroke - 2 && x < kGlyphWidth - 2;
            if (ring || stem)
                image.SetPixel(x, y, 1);
        }
}

void BM_GlyphNormaliseAndFeatures(benchmark::State& state) {
    CImage image(kGlyphWidth, kGlyphHeight);
    DrawLetterGlyph(image);
    TPixelRect box;
    box.Set(0, 0, kGlyphWidth, kGlyphHeight);
    CNormalizedPictureInterface window;
    CGlyphFeatureExtractor extractor;
    extractor.SetPicture(&window);
    CVector features(CGlyphFeatureExtractor::kFeatureCount);
    int32_t rawWidth = 0;
    int32_t rawHeight = 0;
    for (auto _ : state) {
        window.AttachAndNormalize(&image, box, 0, 0);
        extractor.Compute();
        extractor.FillVector(CGlyphFeatureExtractor::kFeatureCount, features, rawWidth, rawHeight);
        benchmark::DoNotOptimize(features.GetData());
    }
}
BENCHMARK(BM_GlyphNormaliseAndFeatures)->Unit(benchmark::kMicrosecond);

} // namespace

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
