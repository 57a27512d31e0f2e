#pragma once

#include <cstdint>
#include <filesystem>

#include "image/TiffFile.h"

struct ImageShell;
struct PageImage;

// Loading and saving page image files: BMP and TIFF, single- or multi-page. The loads tell the caller the
// file's format as a code that the save dispatch takes back unchanged.
//
// Format and save codes:
//   1024 BMP (kFormatBmp, BmpFile.h); 1025 compressed BMP on load (refused by the save)
//   1 / 40 TIFF uncompressed; 4 / 262184 Group 4; 5 / 524328 LZW; 32773 / 65576 PackBits
//   any other TIFF compression value: reported on load as stored, refused by the save.
enum ETiffSaveCode : int32_t {
    kSaveTiffNone = 1,
    kSaveTiffGroup4 = 4,
    kSaveTiffLzw = 5,
    kSaveTiffPackBits = 32773,
    kSaveTiffNoneAlt = 40,
    kSaveTiffGroup4Alt = 262184,
    kSaveTiffLzwAlt = 524328,
    kSaveTiffPackBitsAlt = 65576,
};

// All pages of a BMP (tried first) or TIFF file; null when the file is neither or a page cannot be read.
// The format code (may be null) becomes 1024 for a BMP or a file that could be read but is no image, 1025
// for a compressed BMP, otherwise the compression value of the TIFF's first page.
ImageShell* LoadImages(const std::filesystem::path& path, uint16_t* formatCode);
// As LoadImages with every page turned into a 1-bit page: grey pages (and colour pages made grey first) are
// binarised at their automatic threshold, which the threshold confirm hook may change when confirm is set.
// Null when a page has a type that cannot be binarised (palette images of 4 bits).
ImageShell* LoadBilevelImages(const std::filesystem::path& path, int confirm, uint16_t* formatCode);
// The same for TIFF files only.
ImageShell* LoadBilevelTiffImages(const std::filesystem::path& path, int confirm);

// Writes the shell: code 1024 the first image as a BMP, a TIFF code every image as one page (1-bit and 8-bit
// grey pages; other pages, and pages Group 4 cannot hold, are left out). 0; -4 for a refused code, a missing
// argument or no page that could be written; -5 when the file cannot be created; -2 when a write fails. A
// failed save leaves an existing file at path untouched.
int SaveImages(const std::filesystem::path& path, const ImageShell* shell, int32_t saveCode);
// SaveImages on a shell of copies of count images. -4 for a missing path or array, -1 when memory runs out.
int SaveImageArray(const std::filesystem::path& path, const PageImage* const* images, int32_t count,
                   int32_t saveCode);
// Writes one image as a one-page TIFF: uncompressed for code 40, Group 4 for any other code. 0, -4 (type
// refused), -5 (file not created) or -2 (write failed). With ETiffDateTag::kOmit the page carries no date,
// so the same image saved twice gives the same bytes.
int SaveImage(const std::filesystem::path& path, const PageImage* image, int32_t saveCode,
              ETiffDateTag dateTag = ETiffDateTag::kWrite);
