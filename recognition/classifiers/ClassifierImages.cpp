#include "recognition/classifiers/ClassifierImages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "image/PageImage.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"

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

CImgHolder CropImage(const Image& image, const TBox& box) {
    // 64-bit throughout: x + width may not fit in 32 bits.
    const int64_t width = box.width;
    const int64_t height = box.height;
    if (width <= 0 || height <= 0 || width > kMaxCutSide || height > kMaxCutSide)
        return nullptr;
    const int channels = std::max(image.spectrum(), 1);
    CImgHolder cut(new Image(unsigned(width), unsigned(height), 1, unsigned(channels), 0));
    // The part of the box inside the source; the rest keeps the 0 it was created with.
    const int64_t left = std::max<int64_t>(box.x, 0);
    const int64_t right = std::min<int64_t>(int64_t(box.x) + width, image.width());
    const int64_t top = std::max<int64_t>(box.y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t(box.y) + height, image.height());
    if (left >= right || top >= bottom || image.is_empty())
        return cut;
    for (int c = 0; c < image.spectrum(); ++c)
        for (int64_t y = top; y < bottom; ++y)
            std::memcpy(cut->data(unsigned(left - box.x), unsigned(y - box.y), 0, unsigned(c)),
                        image.data(unsigned(left), unsigned(y), 0, unsigned(c)), size_t(right - left));
    return cut;
}

namespace {

// The size a source of w x h takes in a width x height target with its proportions kept. The factor is a
// single-precision quotient and the product is rounded in extended precision, then truncated.
std::pair<int, int> KeepAspectSize(int w, int h, int width, int height) {
    auto scaled = [](int side, int target, int source) {
        const float factor = float(target) / float(source);
        const long double product = (long double)side * (long double)factor + 0.5L;
        // The product is at most about the target side, so it fits in an int.
        return std::max(int(product), 1);
    };
    if (int64_t(w) * height >= int64_t(h) * width)
        return {width, scaled(h, width, w)};
    return {scaled(w, height, h), height};
}

// The integer box average of the source over each target pixel. Each output row (column) spans the source
// rows from round(Y) to round(Y + sy), with Y the row step sy added once per earlier row; a bound that
// reaches the source's far edge is pulled back by one, and an empty span is widened to one pixel.
void ShrinkByBoxAverage(const Image& source, Image& target) {
    const int w = source.width();
    const int h = source.height();
    const double sx = double(w) / target.width();
    const double sy = double(h) / target.height();
    auto span = [](double start, double step, int limit) {
        int first = int(start + 0.5);
        int last = int(start + step + 0.5);
        if (first == limit)
            --first;
        if (last == limit)
            --last;
        if (first == last)
            ++last;
        // The rule above keeps both bounds inside the source; the clamp only guards the arithmetic.
        first = std::clamp(first, 0, limit - 1);
        last = std::clamp(last, first + 1, limit);
        return std::pair<int, int>(first, last);
    };
    double rowStart = 0.0;
    for (int r = 0; r < target.height(); ++r, rowStart += sy) {
        const auto [y0, y1] = span(rowStart, sy, h);
        double columnStart = 0.0;
        for (int c = 0; c < target.width(); ++c, columnStart += sx) {
            const auto [x0, x1] = span(columnStart, sx, w);
            int64_t sum = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    sum += source(unsigned(x), unsigned(y));
            target(unsigned(c), unsigned(r)) =
                static_cast<unsigned char>(sum / (int64_t(x1 - x0) * (y1 - y0)));
        }
    }
}

} // namespace

CImgHolder ScaleImage(const Image& image, int width, int height, bool keepAspect) {
    if (image.is_empty())
        return CImgHolder(new Image());
    if (image.spectrum() != 1)
        throw std::runtime_error("only scaling grayscale images supported");
    width = std::max(width, 1);
    height = std::max(height, 1);
    const auto [newWidth, newHeight] =
        keepAspect ? KeepAspectSize(image.width(), image.height(), width, height) : std::pair(width, height);
    CImgHolder scaled(new Image());
    if (newWidth > image.width()) {
        // Linear interpolation, no boundary extension, no centring.
        image.get_resize(newWidth, newHeight, 1, 1, 3, 0, 0.0f, 0.0f, 0.0f, 0.0f).move_to(*scaled);
        return scaled;
    }
    scaled->assign(unsigned(newWidth), unsigned(newHeight), 1, 1, 0);
    ShrinkByBoxAverage(image, *scaled);
    return scaled;
}

CImgHolder FitToCanvas(const Image& image, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    CImgHolder canvas(new Image(unsigned(width), unsigned(height), 1, 1, 255));
    CImgHolder scaled = ScaleImage(image, width, height, true);
    // Centred, the offsets rounded toward zero; the copy is clipped to the canvas.
    const int left = (width - scaled->width()) / 2;
    const int top = (height - scaled->height()) / 2;
    for (int y = 0; y < scaled->height(); ++y)
        for (int x = 0; x < scaled->width(); ++x) {
            const int cx = left + x;
            const int cy = top + y;
            if (cx >= 0 && cx < width && cy >= 0 && cy < height)
                (*canvas)(unsigned(cx), unsigned(cy)) = (*scaled)(unsigned(x), unsigned(y));
        }
    return canvas;
}

} // namespace sagacor
