#pragma once

#include <cstddef>
#include <cstdint>

// The page image record of the image library and the functions that allocate, copy and describe it.
//
// Layout. A PageImage owns one heap block, the header block: a 40-byte SBitmapInfoHeader, the palette
// (4 bytes per entry: blue, green, red, 0) and the pixel rows, exactly the layout of a packed bottom-up DIB.
// The rows are stored bottom row first; every operation addresses row i counted from the top of the page
// (0 = top) as topRow - i * bytesPerRow (GetImageRow). Rows are padded to a multiple of 4 bytes. In 1-bit
// rows the leftmost pixel is the most significant bit of its byte; in 4-bit rows it is the high nibble.
//
// Polarity. One convention holds across the program:
// - Page images read from files (LoadImages and the other loads) and the pages of the image document hold
//   set bits as ink: a set bit is a black pixel of the page. A 1-bit image has palette entry 0 white and
//   entry 1 black, so the header block shows black ink on white paper as it stands.
// - The image slots' normal form (NormaliseBilevelSlot, ImageSlot.h) holds set bits as paper: a 1-bit image
//   whose set pixels are the minority is inverted, because recognition reads the majority of set bits as
//   the paper of the page. Its palette is still entry 0 white, entry 1 black. CGear::SaveToFile inverts
//   around the write, so files keep set bits for the ink.
// - Grey images hold 0 for black and 255 for white; the recognisers' grey page has ink 0 and paper 255.
// - Files are written as they are read: a 1-bit TIFF page with PhotometricInterpretation 0 (white is zero),
//   so a set bit is a black pixel of the file, and a 1-bit BMP with palette entry 0 white, entry 1 black.
// - The screen always shows black ink on white paper.
//
// Errors. The functions return the status codes below or a null record and never throw. Memory for a
// record is taken with NewImage (or comes from an operation) and given back with FreeImage.

// The BITMAPINFOHEADER of a device-independent bitmap, 40 bytes, little-endian on disk and in memory.
struct SBitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(SBitmapInfoHeader) == 40, "the header block starts with a 40-byte DIB header");

// One palette entry of the header block.
struct SPaletteEntry {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};
static_assert(sizeof(SPaletteEntry) == 4);

// One page image. The record owns its header block: it frees the block when it is destroyed or assigned
// another image, and it moves but does not copy, so no two records ever free one block. CopyImage copies the
// pixels.
struct PageImage {
    PageImage() = default;
    ~PageImage();
    PageImage(const PageImage&) = delete;
    PageImage& operator=(const PageImage&) = delete;
    // Takes other's block and fields; other is left empty.
    PageImage(PageImage&& other) noexcept;
    // Frees this record's block, then takes other's block and fields; other is left empty.
    PageImage& operator=(PageImage&& other) noexcept;

    SBitmapInfoHeader* header = nullptr; // the header block (header, palette, rows); null when empty
    uint8_t* bits = nullptr;             // first pixel byte: header + 40 + 4 * palette entries (bottom row)
    int32_t bytesPerRow = 0;             // ((width * bits per pixel + 31) / 32) * 4
    uint8_t* topRow = nullptr;           // bits + (height - 1) * bytesPerRow: row 0 of the page
    int32_t tag = 0;                     // caller's value, carried over by copies, crops and rotations
    double originX = 0.0;                // placement of this image on the page it was derived from
    double originY = 0.0;
    double angle = 0.0; // placement angle in radians
};

// Pixel type codes (GetImageType, AllocImage).
enum EImageType : int32_t {
    kImageBilevel = 0,  // 1 bit, palette white / black; bits packed from the most significant bit
    kImageGrey = 1,     // 8 bits, palette entry i = (i, i, i); 0 black, 255 white
    kImageRgb24 = 2,    // 24 bits, 3 bytes per pixel, no palette
    kImagePalette8 = 3, // 8 bits with a palette of its own
    kImagePalette4 = 4, // 4 bits, 16 palette entries, first pixel in the high nibble
    kImageRgb32 = 6,    // 32 bits, 4 bytes per pixel, no palette
    kImageWord16 = 7,   // 16 bits, 2 bytes per pixel, 256 palette entries (i, i, i)
};

// Status codes of the image library.
enum EImageStatus : int32_t {
    kImageOk = 0,
    kImageNoMemory = -1,    // out of memory, missing argument or unsupported input of a conversion
    kImageWriteFailed = -2, // writing a file failed
    kImageBadType = -4,     // unsupported pixel type, bad rectangle, bad argument or refused file layout
    kImageOpenFailed = -5,  // a TIFF file could not be opened
};

// Largest pixel buffer the library allocates (1 GiB); a larger image fails with kImageNoMemory before any
// allocation. Keeps sizes from files well inside 32-bit header fields and inside memory.
constexpr int64_t kMaxImagePixelBytes = int64_t(1) << 30;

// Resolution of a fresh image in pixels per metre (200 dpi with the library's factor 39).
constexpr int32_t kDefaultPelsPerMeter = 7800;

// A zeroed record without a header block; null when memory runs out.
PageImage* NewImage();
// Allocates a cleared image of the given type into image; an image it already holds is freed once the new
// block is there (on failure the record is left as it was). Height comes before width in every allocation of
// the library. 0, kImageNoMemory, or kImageBadType for a refused type or size.
int AllocImage(PageImage* image, int32_t height, int32_t width, int32_t type);
// A new record holding a cleared 1-bit image, or null.
PageImage* NewBilevelImage(int32_t height, int32_t width);
// Frees the header block (pixels included); the record is empty afterwards.
void FreeImageData(PageImage* image);
// Frees the header block and the record.
void FreeImage(PageImage* image);
// Allocates dest like src and copies pixels, resolution (through the dpi accessors), palette, placement, tag.
// An image dest held is freed; dest may be src.
int CopyImage(PageImage* dest, const PageImage* src);

// Type code of a bit count: 8 bits is kImagePalette8, counts other than 1, 4, 8, 16, 24, 32 kImageBadType.
int ImageTypeOfBitCount(int bitCount);
// Type code from the header's bit count (kImageBadType for other counts or an empty record); 8 bits with the
// 256-entry grey ramp as palette is kImageGrey.
int GetImageType(const PageImage* image);
// Bits per pixel; 0 for a null or empty record.
int GetImageBitCount(const PageImage* image);
// Colours used when non-zero, else 2, 16 or 256 for 1, 4 and 8 bits, else 0.
uint32_t GetPaletteEntryCount(const SBitmapInfoHeader* header);
// The palette that follows the header.
SPaletteEntry* GetImagePalette(const PageImage* image);

// Width and height into the outputs (either may be null); returns the height (0 for an empty record).
int32_t GetImageSize(const PageImage* image, int32_t* width, int32_t* height);
uint8_t* GetImageBits(const PageImage* image);
SBitmapInfoHeader* GetImageHeader(const PageImage* image);
// Start of row i counted from the top of the page.
uint8_t* GetImageRow(const PageImage* image, int32_t i);

// Resolution in dots per inch with the factor 39: pixels per metre / 39, and dpi * 39 when stored.
int32_t GetXDpi(const PageImage* image);
int32_t GetYDpi(const PageImage* image);
void SetXDpi(PageImage* image, int32_t dpi);
void SetYDpi(PageImage* image, int32_t dpi);
// Raw setters: store pixels per metre unchanged.
void SetXPelsPerMeter(PageImage* image, int32_t pelsPerMeter);
void SetYPelsPerMeter(PageImage* image, int32_t pelsPerMeter);

// Places dest on the page of src moved by (dx, dy) and turned by angle radians; dest takes src's tag.
void ComposePlacement(const PageImage* src, PageImage* dest, double dx, double dy, double angle);

// Bytes per row of a width at a bit count, in 64 bits (width and bit count as they come from files: up to
// 32 and 16 bits).
constexpr int64_t BytesPerRow(int64_t width, int64_t bitCount) {
    return ((width * bitCount + 31) / 32) * 4;
}

// Bytes of height such rows; INT64_MAX where the product does not fit.
constexpr int64_t ImagePixelBytes(int64_t width, int64_t bitCount, int64_t height) {
    const int64_t stride = BytesPerRow(width, bitCount);
    return (height > 0 && stride > INT64_MAX / height) ? INT64_MAX : stride * height;
}
