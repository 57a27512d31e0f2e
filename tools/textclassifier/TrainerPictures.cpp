#include "tools/textclassifier/TrainerPictures.h"

#include <QImage>
#include <QSaveFile>
#include <QString>

#include "image/PageImage.h"
#include "tools/pagemaker/InkPage.h"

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
    // Written beside the target and renamed once complete, so a broken run never leaves half a picture.
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit()) {
        error = file.string() + ": cannot be written";
        return false;
    }
    return true;
}
