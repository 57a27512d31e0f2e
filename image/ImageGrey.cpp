/*
 * Converts page images to 8-bit grey and to 1-bit, and chooses the grey level that separates ink
 * from background. A set bit stands for ink: it becomes grey 0, and grey below the threshold
 * becomes a set bit again. ThresholdImage goes through grey when the source is not grey yet, then
 * binarises. The in-place conversions finish their result in a separate image before replacing the
 * caller's data, so a failure leaves the original intact.
 */
#include "image/ImageGrey.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "image/PageImage.h"

namespace {

// A new grey image of src's size and resolution, placed where src is; null when memory runs out.
PageImage* NewGreyLike(const PageImage* src) {
    PageImage* grey = NewImage();
    if (!grey)
        return nullptr;
    if (AllocImage(grey, src->header->biHeight, src->header->biWidth, kImageGrey) != kImageOk) {
        FreeImage(grey);
        return nullptr;
    }
    SetXDpi(grey, GetXDpi(src));
    SetYDpi(grey, GetYDpi(src));
    ComposePlacement(src, grey, 0.0, 0.0, 0.0);
    return grey;
}

// Replaces the data of image by that of result, keeping the record (and its placement and tag).
void ReplaceImageData(PageImage* image, PageImage* result) {
    // Carried over before the move, which assigns the whole of result; BinariseImage takes only
    // size and resolution from its source.
    result->tag = image->tag;
    result->originX = image->originX;
    result->originY = image->originY;
    result->angle = image->angle;
    *image = std::move(*result);
}

} // namespace

PageImage* GreyFromImage(const PageImage* src) {
    const int type = GetImageType(src);
    // A grey source is refused too, so callers test for kImageGrey before they come here.
    if (type != kImageBilevel && type != kImageRgb24 && type != kImageRgb32 && type != kImageWord16)
        return nullptr;
    PageImage* grey = NewGreyLike(src);
    if (!grey)
        return nullptr;
    const int32_t width = src->header->biWidth;
    const int32_t height = src->header->biHeight;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* s = GetImageRow(src, i);
        uint8_t* d = GetImageRow(grey, i);
        switch (type) {
        case kImageBilevel:
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under mask 0x80 >> 2 =
            // 0x20.
            for (int32_t j = 0; j < width; ++j)
                d[j] = (s[j >> 3] & (0x80 >> (j & 7))) ? 0 : 255;
            break;
        case kImageRgb24:
            // A plain mean, so the channel order does not matter: 10, 20 and 40 give 23.
            for (int32_t j = 0; j < width; ++j, s += 3)
                d[j] = uint8_t((s[0] + s[1] + s[2]) / 3);
            break;
        case kImageRgb32:
            // The fourth byte of each pixel is skipped.
            for (int32_t j = 0; j < width; ++j, s += 4)
                d[j] = uint8_t((s[0] + s[1] + s[2]) / 3);
            break;
        default: // 16 bits: the first byte of the pixel
            for (int32_t j = 0; j < width; ++j)
                d[j] = s[2 * j];
            break;
        }
    }
    return grey;
}

// Consumes its argument: the image is freed even when its type is refused and null comes back, so
// the caller must not use the old pointer.
PageImage* RgbImageToGrey(PageImage* image) {
    PageImage* grey = GetImageType(image) == kImageRgb24 ? GreyFromImage(image) : nullptr;
    FreeImage(image);
    return grey;
}

int ConvertToGrey(PageImage* image) {
    const int type = GetImageType(image);
    if (type == kImageGrey)
        return kImageOk;
    if (type != kImageBilevel && type != kImageRgb24 && type != kImageRgb32 && type != kImageWord16)
        return kImageNoMemory;
    PageImage* grey = GreyFromImage(image);
    if (!grey)
        return kImageNoMemory;
    ReplaceImageData(image, grey);
    // Only the record is deleted, as its data has moved into image.
    delete grey;
    return kImageOk;
}

int BinariseImage(PageImage* dest, const PageImage* src, int threshold) {
    if (!dest || GetImageBitCount(src) != 8)
        return kImageBadType;
    const int32_t width = src->header->biWidth;
    const int32_t height = src->header->biHeight;
    PageImage result;
    const int status = AllocImage(&result, height, width, kImageBilevel);
    if (status != kImageOk)
        return status;
    // The threshold is used as a byte: 256 reads as 0 and sets nothing.
    const unsigned t = unsigned(threshold) & 0xFFu;
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* s = GetImageRow(src, i);
        uint8_t* d = GetImageRow(&result, i);
        int32_t j = 0;
        // Packs whole groups of eight, first pixel in bit 7. A pixel equal to the threshold stays
        // clear. At width 20 this loop writes two bytes and leaves four pixels.
        for (; j + 8 <= width; j += 8, s += 8) {
            d[j >> 3] = uint8_t((s[0] < t) << 7 | (s[1] < t) << 6 | (s[2] < t) << 5 | (s[3] < t) << 4 |
                                (s[4] < t) << 3 | (s[5] < t) << 2 | (s[6] < t) << 1 | (s[7] < t));
        }
        // The remaining pixels fill the byte from bit 7 down; at width 20 they take bits 7 to 4
        // and the low four stay 0.
        uint8_t last = 0;
        for (int b = 0; j < width; ++j, ++b, ++s)
            last |= uint8_t((*s < t) << (7 - b));
        // With a width divisible by 8 there is no partial byte, and this index would lie past the
        // row's last pixel byte.
        if (width & 7)
            d[width >> 3] = last;
    }
    SetXDpi(&result, GetXDpi(src));
    SetYDpi(&result, GetYDpi(src));
    *dest = std::move(result);
    return kImageOk;
}

int ThresholdImage(PageImage* image, int threshold) {
    const int type = GetImageType(image);
    if (type == kImageBilevel)
        return kImageOk;
    if (type != kImageGrey && type != kImageRgb24 && type != kImageRgb32 && type != kImageWord16)
        return kImageNoMemory;
    PageImage* grey = nullptr;
    if (type != kImageGrey) {
        grey = GreyFromImage(image);
        if (!grey)
            return kImageNoMemory;
    }
    PageImage result;
    const int status = BinariseImage(&result, grey ? grey : image, threshold);
    FreeImage(grey);
    if (status != kImageOk)
        return kImageNoMemory;
    ReplaceImageData(image, &result);
    return kImageOk;
}

// Tries each level t as a split, replaces both sides by their mean level and keeps the t whose
// two-level picture correlates best with the image. The work after the histogram does not depend
// on the image size. For half the pixels at 50 and half at 200, t = 50 scores 1 and the result is
// 70.
int ComputeThreshold(const PageImage* image) {
    if (GetImageBitCount(image) != 8)
        return 20;
    const int32_t width = image->header->biWidth;
    const int32_t height = image->header->biHeight;
    int64_t counts[256] = {};
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* row = GetImageRow(image, i);
        for (int32_t j = 0; j < width; ++j)
            ++counts[row[j]];
    }
    using Real = long double;
    const Real total = Real(width) * Real(height);
    Real p[256];
    Real mean = 0;
    Real squares = 0;
    for (int v = 0; v < 256; ++v) {
        p[v] = Real(counts[v]) / total;
        mean += v * p[v];
        squares += Real(v) * v * p[v];
    }
    const Real variance = squares - mean * mean;

    // Cumulative weights and first moments below and above each level.
    Real weightBelow = 0;
    Real momentBelow = 0;
    int best = 0;
    Real bestScore = 0;
    for (int t = 0; t < 256; ++t) {
        weightBelow += p[t];
        momentBelow += t * p[t];
        Real weightAbove = 0;
        Real momentAbove = 0;
        for (int v = t + 1; v < 256; ++v) {
            weightAbove += p[v];
            momentAbove += v * p[v];
        }
        const Real meanBelow = weightBelow > 0 ? momentBelow / weightBelow : 0;
        const Real meanAbove = (t == 255 || weightAbove <= 0) ? 255 : momentAbove / weightAbove;
        Real c = 0;
        Real d = 0;
        Real e = 0;
        // Over the two-level picture, c is the mean, d the mean square and e the mean product with
        // the original levels.
        for (int v = 0; v < 256; ++v) {
            const Real m = v <= t ? meanBelow : meanAbove;
            c += p[v] * m;
            d += p[v] * m * m;
            e += p[v] * v * m;
        }
        // Product of the two variances. It is zero for an image of one level, so the score is then
        // 0 instead of a division by zero.
        const Real spread = (d - c * c) * variance;
        const Real score = spread <= 0 ? 0 : (e - c * mean) / std::sqrt(spread);
        // Ties keep the lowest level: in the example 50 to 199 all score 1 and 50 stays. On an
        // all-white page every score is 0, so best stays 0 and the threshold of 20 sets no ink.
        if (t == 0 || score > bestScore) {
            best = t;
            bestScore = score;
        }
    }
    // The result lies between 20 and 254: best 100 gives 120, best 240 is capped at 254. It
    // therefore fits the byte BinariseImage compares with, and levels 254 and 255 stay background.
    return best + 20 < 254 ? best + 20 : 254;
}
