// The scan transfer path: a 1-bit page read from SANE's own devices into a page image, and the conversion of
// the device's byte stream into the page alone. The conversion should cost little next to the device.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "image/scanning/ScanLayer.h"
#include "image/scanning/ScanPageAssembler.h"
#include "tests/image/scanning/SaneTestConfig.h"

namespace {

// A Letter page at 300 dpi.
constexpr int kLetterWidth = 2550;
constexpr int kLetterHeight = 3300;

// The scanner library reads its configuration folder once per process: one for the whole program.
CSaneTestConfig& SaneConfig() {
    static CSaneTestConfig config("test\npnm\n");
    return config;
}

// A Letter page as a raw PBM file: 1 = black, staff-like lines every 40 rows.
std::string LetterPbm() {
    const auto path = SaneConfig().Folder() / "letter.pbm";
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << kLetterWidth << " " << kLetterHeight << "\n";
    const std::string paper((kLetterWidth + 7) / 8, '\0');
    const std::string line((kLetterWidth + 7) / 8, '\xFF');
    for (int row = 0; row < kLetterHeight; ++row)
        out << (row % 40 < 3 ? line : paper);
    return path.string();
}

void AcquireOnePage(benchmark::State& state, const char* device) {
    int64_t bytes = 0;
    for (auto _ : state) {
        SetDefaultScanDevice(device);
        AddScanCapRequest(kScanRequestXResolution, 300);
        AddScanCapRequest(kScanRequestYResolution, 300);
        AddScanCapRequest(kScanRequestBitDepth, 1);
        SetScanFrame(0, 0, 8.5, 11);
        ImageSlot slot = nullptr;
        if (AcquireToSlot(nullptr, 0, &slot, 0, 0) != 0) {
            state.SkipWithError(ScannerNotReadyText().c_str());
            break;
        }
        int32_t w = 0, h = 0;
        GetImageSize(*slot, &w, &h);
        bytes += int64_t(BytesPerRow(w, 1)) * h;
        state.counters["width"] = w;
        state.counters["height"] = h;
        FreeSlot(&slot);
    }
    state.SetBytesProcessed(bytes);
}

// The test device's bed is 200 x 200 mm, so its page is the Letter frame clamped to that: 2362 x 2362.
void BM_AcquireFromTestDevice(benchmark::State& state) {
    SaneConfig();
    AcquireOnePage(state, "test:0");
}
BENCHMARK(BM_AcquireFromTestDevice)->Unit(benchmark::kMillisecond);

// The file device reads a whole Letter page at 300 dpi.
void BM_AcquireLetterFromFileDevice(benchmark::State& state) {
    RememberScanDeviceOption("pnm:0", "filename", LetterPbm());
    AcquireOnePage(state, "pnm:0");
}
BENCHMARK(BM_AcquireLetterFromFileDevice)->Unit(benchmark::kMillisecond);

// The conversion alone: a Letter page's 1-bit stream fed in the reads' 64 KiB pieces.
void BM_AssembleLetterPage(benchmark::State& state) {
    const int64_t bytesPerLine = (kLetterWidth + 7) / 8;
    std::vector<uint8_t> stream(size_t(bytesPerLine * kLetterHeight), 0);
    for (size_t i = 0; i < stream.size(); i += 7)
        stream[i] = 0xA5;
    const size_t chunk = 64 * 1024;
    for (auto _ : state) {
        CScanPageAssembler assembler(kMaxImagePixelBytes);
        assembler.Begin({EScanFrameFormat::Grey, true, bytesPerLine, kLetterWidth, kLetterHeight, 1});
        for (size_t at = 0; at < stream.size(); at += chunk)
            assembler.Feed(stream.data() + at, std::min(chunk, stream.size() - at));
        assembler.Finish();
        PageImage* page = assembler.TakePage();
        benchmark::DoNotOptimize(page);
        FreeImage(page);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_AssembleLetterPage)->Unit(benchmark::kMillisecond);

} // namespace
