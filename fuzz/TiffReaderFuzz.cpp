// The TIFF reader: every page of a file, as read and binarised the way the page loads do.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzFile.h"
#include "image/ImageFiles.h"
#include "image/ImageHooks.h"
#include "image/ImageShell.h"

namespace {
void Quiet(const char*, int, const char*, va_list) {}
void QuietError(const char*, const char*, va_list) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool quiet = [] {
        SetImageMessageHook(&Quiet);
        SetImageErrorHook(&QuietError);
        return true;
    }();
    if (!WriteFuzzScratch(data, size))
        return 0;
    uint16_t format = 0;
    FreeShell(LoadImages(FuzzScratchPath(), &format));
    FreeShell(LoadBilevelTiffImages(FuzzScratchPath(), 0));
    return 0;
}
