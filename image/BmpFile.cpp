#include "image/BmpFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "image/ImageDib.h"
#include "image/ImageHooks.h"
#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "platform/BoundedReader.h"
#include "platform/SafeSave.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// Largest BMP file read: the largest image plus room for headers and a palette.
constexpr int64_t kMaxBmpFileSize = kMaxImagePixelBytes + 4096;

struct CFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, CFileCloser>;

// Reads the whole file; false when it cannot be opened, is not a regular file, is larger than the largest
// BMP or the byte count differs from its length. A file that does not start with "BM" is not read further.
bool ReadWholeBmp(const std::filesystem::path& path, std::vector<uint8_t>& data, bool& isBmp) {
    isBmp = false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const uintmax_t length = std::filesystem::file_size(path, error);
    if (error)
        return false;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    uint8_t magic[2] = {};
    const size_t magicRead = std::fread(magic, 1, 2, file.get());
    if (magicRead != 2 || magic[0] != 'B' || magic[1] != 'M')
        return magicRead == std::min<uintmax_t>(length, 2);
    isBmp = true;
    if (length > uintmax_t(kMaxBmpFileSize))
        return false;
    data.resize(size_t(length));
    data[0] = magic[0];
    data[1] = magic[1];
    return std::fread(data.data() + 2, 1, data.size() - 2, file.get()) == data.size() - 2;
}

// Maps an 8-bit image through a BMP palette to grey, (blue + green + red) / 3 per entry; indices beyond the
// palette keep their value.
void MapPaletteToGrey(PageImage* image, const uint8_t* palette, uint32_t entries) {
    uint8_t grey[256];
    bool identity = true;
    for (uint32_t v = 0; v < 256; ++v) {
        grey[v] = uint8_t(v);
        if (v < entries) {
            const uint8_t* e = palette + 4 * size_t(v);
            grey[v] = uint8_t((e[0] + e[1] + e[2]) / 3);
        }
        identity = identity && grey[v] == v;
    }
    if (identity)
        return;
    MapImageBytes(image, grey);
}

int RefuseDamaged() {
    ReportImageMessage("ReadBmpFile", 1, kTextBmpDamaged);
    return kImageBadType;
}

} // namespace

int ReadBmpFile(const std::filesystem::path& path, PageImage** image, uint16_t* formatCode) {
    if (!image)
        return kImageNoMemory;
    *image = nullptr;
    std::vector<uint8_t> data;
    bool isBmp = false;
    const bool read = ReadWholeBmp(path, data, isBmp);
    if (read && formatCode)
        *formatCode = kFormatBmp;
    if (!isBmp)
        return read ? kImageBadType : kImageNoMemory;
    if (!read)
        return kImageNoMemory;

    const size_t fileLength = data.size();
    CBoundedReader reader(data.data(), fileLength);
    reader.Skip(2);
    const uint32_t fileSize = reader.ReadU32LE();
    reader.Skip(4);
    const uint32_t pixelOffset = reader.ReadU32LE();
    // The info header: its size field, then the 40 bytes of a BITMAPINFOHEADER.
    const SBitmapInfoHeader header = ReadBitmapInfoHeader(reader);
    if (reader.Overrun() || fileSize > fileLength || pixelOffset >= fileLength)
        return RefuseDamaged();
    // The palette runs from the end of the info header up to the pixels.
    const uint64_t paletteOffset = uint64_t(kFileHeaderSize) + header.biSize;
    if (header.biSize < kInfoHeaderSize || paletteOffset > pixelOffset)
        return RefuseDamaged();
    if (header.biCompression != 0) {
        if (formatCode)
            *formatCode = kFormatBmpCompressed;
        ReportImageMessage("ReadBmpFile", 1, kTextBmpCompressed);
        return kImageBadType;
    }
    const int bits = header.biBitCount;
    if (header.biWidth < 1 || header.biHeight < 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        ReportImageMessage("ReadBmpFile", 1, kTextBmpLayoutRefused, bits);
        return kImageBadType;
    }
    const int64_t pixelBytes = ImagePixelBytes(header.biWidth, bits, header.biHeight);
    if (pixelBytes > kMaxImagePixelBytes) {
        ReportImageMessage("ReadBmpFile", 1, kTextImageTooLarge, header.biWidth, header.biHeight);
        return kImageNoMemory;
    }
    if (pixelBytes > int64_t(fileLength - pixelOffset))
        return RefuseDamaged();

    const uint8_t* palette = data.data() + paletteOffset;
    const uint32_t paletteEntries = uint32_t((pixelOffset - paletteOffset) / 4);
    const uint8_t* pixels = data.data() + pixelOffset;
    const size_t pixelSpace = fileLength - pixelOffset;
    PageImage* result = nullptr;
    if (bits == 1) {
        // Set bits become the dark pixels: complemented when palette entry 0 is the darker one.
        SPaletteEntry entries[2] = {};
        if (paletteEntries >= 2)
            std::memcpy(entries, palette, sizeof(entries));
        result = DibToImage(&header, entries, paletteEntries >= 2 ? 2 : 0, pixels, pixelSpace);
    } else {
        result = DibToImage(&header, nullptr, 0, pixels, pixelSpace);
        if (result && bits == 8)
            MapPaletteToGrey(result, palette, paletteEntries);
    }
    if (!result)
        return kImageNoMemory;
    *image = result;
    return kImageOk;
}

int WriteBmpFile(const std::filesystem::path& path, const PageImage* image) {
    if (!image || !image->header)
        return kImageBadType;
    const SBitmapInfoHeader& header = *image->header;
    const int bits = header.biBitCount;
    const uint32_t paletteBytes = bits <= 8 ? 4u << bits : 0u;
    const uint64_t pixelBytes = uint64_t(image->bytesPerRow) * uint64_t(header.biHeight);
    const uint64_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
    const uint64_t fileSize = pixelOffset + pixelBytes;
    if (fileSize > UINT32_MAX)
        return kImageWriteFailed;

    uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            fileHeader[at + k] = uint8_t(v >> (8 * k));
    };
    put32(2, uint32_t(fileSize));
    put32(10, uint32_t(pixelOffset));

    CSafeSave target(path);
    if (!target.IsReady())
        return kImageWriteFailed;
    FilePtr file(std::fopen(target.TempPath().c_str(), "wb"));
    if (!file)
        return kImageWriteFailed;
    // The header block holds the info header and the palette in file order (little-endian).
    bool ok = std::fwrite(fileHeader, 1, sizeof(fileHeader), file.get()) == sizeof(fileHeader);
    ok = ok && std::fwrite(image->header, 1, kInfoHeaderSize, file.get()) == kInfoHeaderSize;
    ok = ok && std::fwrite(GetImagePalette(image), 1, paletteBytes, file.get()) == paletteBytes;
    ok = ok && std::fwrite(image->bits, 1, size_t(pixelBytes), file.get()) == pixelBytes;
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok || !target.Commit())
        return kImageWriteFailed;
    return kImageOk;
}
