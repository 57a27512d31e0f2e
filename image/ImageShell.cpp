/*
 * Keeps page images in a growing array of pointers to heap records. PutInShell makes room first
 * and then moves the caller's image into a new record, so the pixels change owner without being
 * copied. GetShellImage lends records by index, and FreeShell releases the records before the
 * array that lists them.
 */
#include "image/ImageShell.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "image/ImageHooks.h"
#include "image/PageImage.h"

namespace {
// The array grows by this many entries at a time.
constexpr int32_t kShellGrowth = 128;
} // namespace

ImageShell* NewShell() {
    return new (std::nothrow) ImageShell{};
}

int PutInShell(ImageShell* shell, PageImage* image) {
    if (!shell || !image)
        return kImageNoMemory;
    if (shell->count >= shell->capacity) {
        // The first call grows a null array, which realloc treats as a fresh allocation; capacity
        // then runs 0, 128, 256.
        const int64_t capacity = int64_t(shell->capacity) + kShellGrowth;
        void* grown = capacity <= INT32_MAX
                          ? std::realloc(shell->images, size_t(capacity) * sizeof(PageImage*))
                          : nullptr;
        if (!grown) {
            ReportImageError("AddImage", kTextOutOfMemory);
            return kImageNoMemory;
        }
        shell->images = static_cast<PageImage**>(grown);
        shell->capacity = int32_t(capacity);
    }
    // If this allocation fails the move constructor does not run, so image still holds its block.
    PageImage* record = new (std::nothrow) PageImage(std::move(*image));
    if (!record) {
        ReportImageError("PutInShell", kTextOutOfMemory);
        return kImageNoMemory;
    }
    shell->images[shell->count++] = record;
    return kImageOk;
}

PageImage* GetShellImage(const ImageShell* shell, int32_t i) {
    if (!shell || i < 0 || i >= shell->count)
        return nullptr;
    return shell->images[i];
}

void FreeShell(ImageShell* shell) {
    if (!shell)
        return;
    for (int32_t i = 0; i < shell->count; ++i)
        FreeImage(shell->images[i]);
    std::free(shell->images);
    delete shell;
}
