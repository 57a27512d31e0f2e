#include "image/SourcePageFile.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "image/BmpFile.h"
#include "image/ImageGrey.h"
#include "image/PageImage.h"
#include "image/TiffFile.h"
#include "platform/SourcePageReader.h"

namespace {

// The threshold of pages that are neither 1-bit nor grey.
constexpr int kFixedThreshold = 128;
// Metres per inch, which turns the header's pixels per metre into dots per inch.
constexpr double kInchesPerMetre = 0.0254;

// More pages than a score's 16-bit page index can name are not counted.
constexpr int32_t kMaxPages = 0x10000;
struct ImageDeleter {
    void operator()(PageImage* image) const { FreeImage(image); }
};

} // namespace

bool ReadSourcePageImage(const std::string& path, int32_t pageIndex, SSourcePageRead& result) {
    result = SSourcePageRead();
    std::error_code ec;
    if (pageIndex < 0 || !std::filesystem::is_regular_file(std::filesystem::path(path), ec))
        return false;
    // Only the wanted page is decoded; the other pages of a TIFF file are only counted.
    std::unique_ptr<PageImage, ImageDeleter> copy;
    PageImage* bmp = nullptr;
    uint16_t format = 0;
    if (ReadBmpFile(std::filesystem::path(path), &bmp, &format) == kImageOk) {
        copy.reset(bmp);
        result.pageCount = 1;
    } else {
        TiffFile* file = OpenTiffFile(std::filesystem::path(path), "r");
        if (file == nullptr)
            return false;
        int32_t count = 0;
        bool failed = false;
        do {
            if (count == pageIndex) {
                copy.reset(NewImage());
                failed = !copy || ReadTiffPage(file, copy.get()) != kImageOk;
            }
            ++count;
        } while (!failed && count < kMaxPages && NextTIFFImage(file) > 0);
        CloseTiffFile(file);
        if (failed)
            return false;
        result.pageCount = count;
    }
    if (!copy || pageIndex >= result.pageCount)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(copy.get(), &width, &height);
    const SBitmapInfoHeader* header = GetImageHeader(copy.get());
    if (header == nullptr)
        return false;
    result.resolution = header->biXPelsPerMeter * kInchesPerMetre;
    const int type = GetImageType(copy.get());
    if (type != kImageBilevel) {
        const int threshold = type == kImageGrey ? ComputeThreshold(copy.get()) : kFixedThreshold;
        if (ThresholdImage(copy.get(), threshold) != 0 || GetImageType(copy.get()) != kImageBilevel)
            return false;
    }
    CMonoBitmap bitmap(width, height);
    if (bitmap.IsEmpty())
        return false;
    // The library's 1-bit rows and the picture's share the bit order; a row of the library is padded to four
    // bytes, the picture's to one.
    const size_t rowBytes = size_t(bitmap.GetBytesPerRow());
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(GetImageRow(copy.get(), y), rowBytes, bitmap.GetRow(y));
    if (width % 8 != 0) {
        const uint8_t keep = uint8_t(0xFF << (8 - width % 8));
        for (int32_t y = 0; y < height; ++y)
            bitmap.GetRow(y)[rowBytes - 1] &= keep;
    }
    // A binarised page shows ink as the smaller share of its pixels.
    if (type != kImageBilevel && bitmap.CountInk() * 2 > int64_t(width) * height)
        bitmap.Invert();
    result.page = std::move(bitmap);
    return true;
}
