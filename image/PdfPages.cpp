/*
 * Turns a PDF into a multi-page TIFF, holding one page image in memory at a time. RenderPdfToTiff
 * opens the document, then lets RenderPage draw each page into a fresh PageImage that is
 * compressed, written and freed before the next is drawn. The first page that fails ends the whole
 * conversion. The path helpers only inspect or build names, apart from FileExistsForReading, which
 * touches the disk.
 */
#include "image/PdfPages.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "image/PageImage.h"
#include "image/TiffFile.h"
#include "platform/SafeSave.h"

namespace fs = std::filesystem;

namespace {

// poppler reports the faults of damaged files on the standard error stream; the conversion reports its
// failure itself, so these are dropped.
void IgnorePopplerMessage(const std::string&, void*) {}

// Starts zeroed because the destructor also runs when RenderPage fails before AllocImage.
struct SImageHolder {
    PageImage image{};
    ~SImageHolder() { FreeImageData(&image); }
};

struct STiffCloser {
    void operator()(TiffFile* file) const { CloseTiffFile(file); }
};

// Draws one page into a grey page image; false when the page cannot be drawn or is too large to hold.
bool RenderPage(poppler::document& document, int index, poppler::page_renderer& renderer, PageImage* out) {
    std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page)
        return false;
    // Check the size the page will have before poppler allocates it: a page box from the file can be huge.
    const poppler::rectf box = page->page_rect(poppler::media_box);
    const double width = box.width() * kPdfRenderDpi / 72.0;
    const double height = box.height() * kPdfRenderDpi / 72.0;
    // The negated test also rejects NaN. The 100000 limit keeps the casts to int64_t in range, and
    // the added 1 rounds fractions up: a box 595 points wide gives 595 * 350 / 72 = 2892.4,
    // checked as 2893 pixels.
    if (!(width >= 1.0 && height >= 1.0) || width > 100000.0 || height > 100000.0 ||
        ImagePixelBytes(int64_t(width) + 1, 8, int64_t(height) + 1) > kMaxImagePixelBytes)
        return false;
    const poppler::image drawn = renderer.render_page(page.get(), kPdfRenderDpi, kPdfRenderDpi);
    if (!drawn.is_valid() || drawn.format() != poppler::image::format_gray8 || drawn.width() <= 0 ||
        drawn.height() <= 0)
        return false;
    if (AllocImage(out, drawn.height(), drawn.width(), kImageGrey) != kImageOk)
        return false;
    const char* source = drawn.const_data();
    // Copied row by row because poppler's rows may be padded, so bytes_per_row can exceed the
    // width.
    for (int row = 0; row < drawn.height(); ++row)
        std::memcpy(GetImageRow(out, row), source + size_t(row) * size_t(drawn.bytes_per_row()),
                    size_t(drawn.width()));
    SetXDpi(out, kPdfRenderDpi);
    SetYDpi(out, kPdfRenderDpi);
    return true;
}

} // namespace

fs::path PdfOutputPath(const fs::path& pdfPath) {
    std::string text = pdfPath.string();
    const size_t dot = text.find_last_of('.');
    const size_t slash = text.find_last_of('/');
    // A dot before the last slash belongs to a folder: "/a.b/scan" becomes "/a.b/scan.tif", while
    // "/a/x.v2.pdf" becomes "/a/x.v2.tif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fs::path(text + ".tif");
    return fs::path(text.substr(0, dot + 1) + "tif");
}

bool IsPdfPath(const fs::path& path) {
    std::string extension = path.extension().string();
    // The extension includes its dot, hence four characters; a file named just ".pdf" has none and
    // gives false.
    if (extension.size() != 4)
        return false;
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".pdf";
}

bool FileExistsForReading(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

bool RenderPdfToTiff(const fs::path& pdfPath, const fs::path& tiffPath) {
    if (!FileExistsForReading(pdfPath))
        return false;
    // Set before loading, since a damaged file can raise messages there already; the setting is
    // global to poppler and stays after the return.
    poppler::set_debug_error_function(&IgnorePopplerMessage, nullptr);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdfPath.string()));
    if (!document || document->is_locked() || document->pages() <= 0)
        return false;

    CSafeSave save(tiffPath);
    if (!save.IsReady())
        return false;
    // Declared after save, so on an early return the file is closed before save is destroyed.
    std::unique_ptr<TiffFile, STiffCloser> tiff(OpenTiffFile(save.TempPath(), "w"));
    if (!tiff)
        return false;

    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    for (int index = 0; index < document->pages(); ++index) {
        SImageHolder page;
        if (!RenderPage(*document, index, renderer, &page.image))
            return false;
        if (CompressTIFF(tiff.get(), &page.image, 5) != kImageOk ||
            WriteTiffDirectory(tiff.get()) != kImageOk)
            return false;
    }
    // Read the count before reset closes the file and ends access to it; the close must precede
    // Commit so that buffered data is written first.
    const bool clean = tiff->errorCount == 0;
    tiff.reset();
    return clean && save.Commit();
}
