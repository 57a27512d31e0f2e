#include "image/ImageFiles.h"

#include <utility>

#include "image/BmpFile.h"
#include "image/ImageGrey.h"
#include "image/ImageHooks.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "image/TiffFile.h"
#include "platform/SafeSave.h"

namespace {

// The name every saved TIFF page carries as its Software tag.
constexpr const char* kSoftwareName = "KESTA";

// Compression value of a TIFF save code, 0 for a code that is not a TIFF code.
int TiffCompressionOfCode(int32_t code) {
    switch (code) {
    case kSaveTiffNone:
    case kSaveTiffNoneAlt:
        return 1;
    case kSaveTiffGroup4:
    case kSaveTiffGroup4Alt:
        return 4;
    case kSaveTiffLzw:
    case kSaveTiffLzwAlt:
        return 5;
    case kSaveTiffPackBits:
    case kSaveTiffPackBitsAlt:
        return 32773;
    default:
        return 0;
    }
}

// A shell holding one image; the image's record is freed (its data moves into the shell). Null on failure,
// with the image freed.
ImageShell* ShellOfOne(PageImage* image) {
    ImageShell* shell = NewShell();
    if (!shell || PutInShell(shell, image) != kImageOk) {
        FreeShell(shell);
        FreeImage(image);
        return nullptr;
    }
    delete image;
    return shell;
}

// Turns a page into a 1-bit page in place: 1-bit stays, grey is binarised at its automatic threshold (asked
// to confirm when confirm is set), colour and 16-bit pages are made grey first. False for other types.
bool MakeBilevel(PageImage* page, bool confirm) {
    const int type = GetImageType(page);
    if (type == kImageBilevel)
        return true;
    PageImage* grey = nullptr;
    const PageImage* source = page;
    if (type == kImageRgb24 || type == kImageRgb32 || type == kImageWord16) {
        grey = GreyFromImage(page);
        if (!grey)
            return false;
        source = grey;
    } else if (type != kImageGrey) {
        return false;
    }
    int threshold = ComputeThreshold(source);
    if (confirm)
        threshold = ConfirmThreshold(threshold);
    PageImage bilevel;
    const int status = BinariseImage(&bilevel, source, threshold);
    FreeImage(grey);
    if (status != kImageOk)
        return false;
    bilevel.tag = page->tag;
    bilevel.originX = page->originX;
    bilevel.originY = page->originY;
    bilevel.angle = page->angle;
    *page = std::move(bilevel);
    return true;
}

// Reads every page of an open TIFF file into a new shell, each made 1-bit when bilevel is set. Null when a
// page fails; the pages read so far are freed.
ImageShell* ReadTiffPages(TiffFile* file, bool bilevel, bool confirm) {
    ImageShell* shell = NewShell();
    if (!shell)
        return nullptr;
    for (;;) {
        PageImage page;
        if (ReadTiffPage(file, &page) != kImageOk) {
            FreeShell(shell);
            return nullptr;
        }
        if ((bilevel && !MakeBilevel(&page, confirm)) || PutInShell(shell, &page) != kImageOk) {
            FreeImageData(&page);
            FreeShell(shell);
            return nullptr;
        }
        if (NextTIFFImage(file) <= 0)
            return shell;
    }
}

ImageShell* LoadTiff(const std::filesystem::path& path, bool bilevel, bool confirm, uint16_t* formatCode) {
    TiffFile* file = OpenTiffFile(path, "r");
    if (!file)
        return nullptr;
    if (formatCode)
        *formatCode = GetTiffCompression(file);
    ImageShell* shell = ReadTiffPages(file, bilevel, confirm);
    CloseTiffFile(file);
    return shell;
}

} // namespace

ImageShell* LoadImages(const std::filesystem::path& path, uint16_t* formatCode) {
    PageImage* bmp = nullptr;
    if (ReadBmpFile(path, &bmp, formatCode) == kImageOk)
        return ShellOfOne(bmp);
    return LoadTiff(path, false, false, formatCode);
}

ImageShell* LoadBilevelImages(const std::filesystem::path& path, int confirm, uint16_t* formatCode) {
    PageImage* bmp = nullptr;
    if (ReadBmpFile(path, &bmp, formatCode) == kImageOk) {
        // A BMP page is binarised without confirmation; only 1-bit and grey bitmaps are taken.
        const int type = GetImageType(bmp);
        if ((type == kImageBilevel || type == kImageGrey) && MakeBilevel(bmp, false))
            return ShellOfOne(bmp);
        FreeImage(bmp);
    }
    return LoadTiff(path, true, confirm != 0, formatCode);
}

ImageShell* LoadBilevelTiffImages(const std::filesystem::path& path, int confirm) {
    return LoadTiff(path, true, confirm != 0, nullptr);
}

int SaveImages(const std::filesystem::path& path, const ImageShell* shell, int32_t saveCode) {
    SetSoftwareName(kSoftwareName);
    if (path.empty() || !shell)
        return kImageBadType;
    if (saveCode == kFormatBmp) {
        const PageImage* first = GetShellImage(shell, 0);
        return first ? WriteBmpFile(path, first) : kImageBadType;
    }
    const int compression = TiffCompressionOfCode(saveCode);
    if (compression == 0)
        return kImageBadType;

    CSafeSave target(path);
    TiffFile* file = target.IsReady() ? OpenTiffFile(target.TempPath(), "w") : nullptr;
    if (!file)
        return kImageOpenFailed;
    int written = 0;
    int status = kImageOk;
    for (int32_t i = 0; i < shell->count && status == kImageOk; ++i) {
        const int pageStatus = CompressTIFF(file, shell->images[i], compression);
        if (pageStatus == kImageBadType)
            continue; // a page this code cannot hold is left out
        status = pageStatus != kImageOk ? pageStatus : WriteTiffDirectory(file);
        written += status == kImageOk;
    }
    CloseTiffFile(file);
    if (status != kImageOk)
        return status;
    // A file without pages would not open again: nothing is written then.
    if (written == 0)
        return kImageBadType;
    return target.Commit() ? kImageOk : kImageWriteFailed;
}

int SaveImageArray(const std::filesystem::path& path, const PageImage* const* images, int32_t count,
                   int32_t saveCode) {
    if (path.empty() || !images || count < 0)
        return kImageBadType;
    ImageShell* shell = NewShell();
    if (!shell)
        return kImageNoMemory;
    for (int32_t i = 0; i < count; ++i) {
        PageImage copy;
        if (CopyImage(&copy, images[i]) != kImageOk) {
            FreeShell(shell);
            return kImageNoMemory;
        }
        // The copy takes the resolution through the dpi accessors, which round it to their factor; the file
        // gets the resolution the image holds, as SaveImage and SaveImages write it.
        SetXPelsPerMeter(&copy, images[i]->header->biXPelsPerMeter);
        SetYPelsPerMeter(&copy, images[i]->header->biYPelsPerMeter);
        if (PutInShell(shell, &copy) != kImageOk) {
            FreeImageData(&copy);
            FreeShell(shell);
            return kImageNoMemory;
        }
    }
    const int status = SaveImages(path, shell, saveCode);
    FreeShell(shell);
    return status;
}

int SaveImage(const std::filesystem::path& path, const PageImage* image, int32_t saveCode,
              ETiffDateTag dateTag) {
    SetSoftwareName(kSoftwareName);
    CSafeSave target(path);
    TiffFile* file = target.IsReady() ? OpenTiffFile(target.TempPath(), "w") : nullptr;
    if (!file)
        return kImageOpenFailed;
    file->dateTag = dateTag;
    int status = CompressTIFF(file, image, saveCode == kSaveTiffNoneAlt ? 1 : 4);
    if (status == kImageOk)
        status = WriteTiffDirectory(file);
    CloseTiffFile(file);
    if (status != kImageOk)
        return status;
    return target.Commit() ? kImageOk : kImageWriteFailed;
}
