#include "image/TiffFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <sys/stat.h>
#include <tiffio.h>
#include <utility>

#include "image/ImageHooks.h"
#include "image/ImagePixels.h"
#include "image/PageImage.h"

namespace {

std::mutex g_softwareMutex;
char g_softwareName[257] = " TIFFCOMMENT ";

// Per-file handlers: the library's messages go to the message hook (errors level 1, warnings level 2).
int OnTiffError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    if (auto* file = static_cast<TiffFile*>(userData))
        ++file->errorCount;
    ReportImageMessageV(module, 1, format, args);
    return 1;
}

int OnTiffWarning(TIFF*, void*, const char* module, const char* format, va_list args) {
    ReportImageMessageV(module, 2, format, args);
    return 1;
}

// A resolution from the file as a whole number of dots per inch, 200 when it is 0 (or not a usable number).
int32_t WholeDpi(double value) {
    if (!(value >= 1.0))
        return 200;
    return int32_t(std::min(value, 1.0e6));
}

// The resolution a page is saved with. The library's own setters store dots per inch times 39, and such a
// value is saved as it was set; any other value came in as true pixels per metre (a bitmap's header, a
// scanner) and is saved as the nearest whole number of dots per inch, so 11811 is saved as 300, not 302.
int32_t SavedDpi(int32_t pelsPerMeter) {
    if (pelsPerMeter % 39 == 0)
        return pelsPerMeter / 39;
    return int32_t(std::lround(pelsPerMeter / 39.37007874015748));
}

int RefuseLayout(int bits, int samples) {
    ReportImageMessage("ReadTiffPage", 1, kTextTiffLayoutRefused, bits, samples);
    return kImageBadType;
}

// Maps an 8-bit palette page to grey through its colour map (16-bit entries, or 8-bit ones as some writers
// store them).
void MapColourMapToGrey(PageImage* image, const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
    bool eightBit = true;
    for (int v = 0; v < 256; ++v)
        eightBit = eightBit && red[v] < 256 && green[v] < 256 && blue[v] < 256;
    const int shift = eightBit ? 0 : 8;
    uint8_t grey[256];
    for (int v = 0; v < 256; ++v)
        grey[v] = uint8_t(((unsigned(red[v]) + green[v] + blue[v]) / 3) >> shift);
    MapImageBytes(image, grey);
}

// Whether the current directory's strips lie inside the file, and, without compression, hold every row
// (rowBytes each): a page whose data the file cannot hold is refused before its image is allocated.
bool StripsFitTheFile(TIFF* tif, uint16_t compression, uint64_t rowBytes, uint32_t length) {
    struct stat info {};
    if (fstat(TIFFFileno(tif), &info) != 0 || info.st_size < 0)
        return false;
    const uint64_t fileSize = uint64_t(info.st_size);
    const uint32_t strips = TIFFNumberOfStrips(tif);
    if (strips == 0)
        return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < strips; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i);
        const uint64_t count = TIFFGetStrileByteCount(tif, i);
        if (offset > fileSize || count > fileSize - offset)
            return false;
        total += count;
    }
    return compression != COMPRESSION_NONE || total / rowBytes >= length;
}

} // namespace

TiffFile* OpenTiffFile(const std::filesystem::path& path, const char* mode) {
    const bool write = mode && mode[0] == 'w';
    if (!write) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            return nullptr;
    }
    auto* file = new (std::nothrow) TiffFile{};
    if (!file)
        return nullptr;
    file->write = write ? 1 : 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        delete file;
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, &OnTiffError, file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &OnTiffWarning, file);
    // No single allocation of the library beyond the largest image the library accepts.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxImagePixelBytes));
    // "m": read through the file, not a memory map, so a file cut short while open cannot fault.
    file->handle = TIFFOpenExt(path.c_str(), write ? "w" : "rm", options);
    TIFFOpenOptionsFree(options);
    if (!file->handle) {
        delete file;
        return nullptr;
    }
    return file;
}

void CloseTiffFile(TiffFile* file) {
    if (!file)
        return;
    if (file->handle)
        TIFFClose(file->handle);
    delete file;
}

uint16_t GetTiffCompression(TiffFile* file) {
    uint16_t compression = COMPRESSION_NONE;
    if (file && file->handle)
        TIFFGetFieldDefaulted(file->handle, TIFFTAG_COMPRESSION, &compression);
    return compression;
}

int ReadTiffPage(TiffFile* file, PageImage* image) {
    if (!file || !file->handle || !image)
        return kImageNoMemory;
    TIFF* tif = file->handle;
    uint32_t length = 0;
    uint32_t width = 0;
    uint16_t photometric = 0;
    const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t compression = COMPRESSION_NONE;
    float xResolution = 0.0f;
    float yResolution = 0.0f;
    uint16_t unit = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yResolution);
    const bool hasUnit = TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit) == 1;

    // Layouts the row layout of a PageImage cannot hold.
    if ((bits != 1 && bits != 8) || samples < 1 || samples > 4 || (bits == 1 && samples > 1) ||
        planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tif) ||
        (photometric == PHOTOMETRIC_PALETTE && samples != 1))
        return RefuseLayout(bits, samples);
    if (width < 1 || length < 1)
        return RefuseLayout(bits, samples);
    if (width > uint32_t(INT32_MAX) || length > uint32_t(INT32_MAX) ||
        ImagePixelBytes(width, int64_t(bits) * samples, length) > kMaxImagePixelBytes) {
        ReportImageMessage("ReadTiffPage", 1, kTextImageTooLarge, int(std::min<uint32_t>(width, INT32_MAX)),
                           int(std::min<uint32_t>(length, INT32_MAX)));
        return kImageNoMemory;
    }

    // Resolution in dots per inch.
    double x = xResolution;
    double y = yResolution;
    if (hasUnit && unit == RESUNIT_NONE) {
        // No absolute unit: only the aspect ratio counts; the page is taken to be 4 inches wide.
        if (y != 0.0) {
            const double newY = double(width / 4);
            x = x * newY / y;
            y = newY;
        }
    } else if (hasUnit && unit == RESUNIT_CENTIMETER) {
        x *= 2.54;
        y *= 2.54;
    }

    const uint64_t scanlineSize = TIFFScanlineSize64(tif);
    if (scanlineSize == 0 || scanlineSize > uint64_t(kMaxImagePixelBytes))
        return RefuseLayout(bits, samples);
    if (!StripsFitTheFile(tif, compression, scanlineSize, length))
        return kImageBadType; // a damaged page: the library has reported what it found

    int type = kImageBilevel;
    if (bits == 8)
        type = samples == 1   ? kImageGrey
               : samples == 2 ? kImageWord16
               : samples == 3 ? kImageRgb24
                              : kImageRgb32;
    PageImage result;
    const int status = AllocImage(&result, int32_t(length), int32_t(width), type);
    if (status != kImageOk)
        return status;
    SetXDpi(&result, WholeDpi(x));
    SetYDpi(&result, WholeDpi(y));

    // Rows, through a buffer of the library's own scanline size.
    if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT)
        ReportImageMessage("LoadTiff", 2, kTextOrientationNotHandled, int(orientation));
    std::vector<uint8_t> scanline;
    try {
        scanline.resize(size_t(scanlineSize));
    } catch (const std::bad_alloc&) {
        FreeImageData(&result);
        return kImageNoMemory;
    }
    const size_t rowBytes = std::min<size_t>(size_t(scanlineSize), size_t(result.bytesPerRow));
    for (uint32_t i = 0; i < length; ++i) {
        if (TIFFReadScanline(tif, scanline.data(), i, 0) < 0) {
            FreeImageData(&result);
            return kImageBadType;
        }
        const int32_t row = orientation == ORIENTATION_BOTLEFT ? int32_t(length - 1 - i) : int32_t(i);
        std::memcpy(GetImageRow(&result, row), scanline.data(), rowBytes);
    }

    // Polarity: set bits and low grey values are the dark pixels of the file.
    if (hasPhotometric) {
        if (bits == 1 && photometric == PHOTOMETRIC_MINISBLACK) {
            Invert(&result);
        } else if (bits == 8 && samples == 1 && photometric == PHOTOMETRIC_MINISWHITE) {
            Invert(&result);
        } else if (photometric == PHOTOMETRIC_PALETTE) {
            uint16_t* red = nullptr;
            uint16_t* green = nullptr;
            uint16_t* blue = nullptr;
            if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 1 && red && green && blue) {
                if (bits == 8) {
                    MapColourMapToGrey(&result, red, green, blue);
                } else if (unsigned(red[1]) + green[1] + blue[1] > unsigned(red[0]) + green[0] + blue[0]) {
                    Invert(&result);
                }
            }
        }
    }
    *image = std::move(result);
    return kImageOk;
}

int NextTIFFImage(TiffFile* file) {
    if (!file || !file->handle)
        return 0;
    if (file->write) {
        ReportImageMessage("NextTIFFImage", 1, kTextTiffNotForReading);
        return kImageBadType;
    }
    return TIFFReadDirectory(file->handle);
}

int CompressTIFF(TiffFile* file, const PageImage* image, int compression) {
    if (!file || !file->handle || !image)
        return kImageBadType;
    const int type = GetImageType(image);
    if ((type != kImageBilevel && type != kImageGrey) ||
        (compression == COMPRESSION_CCITTFAX4 && type != kImageBilevel)) {
        ReportImageMessage("CompressTIFF", 1, kTextTiffTypeRefused);
        return kImageBadType;
    }
    TIFF* tif = file->handle;
    const int errorsBefore = file->errorCount;
    const uint32_t width = uint32_t(image->header->biWidth);
    const uint32_t height = uint32_t(image->header->biHeight);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    if (type == kImageBilevel) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
    } else {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    if (file->dateTag == ETiffDateTag::kWrite) {
        const std::string dateTime = FormatTiffDateTime();
        TIFFSetField(tif, TIFFTAG_DATETIME, dateTime.c_str());
    }
    const std::string software = GetSoftwareName();
    TIFFSetField(tif, TIFFTAG_SOFTWARE, software.c_str());
    if (GetXDpi(image) > 0 && GetYDpi(image) > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(SavedDpi(image->header->biXPelsPerMeter)));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(SavedDpi(image->header->biYPelsPerMeter)));
    }
    for (uint32_t i = 0; i < height; ++i) {
        if (TIFFWriteScanline(tif, GetImageRow(image, int32_t(i)), i, 0) < 0) {
            ReportImageMessage("CompressTIFF", 1, kTextTiffWriteFailed);
            return kImageWriteFailed;
        }
    }
    return file->errorCount == errorsBefore ? kImageOk : kImageWriteFailed;
}

int WriteTiffDirectory(TiffFile* file) {
    if (!file || !file->handle || !file->write)
        return kImageWriteFailed;
    const int errorsBefore = file->errorCount;
    if (TIFFWriteDirectory(file->handle) != 1 || file->errorCount != errorsBefore) {
        ReportImageMessage("CompressTIFF", 1, kTextTiffWriteFailed);
        return kImageWriteFailed;
    }
    return kImageOk;
}

void SetSoftwareName(const char* name) {
    std::lock_guard lock(g_softwareMutex);
    std::strncpy(g_softwareName, name ? name : "", 256);
    g_softwareName[256] = '\0';
}

std::string GetSoftwareName() {
    std::lock_guard lock(g_softwareMutex);
    return g_softwareName;
}

std::string FormatTiffDateTime(const std::tm& localTime) {
    char text[64];
    std::snprintf(text, sizeof(text), "%04d:%02d:%02d %02d:%02d:%02d", localTime.tm_year + 1900,
                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                  localTime.tm_sec);
    return text;
}

std::string FormatTiffDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FormatTiffDateTime(local);
}
