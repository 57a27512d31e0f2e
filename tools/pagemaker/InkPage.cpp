/*
 * Turns decoded images into pages of ink values (0 for white paper, 255 for full black), and moves
 * one-bit pages to and from image files. A file read by LoadInkPage goes through InkPageFromImage,
 * may be cropped, and is thresholded into a page that WriteGroup4Page can save. The functions that
 * touch files return false with a one-line reason. The two that go through the image library share
 * g_firstImageError, which they clear before each call and fill through a message hook installed
 * just for that call.
 */
#include "tools/pagemaker/InkPage.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include "image/ImageFiles.h"
#include "image/ImageHooks.h"
#include "image/ImageShell.h"

namespace {

// Sends the standard error stream to /dev/null while it lives. The PNG decoder prints its errors there
// itself; the page maker reports a page it cannot read in its own one line.
class CQuietStandardError {
public:
    // Text buffered earlier is flushed first, so it still reaches the real stream. If either
    // descriptor cannot be had, the stream stays as it was, since it could not be silenced or
    // restored.
    CQuietStandardError() {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
    }
    ~CQuietStandardError() {
        // Flushed while the stream still points to /dev/null, or text buffered meanwhile would
        // appear after the restore.
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }
    // A copy would restore and close the same saved descriptor twice.
    CQuietStandardError(const CQuietStandardError&) = delete;
    CQuietStandardError& operator=(const CQuietStandardError&) = delete;

private:
    int m_saved = -1;
};

// The first error the image library reports while a page is read, for the one-line reason.
std::string g_firstImageError;

// Keeps the first level 1 message until the next clear, cut to 255 characters. Trailing full stops
// and newlines go, so "bad strip.\n" is kept as "bad strip".
void KeepFirstImageError(const char* routine, int level, const char* format, va_list args) {
    if (level != 1 || !g_firstImageError.empty())
        return;
    char text[256];
    std::vsnprintf(text, sizeof(text), format, args);
    g_firstImageError = std::string(routine ? routine : "image") + ": " + text;
    while (!g_firstImageError.empty() &&
           (g_firstImageError.back() == '\n' || g_firstImageError.back() == '.'))
        g_firstImageError.pop_back();
}

} // namespace

bool LoadInkPage(const std::filesystem::path& path, SInkPage& page, std::string& error) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        error = "cannot read " + path.string() + ": no such file";
        return false;
    }
    QImageReader reader(QString::fromStdString(path.string()));
    QImage image;
    bool read = false;
    {
        const CQuietStandardError quiet;
        read = reader.read(&image);
    }
    if (!read || image.isNull()) {
        error = "cannot read " + path.string() + ": " + reader.errorString().toStdString();
        return false;
    }
    InkPageFromImage(std::move(image), page);
    return true;
}

void InkPageFromImage(QImage image, SInkPage& page) {
    page.width = image.width();
    page.height = image.height();
    page.ink.assign(size_t(page.width) * size_t(page.height), 0);
    if (image.format() == QImage::Format_Grayscale8) {
        for (int32_t y = 0; y < page.height; ++y) {
            const uchar* row = image.constScanLine(y);
            for (int32_t x = 0; x < page.width; ++x)
                page.At(x, y) = uint8_t(255 - row[x]);
        }
        return;
    }
    // Every other layout becomes premultiplied ARGB (in place where Qt can): laying a pixel on white is then
    // pixel + (255 - alpha), and colours count by their Rec. 601 luminance, in thousandths.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    for (int32_t y = 0; y < page.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int32_t x = 0; x < page.width; ++x) {
            const QRgb pixel = row[x];
            // Premultiplied channels never exceed alpha, so adding the paper stays within 255.
            // Black at alpha 128 gives 0 + 127, a luminance of 127 and thus ink 128.
            const int paper = 255 - qAlpha(pixel);
            const int red = qRed(pixel) + paper;
            const int green = qGreen(pixel) + paper;
            const int blue = qBlue(pixel) + paper;
            // The weights add up to 1000 and the 500 rounds to nearest: opaque pure red gives
            // 76745 / 1000 = 76, so ink 179.
            const int luminance = (299 * red + 587 * green + 114 * blue + 500) / 1000;
            page.At(x, y) = uint8_t(255 - std::clamp(luminance, 0, 255));
        }
    }
}

void CropInkPageBelow(SInkPage& page, int32_t y) {
    // Summed in 64 bits, so a y near the int32_t limit cannot overflow. At least one row stays,
    // even for a negative y.
    const int64_t keep = int64_t(y) + kCropMarginPx;
    if (keep >= page.height)
        return;
    page.height = int32_t(std::max<int64_t>(keep, 1));
    // Cutting the end of the array removes just the bottom rows, because the width is unchanged.
    page.ink.resize(size_t(page.width) * size_t(page.height));
}

int AllocBilevelPage(PageImage& page, int32_t width, int32_t height) {
    // AllocImage takes the height before the width, the reverse of this function's own order.
    const int status = AllocImage(&page, height, width, kImageBilevel);
    if (status != kImageOk)
        return status;
    SetXDpi(&page, kPageDpi);
    SetYDpi(&page, kPageDpi);
    return kImageOk;
}

int ThresholdAtHalfInk(const SInkPage& ink, PageImage& page) {
    const int status = AllocBilevelPage(page, ink.width, ink.height);
    if (status != kImageOk)
        return status;
    // Only inked pixels are written, so this relies on AllocImage handing over a blank page.
    for (int32_t y = 0; y < ink.height; ++y)
        for (int32_t x = 0; x < ink.width; ++x)
            if (ink.At(x, y) >= kHalfInk)
                SetInk(page, x, y, true);
    return kImageOk;
}

bool WriteGroup4Page(const std::filesystem::path& path, const PageImage& page, std::string& error) {
    g_firstImageError.clear();
    const ImageMessageHookFn previous = SetImageMessageHook(&KeepFirstImageError);
    const int status = SaveImage(path, &page, kSaveTiffGroup4, ETiffDateTag::kOmit);
    SetImageMessageHook(previous);
    if (status == kImageOk)
        return true;
    error = "cannot write " + path.string() + (g_firstImageError.empty() ? "" : ": " + g_firstImageError);
    return false;
}

bool LoadBilevelPage(const std::filesystem::path& path, PageImage& page, std::string& error) {
    g_firstImageError.clear();
    const ImageMessageHookFn previous = SetImageMessageHook(&KeepFirstImageError);
    ImageShell* shell = LoadBilevelImages(path, 0, nullptr);
    SetImageMessageHook(previous);
    PageImage* first = shell ? GetShellImage(shell, 0) : nullptr;
    if (!first) {
        // Also reached with a null shell when loading failed, and with a shell that holds no first
        // image.
        FreeShell(shell);
        error = "cannot read " + path.string() + " as a page image" +
                (g_firstImageError.empty() ? "" : ": " + g_firstImageError);
        return false;
    }
    // The image belongs to the shell, so its contents must be moved out before the shell is freed;
    // further images in the file are dropped with it.
    page = std::move(*first);
    FreeShell(shell);
    return true;
}
