#include <cmath>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "image/ImageFiles.h"
#include "image/ImageGrey.h"
#include "image/ImageShell.h"
#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "image/ShearDeskew.h"

// Reading, thresholding and deskewing a 300 dpi Letter page (2550 x 3300 pixels), the work a recognition
// job does before it looks at the page. The page is a scanned-looking grey sheet: paper around 225, staves of
// five lines and some note-like blobs, turned 1.5 degrees, saved as an LZW-compressed 8-bit TIFF.

namespace {

constexpr int32_t kWidth = 2550;
constexpr int32_t kHeight = 3300;
constexpr double kSkewDegrees = 1.5;

class CLetterPage {
public:
    CLetterPage() {
        m_path = std::filesystem::temp_directory_path() /
                 ("quillora-page-bench-" + std::to_string(::getpid()) + ".tif");
        PageImage page;
        AllocImage(&page, kHeight, kWidth, kImageGrey);
        SetXDpi(&page, 300);
        SetYDpi(&page, 300);
        const double slope = std::tan(kSkewDegrees / 57.29577951308238);
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = GetImageRow(&page, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                // Staves every 300 rows, lines 25 rows apart, 3 rows thick; blobs along the staves.
                const double v = y - 200 + x * slope;
                const int32_t inStave = int32_t(v) % 300;
                const bool line = v >= 0 && inStave < 125 && inStave % 25 < 3 && x > 150 && x < 2400;
                const bool blob = v >= 0 && inStave < 125 && (x % 97) < 18 && std::abs(inStave % 50 - 25) < 9;
                row[x] = uint8_t((line || blob) ? 30 + (x * 7 + y) % 20 : 215 + (x * 13 + y * 7) % 20);
            }
        }
        ImageShell* shell = NewShell();
        PutInShell(shell, &page);
        SaveImages(m_path, shell, kSaveTiffLzw);
        FreeShell(shell);
    }
    ~CLetterPage() { std::filesystem::remove(m_path); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

const CLetterPage& LetterPage() {
    static const CLetterPage page;
    return page;
}

void BM_ReadGreyPage(benchmark::State& state) {
    const auto& path = LetterPage().Path();
    for (auto _ : state) {
        ImageShell* shell = LoadImages(path, nullptr);
        benchmark::DoNotOptimize(shell);
        FreeShell(shell);
    }
}
BENCHMARK(BM_ReadGreyPage)->Unit(benchmark::kMillisecond);

void BM_ThresholdPage(benchmark::State& state) {
    ImageShell* shell = LoadImages(LetterPage().Path(), nullptr);
    const PageImage* grey = GetShellImage(shell, 0);
    for (auto _ : state) {
        PageImage bilevel;
        BinariseImage(&bilevel, grey, ComputeThreshold(grey));
        FreeImageData(&bilevel);
    }
    FreeShell(shell);
}
BENCHMARK(BM_ThresholdPage)->Unit(benchmark::kMillisecond);

void BM_DeskewBilevelPage(benchmark::State& state) {
    ImageShell* shell = LoadBilevelImages(LetterPage().Path(), 0, nullptr);
    PageImage* page = GetShellImage(shell, 0);
    double angle = kSkewDegrees;
    for (auto _ : state) {
        ShearRotateImage(page, angle, 1);
        angle = -angle; // turn back and forth so every run shears the same amount
    }
    FreeShell(shell);
}
BENCHMARK(BM_DeskewBilevelPage)->Unit(benchmark::kMillisecond);

// The whole path: load the page binarised at its automatic threshold, put it in the slots' normal form and
// deskew it in place.
void BM_ReadThresholdDeskew(benchmark::State& state) {
    const auto& path = LetterPage().Path();
    for (auto _ : state) {
        ImageShell* shell = LoadBilevelImages(path, 0, nullptr);
        PageImage* page = GetShellImage(shell, 0);
        NormaliseBilevelSlot(&page, nullptr);
        ShearRotateImage(page, kSkewDegrees, 1);
        benchmark::DoNotOptimize(page->bits);
        FreeShell(shell);
    }
}
BENCHMARK(BM_ReadThresholdDeskew)->Unit(benchmark::kMillisecond);

} // namespace
