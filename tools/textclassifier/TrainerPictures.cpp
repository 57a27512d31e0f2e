/*
 * Turns ink into 8-bit grey PNGs: one function draws a 1-bit page image pixel for pixel, the other
 * lays glyph grids out as a framed sheet. Both reject unusable input before they allocate a
 * picture, build it whole in memory and pass it to the same saving helper.
 */
#include "tools/textclassifier/TrainerPictures.h"

#include <algorithm>

#include <QImage>
#include <QSaveFile>
#include <QString>

#include "image/PageImage.h"
#include "tools/pagemaker/InkPage.h"

namespace {

// Writes a grey picture beside the target and renames it once complete.
bool SavePng(const QImage& picture, const std::filesystem::path& file, std::string& error) {
    QSaveFile out(QString::fromStdString(file.string()));
    // The three steps stop at the first failure. Without the commit QSaveFile drops its temporary
    // file, so a failed write leaves an earlier picture of that name as it was.
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit()) {
        error = file.string() + ": cannot be written";
        return false;
    }
    return true;
}

constexpr int kMosaicColumns = 10;
constexpr size_t kMosaicMaxGlyphs = 100;
constexpr int kCell = 64;
constexpr uchar kFrameGrey = 170;

} // namespace

bool WriteBilevelPng(const PageImage& image, const std::filesystem::path& file, std::string& error) {
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&image, &width, &height);
    if (width <= 0 || height <= 0 || GetImageBitCount(&image) != 1) {
        error = file.string() + ": no 1-bit image to write";
        return false;
    }
    QImage picture(width, height, QImage::Format_Grayscale8);
    for (int32_t y = 0; y < height; ++y) {
        uchar* row = picture.scanLine(y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = HasInk(image, x, y) ? 0 : 255;
    }
    return SavePng(picture, file, error);
}

bool WriteGlyphMosaic(const std::vector<GlyphGridPicture>& glyphs, const std::filesystem::path& file,
                      std::string& error) {
    const size_t count = std::min(glyphs.size(), kMosaicMaxGlyphs);
    if (count == 0) {
        error = file.string() + ": no glyphs to draw";
        return false;
    }
    const int columns = int(std::min<size_t>(count, kMosaicColumns));
    // Rounds up so a part-filled last row gets its height: 23 glyphs give (23 + 9) / 10 = 3 rows,
    // a picture of 651 x 196 pixels.
    const int rows = int((count + kMosaicColumns - 1) / kMosaicColumns);
    QImage picture(columns * (kCell + 1) + 1, rows * (kCell + 1) + 1, QImage::Format_Grayscale8);
    picture.fill(kFrameGrey);
    for (size_t i = 0; i < count; ++i) {
        // Each step of 65 is a cell and its frame line, so glyph 12 starts at left 131, top 66.
        const int left = 1 + int(i % kMosaicColumns) * (kCell + 1);
        const int top = 1 + int(i / kMosaicColumns) * (kCell + 1);
        for (int y = 0; y < kCell; ++y) {
            uchar* row = picture.scanLine(top + y);
            for (int x = 0; x < kCell; ++x)
                row[left + x] = glyphs[i][size_t(y * kCell + x)] ? 0 : 255;
        }
    }
    return SavePng(picture, file, error);
}
