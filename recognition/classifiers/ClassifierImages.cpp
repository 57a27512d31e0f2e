#include "recognition/classifiers/ClassifierImages.h"

#include <cstring>

#include "image/PageImage.h"
#include "recognition/classifiers/SagacorImage.h"

namespace sagacor {

void ImageDeleter::operator()(Image* image) const {
    delete image;
}

CImgHolder ImageToCImg(const PageImage& page) {
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&page, &width, &height);
    if (width <= 0 || height <= 0 || GetImageBitCount(&page) != 8)
        return nullptr;
    CImgHolder image(new Image(unsigned(width), unsigned(height), 1, 1));
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(image->data(0, unsigned(i)), GetImageRow(&page, i), size_t(width));
    return image;
}

bool IsMostlyDark(const Image& image) {
    const size_t count = size_t(image.width()) * size_t(image.height());
    if (image.is_empty() || count == 0)
        return false;
    const unsigned char* pixels = image.data();
    size_t dark = 0;
    for (size_t i = 0; i < count; ++i)
        dark += pixels[i] < 128 ? 1 : 0;
    return dark > count - dark;
}

std::shared_ptr<Image> MakeGreyPageImage(const PageImage& page) {
    CImgHolder copy = ImageToCImg(page);
    if (!copy)
        return nullptr;
    std::shared_ptr<Image> image(copy.release(), ImageDeleter{});
    if (IsMostlyDark(*image)) {
        unsigned char* pixels = image->data();
        const size_t count = size_t(image->width()) * size_t(image->height());
        for (size_t i = 0; i < count; ++i)
            pixels[i] = static_cast<unsigned char>(255 - pixels[i]);
    }
    return image;
}

} // namespace sagacor
