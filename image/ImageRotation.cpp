/*
 * Turns 1-bit and 8-bit page images by any finite angle, positive angles being anticlockwise.
 * Rotate brings the angle into range and picks the kernel: exact pixel moves for quarter and half
 * turns, a copy for 0, and for other angles either a pass over the black source pixels or a lookup
 * for each result pixel. Each kernel fills a local image, records how the page was moved in its
 * placement, and only then moves it into dest. RotateImage wraps this to replace an image in
 * place.
 */
#include "image/ImageRotation.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "image/ImageHooks.h"
#include "image/PageImage.h"

namespace {

// The constants of the rotation kernels.
constexpr double kDegreesPerRadian = 57.29577951308238;
// Used for the angles stored in the placement; the sines and cosines of the free kernels go
// through kDegreesPerRadian.
constexpr double kPi = 3.14159265358979;
constexpr double kHalfPi = 1.570796326794895;

int RefuseType() {
    ReportImageMessage("Rotate", 1, kTextTypeNotSupported);
    return kImageBadType;
}

bool IsBilevelOrGrey(const PageImage* image) {
    const int type = GetImageType(image);
    return type == kImageBilevel || type == kImageGrey;
}

bool GetBit(const uint8_t* row, int64_t x) {
    return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
}

void SetBit(uint8_t* row, int64_t x) {
    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// Calls visit(row, column) for every black pixel of a bilevel image of w x h pixels; white bytes are skipped
// whole.
template <class TVisit> void ForEachBlackPixel(const PageImage* src, int32_t w, int32_t h, TVisit visit) {
    // Rounded up to include a partial last byte; the test c < w then skips its padding. With w =
    // 10 the second byte contributes only its top two bits.
    const int32_t bytes = (w + 7) / 8;
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* row = GetImageRow(src, r);
        for (int32_t k = 0; k < bytes; ++k) {
            if (row[k] == 0)
                continue;
            for (int b = 0; b < 8; ++b) {
                const int32_t c = k * 8 + b;
                if (c < w && (row[k] & (0x80 >> b)))
                    visit(r, c);
            }
        }
    }
}

// Allocates dest with src's type and resolution; the caller writes the pixels and the placement.
int AllocLike(PageImage* dest, const PageImage* src, int64_t height, int64_t width) {
    // The sizes arrive in 64 bits and must fit the 32-bit arguments of AllocImage; the casts below
    // rely on this test.
    if (height > INT32_MAX || width > INT32_MAX)
        return kImageNoMemory;
    const int status = AllocImage(dest, int32_t(height), int32_t(width), GetImageType(src));
    if (status != kImageOk)
        return status;
    SetXDpi(dest, GetXDpi(src));
    SetYDpi(dest, GetYDpi(src));
    return kImageOk;
}

// Size of an image of w x h pixels turned by a radians: integer(h |sin a| + w |cos a| + 0.5) wide and
// integer(w |sin a| + h |cos a| + 0.5) high.
void RotatedSize(int32_t w, int32_t h, double a, int64_t& width, int64_t& height) {
    const double s = std::fabs(std::sin(a));
    const double c = std::fabs(std::cos(a));
    // The absolute sine and cosine give the box around the turned page. For 200 x 100 pixels at 30
    // degrees the width is 50 + 173.2 + 0.5, cut to 223, and the height 100 + 86.6 + 0.5, cut to
    // 187.
    width = int64_t(h * s + w * c + 0.5);
    height = int64_t(w * s + h * c + 0.5);
}

// The 256 bytes with their bit order reversed.
struct SBitReversal {
    // Entry v is v mirrored: 0x01 gives 0x80 and 0x12 gives 0x48.
    uint8_t table[256];
    SBitReversal() {
        for (int v = 0; v < 256; ++v) {
            uint8_t r = 0;
            for (int b = 0; b < 8; ++b)
                r |= uint8_t(((v >> b) & 1) << (7 - b));
            table[v] = r;
        }
    }
};

} // namespace

int RotateImage(PageImage* image, double angle) {
    if (!image || !image->header)
        return kImageNoMemory;
    PageImage result;
    // The fill of 1 makes the uncovered corners white. Any failure, a refused type included, comes
    // back as kImageNoMemory with the image unchanged.
    if (Rotate(&result, image, angle, 1) != kImageOk)
        return kImageNoMemory;
    // The kernels copy the resolutions without exchanging them, but after a quarter turn the
    // result's columns run along the source's rows. A source with 8000 by 4000 pixels per metre
    // therefore ends with 4000 by 8000.
    if (angle == 90.0 || angle == -90.0) {
        const int32_t x = result.header->biXPelsPerMeter;
        result.header->biXPelsPerMeter = result.header->biYPelsPerMeter;
        result.header->biYPelsPerMeter = x;
    }
    // The old pixels are the source of the rotation, so they can go only after Rotate has
    // succeeded.
    FreeImageData(image);
    *image = std::move(result);
    return kImageOk;
}

int Rotate(PageImage* dest, const PageImage* src, double angle, int fill) {
    ReportImageMessage("Rotate", 3, kTextRotationAngle, angle);
    if (!dest || !src || !src->header)
        return kImageNoMemory;
    // An angle that is no number (or infinite) gives no size to rotate to.
    if (!std::isfinite(angle))
        return RefuseType();
    // At most one full turn is added or taken off: 270 becomes -90, -180 becomes 180 and 360
    // becomes 0, so these angles match the exact comparisons below.
    if (angle > 180.0)
        angle -= 360.0;
    else if (angle <= -180.0)
        angle += 360.0;
    if (angle == -90.0)
        return RotateQuarter(dest, src, true);
    if (angle == 90.0)
        return RotateQuarter(dest, src, false);
    if (angle == 180.0)
        return RotateHalf(dest, src);
    if (angle == 0.0)
        return CopyImage(dest, src);
    // With white corners it is enough to set the black pixels, as the rest of the new image stays
    // clear. Black corners have to be written, which RotateFree does.
    if (GetImageType(src) == kImageBilevel && fill)
        return RotateBilevelFree(dest, src, angle);
    return RotateFree(dest, src, angle, fill);
}

int RotateQuarter(PageImage* dest, const PageImage* src, bool clockwise) {
    if (!dest || !IsBilevelOrGrey(src))
        return RefuseType();
    const int32_t w = src->header->biWidth;
    const int32_t h = src->header->biHeight;
    PageImage result;
    // AllocLike takes the height first, so passing w and then h exchanges the sides.
    const int status = AllocLike(&result, src, w, h);
    if (status != kImageOk)
        return status;
    // Source pixel (row r, column c) lands at result (c, h - 1 - r) clockwise and (w - 1 - c, r)
    // anticlockwise.
    if (GetImageType(src) == kImageBilevel) {
        ForEachBlackPixel(src, w, h, [&](int32_t r, int32_t c) {
            if (clockwise)
                SetBit(GetImageRow(&result, c), h - 1 - r);
            else
                SetBit(GetImageRow(&result, w - 1 - c), r);
        });
    } else {
        for (int32_t r = 0; r < h; ++r) {
            const uint8_t* row = GetImageRow(src, r);
            for (int32_t c = 0; c < w; ++c) {
                if (clockwise)
                    GetImageRow(&result, c)[h - 1 - r] = row[c];
                else
                    GetImageRow(&result, w - 1 - c)[r] = row[c];
            }
        }
    }
    // The offsets are where the source's top left corner lands: the right end of the top row, (h,
    // 0), for a clockwise turn, and the lower left corner, (0, w), for an anticlockwise one.
    if (clockwise)
        ComposePlacement(src, &result, h, 0.0, -kHalfPi);
    else
        ComposePlacement(src, &result, 0.0, w, kHalfPi);
    *dest = std::move(result);
    return kImageOk;
}

int RotateHalf(PageImage* dest, const PageImage* src) {
    if (!dest || !IsBilevelOrGrey(src))
        return RefuseType();
    static const SBitReversal reversal;
    const int32_t w = src->header->biWidth;
    const int32_t h = src->header->biHeight;
    PageImage result;
    const int status = AllocLike(&result, src, h, w);
    if (status != kImageOk)
        return status;
    const bool bilevel = GetImageType(src) == kImageBilevel;
    for (int32_t r = 0; r < h; ++r) {
        // Reading the source rows from the bottom and each row from its right end makes the half
        // turn.
        const uint8_t* s = GetImageRow(src, h - 1 - r);
        uint8_t* d = GetImageRow(&result, r);
        if (!bilevel) {
            for (int32_t c = 0; c < w; ++c)
                d[c] = s[w - 1 - c];
        } else if (w % 8 == 0) {
            // Whole bytes can be mirrored only when the row ends on a byte boundary; otherwise the
            // padding would move to the front of the result row. With w = 16, result byte 0 is
            // source byte 1 reversed.
            const int32_t bytes = w / 8;
            for (int32_t k = 0; k < bytes; ++k)
                d[k] = reversal.table[s[bytes - 1 - k]];
        } else {
            // Bit by bit; the result's last partial byte keeps its remaining low bits clear.
            for (int32_t c = 0; c < w; ++c) {
                if (GetBit(s, w - 1 - c))
                    SetBit(d, c);
            }
        }
    }
    ComposePlacement(src, &result, w, h, kPi);
    *dest = std::move(result);
    return kImageOk;
}

int RotateBilevelFree(PageImage* dest, const PageImage* src, double angle) {
    if (!dest || GetImageType(src) != kImageBilevel)
        return RefuseType();
    const int32_t w = src->header->biWidth;
    const int32_t h = src->header->biHeight;
    const double a = angle / kDegreesPerRadian;
    int64_t W = 0;
    int64_t H = 0;
    RotatedSize(w, h, a, W, H);
    // A turn too small to change the rounded size is answered with a plain copy: 100 x 100 pixels
    // at 0.2 degrees still measure 100 x 100.
    if (W == w && H == h)
        return CopyImage(dest, src);
    PageImage result;
    const int status = AllocLike(&result, src, H, W);
    if (status != kImageOk)
        return status;
    const double s = std::sin(a);
    const double c = std::cos(a);
    // Each black pixel is carried forward from its offset to the source centre to the matching
    // offset from the result centre. Two of them may land on the same spot, where setting the bit
    // again changes nothing.
    ForEachBlackPixel(src, w, h, [&](int32_t i, int32_t j) {
        const double di = i - h / 2.0;
        const double dj = j - w / 2.0;
        const int64_t x = int64_t(W / 2.0 + s * di + c * dj);
        const int64_t y = int64_t(H / 2.0 + c * di - s * dj);
        // The result size is rounded to whole pixels, so a pixel near a corner can fall just
        // outside and has to be dropped.
        if (x >= 0 && x < W && y >= 0 && y < H)
            SetBit(GetImageRow(&result, int32_t(y)), x);
    });
    // These are the pixel formulas above applied to the source's top left corner, di = -h / 2 and
    // dj = -w / 2.
    const double dx = W / 2.0 - (w / 2.0) * c - (h / 2.0) * s;
    const double dy = H / 2.0 - (h / 2.0) * c + (w / 2.0) * s;
    ComposePlacement(src, &result, dx, dy, angle * kPi / 180.0);
    *dest = std::move(result);
    return kImageOk;
}

int RotateFree(PageImage* dest, const PageImage* src, double angle, int fill) {
    if (!dest || !IsBilevelOrGrey(src))
        return RefuseType();
    const int32_t w = src->header->biWidth;
    const int32_t h = src->header->biHeight;
    const double a = angle / kDegreesPerRadian;
    int64_t W = 0;
    int64_t H = 0;
    RotatedSize(w, h, a, W, H);
    PageImage result;
    const int status = AllocLike(&result, src, H, W);
    if (status != kImageOk)
        return status;
    const double s = std::sin(a);
    const double c = std::cos(a);
    const bool bilevel = GetImageType(src) == kImageBilevel;
    // A nonzero fill means white outside the page: 255 in a grey image, a clear bit in a bilevel
    // one. Zero means black, where the bits must be set.
    const uint8_t outsideGrey = fill ? 255 : 0;
    const bool outsideSet = !fill;
    for (int64_t i = 0; i < H; ++i) {
        uint8_t* d = GetImageRow(&result, int32_t(i));
        const int64_t B = i - H / 2;
        for (int64_t k = 0; k < W; ++k) {
            const int64_t C = k - W / 2;
            // The turn is run backwards, from result pixel to source pixel, so each result pixel
            // gets a value and no gaps appear. Adding 0.5 before the cast picks the nearest source
            // pixel. For 200 x 100 pixels at 30 degrees, result pixel (row 93, column 111) has B =
            // C = 0 and reads source row 50, column 100.
            const int64_t x = int64_t(w / 2 + B * s + 0.5 + C * c);
            const int64_t y = int64_t(h / 2 + B * c + 0.5 - C * s);
            const bool inside = x >= 0 && x < w && y >= 0 && y < h;
            if (bilevel) {
                if (inside ? GetBit(GetImageRow(src, int32_t(y)), x) : outsideSet)
                    SetBit(d, k);
            } else {
                d[k] = inside ? GetImageRow(src, int32_t(y))[x] : outsideGrey;
            }
        }
    }
    // The halves are whole numbers here, as in the loop, so that the placement describes the same
    // centres the pixels were turned about.
    const double dx = double(W / 2) - (w / 2) * c - (h / 2) * s;
    const double dy = double(H / 2) - (h / 2) * c + (w / 2) * s;
    ComposePlacement(src, &result, dx, dy, angle * kPi / 180.0);
    *dest = std::move(result);
    return kImageOk;
}
