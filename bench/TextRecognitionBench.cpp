// The text recogniser's per-glyph work.
//
// The character classifier: building one (over the compiled-in tables, or a hand-made tree of realistic
// model sizes when none are compiled in) and classifying one glyph on the deepest and the median path.
//
// Glyph features: attaching and normalising one letter-sized glyph (30 x 40 pixels, a bowl with a stem, as
// in a "d") in the recogniser's window, then computing and writing its 183 features.
//
// The recogniser: a run over a line of 20 words, and over a 2000 x 2000 rectangle of noise (tens of
// thousands of specks and small blots).

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/EmbeddedFiles.h"
#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/GlyphFeatureExtractor.h"
#include "recognition/classifiers/NormalizedPictureInterface.h"
#include "recognition/classifiers/TextRecognizer.h"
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

// A page in the recognisers' normal form (set bits are paper), all paper.
std::unique_ptr<CImage> PaperPage(int32_t width, int32_t height) {
    auto page = std::make_unique<CImage>(width, height);
    page->Fill(1);
    return page;
}

void Ink(CImage& page, int32_t left, int32_t top, int32_t width, int32_t height) {
    for (int32_t y = top; y < top + height; ++y)
        for (int32_t x = left; x < left + width; ++x)
            page.SetPixel(x, y, 0);
}

// Letters 12 wide: an "n" of x-height 16 or an "h" 24 high, strokes 3 thick, standing on row bottom.
void InkLetter(CImage& page, int32_t left, int32_t bottom, bool tall) {
    const int32_t height = tall ? 24 : 16;
    Ink(page, left, bottom - height, 3, height);
    Ink(page, left + 9, bottom - 16, 3, 16);
    Ink(page, left + 3, bottom - 16, 6, 3);
}

// Realistic tables that read every glyph as className and whose class ranges take in every glyph, so that
// the characters reach the line assembly.
CHandMadeCharClassifierTables ReadingTables(std::string_view className) {
    CHandMadeCharClassifierTables tables = RoutingTables(className);
    tables.m_ranges = MakeRangeTable(-1, 2049);
    return tables;
}

// One text line of 20 words of two to six letters, read with a tree of realistic model sizes.
void BM_RunLineOf20Words(benchmark::State& state) {
    constexpr int32_t kBottom = 40;
    std::unique_ptr<CImage> page = PaperPage(2400, 60);
    int32_t x = 10;
    int32_t letters = 0;
    for (int32_t word = 0; word < 20; ++word) {
        for (int32_t letter = 0; letter < 2 + word % 5; ++letter, ++letters) {
            InkLetter(*page, x, kBottom, letters % 3 == 0);
            x += 15;
        }
        x += 12;
    }
    const CHandMadeCharClassifierTables tables = ReadingTables("n");
    size_t read = 0;
    for (auto _ : state) {
        CTextRecognizer recognizer(nullptr, 0, &tables);
        recognizer.Run(page->GetPageImage(), 0, 0, x, 60);
        read = recognizer.GetCharList().size();
    }
    state.SetLabel(std::to_string(letters) + " letters, " + std::to_string(read) + " read");
}
BENCHMARK(BM_RunLineOf20Words)->Unit(benchmark::kMillisecond);

// A 2000 x 2000 rectangle with 8 % of its pixels ink at random.
void BM_RunNoiseRectangle(benchmark::State& state) {
    std::unique_ptr<CImage> page = PaperPage(2000, 2000);
    std::mt19937 random(49);
    std::bernoulli_distribution ink(0.08);
    for (int32_t y = 0; y < 2000; ++y)
        for (int32_t x = 0; x < 2000; ++x)
            if (ink(random))
                page->SetPixel(x, y, 0);
    const CHandMadeCharClassifierTables tables = ReadingTables("n");
    for (auto _ : state) {
        CTextRecognizer recognizer(nullptr, 0, &tables);
        recognizer.Run(page->GetPageImage(), 0, 0, 2000, 2000);
        benchmark::DoNotOptimize(recognizer.GetCharList().size());
    }
}
BENCHMARK(BM_RunNoiseRectangle)->Unit(benchmark::kMillisecond);

} // namespace
