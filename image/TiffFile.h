#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

struct PageImage;
struct tiff;

// The TIFF steps of the image file layer, over libtiff. Every open file reports the library's errors to the
// message hook at level 1 and its warnings at level 2, with the library's module as the routine name.

// Whether the pages written to a TIFF file carry the DateTime tag. A file that must come out as the same
// bytes on every run (a generated test page) leaves it out.
enum class ETiffDateTag { kWrite, kOmit };

// An open TIFF file: the library's handle and the direction it was opened in.
struct TiffFile {
    tiff* handle = nullptr;
    int write = 0;                               // 0 opened for reading, 1 for writing
    int errorCount = 0;                          // errors the library reported on this file
    ETiffDateTag dateTag = ETiffDateTag::kWrite; // for every page CompressTIFF writes
};

// Opens path for reading ("r"; regular files only) or creates it for writing ("w"). Null when the library
// cannot open it.
TiffFile* OpenTiffFile(const std::filesystem::path& path, const char* mode);
void CloseTiffFile(TiffFile* file);

// Compression value of the current directory (1 when absent).
uint16_t GetTiffCompression(TiffFile* file);
// Reads the current directory into image (allocated here). 0; kImageBadType for tiled, planar-separate or
// unreadable pages and bit or sample counts the library's images cannot hold; kImageNoMemory for a page too
// large or no memory.
int ReadTiffPage(TiffFile* file, PageImage* image);
// Non-zero when the file has a further directory, now the current one; -4 for a file opened for writing.
int NextTIFFImage(TiffFile* file);
// Writes image into the current directory with the compression value (1, 4, 5 or 32773). 1-bit images are
// written white-is-zero, 8-bit grey images black-is-zero. kImageBadType for any other image and for Group 4
// asked for an image that is not 1-bit, before anything is written; kImageWriteFailed when a row fails.
// XResolution and YResolution (no unit tag) are written when both read above 0 dpi: a value the library's
// dpi setters stored (dpi * 39) as it was set, true pixels per metre as the nearest whole dpi. The DateTime
// tag holds the current time unless the file's dateTag leaves it out.
int CompressTIFF(TiffFile* file, const PageImage* image, int compression);
// Ends the current directory (one page). 0 or kImageWriteFailed.
int WriteTiffDirectory(TiffFile* file);

// Sets the Software tag written with every page (at most 256 characters are kept).
void SetSoftwareName(const char* name);
std::string GetSoftwareName();
// "YYYY:MM:DD HH:MM:SS" of a local time, as the DateTime tag holds it; the first form uses the current time.
std::string FormatTiffDateTime();
std::string FormatTiffDateTime(const std::tm& localTime);
