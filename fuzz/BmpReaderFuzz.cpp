// The BMP reader, and the binarising load over what it reads.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzFile.h"
#include "image/BmpFile.h"
#include "image/ImageFiles.h"
#include "image/ImageHooks.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"

namespace {
void Quiet(const char*, int, const char*, va_list) {}
void QuietError(const char*, const char*, va_list) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static's initialiser installs the hooks once, on the first input and before either
    // reader runs. Later inputs skip it.
    [[maybe_unused]] static const bool quiet = [] {
        SetImageMessageHook(&Quiet);
        SetImageErrorHook(&QuietError);
        return true;
    }();
    if (!WriteFuzzScratch(data, size))
        return 0;
    PageImage* image = nullptr;
    uint16_t format = 0;
    // The image is freed only after a successful read.
    if (ReadBmpFile(FuzzScratchPath(), &image, &format) == kImageOk)
        FreeImage(image);
    // The same scratch file goes through the second loader even when the first rejected it.
    FreeShell(LoadBilevelImages(FuzzScratchPath(), 0, &format));
    return 0;
}
