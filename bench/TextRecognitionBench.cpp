// The text recogniser's per-glyph work.
//
// Glyph features: attaching and normalising one letter-sized glyph (30 x 40 pixels, a bowl with a stem, as
// in a "d") in the recogniser's window, then computing and writing its 183 features.

#include <cmath>

#include <benchmark/benchmark.h>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/GlyphFeatureExtractor.h"
#include "recognition/classifiers/NormalizedPictureInterface.h"
#include "recognition/engine/PixelRect.h"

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
