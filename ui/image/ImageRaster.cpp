/*
 * Draws lines, rectangles and blocks directly into the pixel rows of 32-bit bitmaps. The drawing
 * functions first check the format with Drawable, then clip to the bitmap, and then write through
 * Row, which relies on both checks and makes none itself. Pen drawing goes through PutPixel, while
 * the two block copies share Blit and differ in the function that combines a pair of pixels.
 * Pixels are written with full alpha.
 */
#include "ui/image/ImageRaster.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/DigitalLine.h"

namespace {

bool Drawable(const QImage& bitmap) {
    return bitmap.format() == QImage::Format_RGB32 || bitmap.format() == QImage::Format_ARGB32;
}

QRgb* Row(QImage& bitmap, int32_t y) {
    return reinterpret_cast<QRgb*>(bitmap.scanLine(y));
}

// Not-xor with a black pen turns white into black, and a second time ~(0 ^ 0) gives white again.
// The alpha byte is set apart from this, so the result is opaque whatever the pen's alpha.
void PutPixel(QRgb& pixel, QRgb pen, EPenOp op) {
    pixel = op == EPenOp::kCopy ? (pen | 0xFF000000u) : ((~(pen ^ pixel)) | 0xFF000000u);
}

// The x values with lowest <= c0 + c1 * x <= highest, widened into [lo, hi]; false when there are none.
bool LinearRange(double c0, double c1, double lowest, double highest, double& lo, double& hi) {
    // With no slope, x has no influence: the row is wholly in or wholly out, and infinite bounds
    // leave the limit to the other range.
    if (c1 == 0) {
        if (c0 < lowest || c0 > highest)
            return false;
        lo = -std::numeric_limits<double>::infinity();
        hi = std::numeric_limits<double>::infinity();
        return true;
    }
    // A negative slope swaps the two bounds, hence min and max.
    const double a = (lowest - c0) / c1, b = (highest - c0) / c1;
    lo = std::min(a, b);
    hi = std::max(a, b);
    return true;
}

// One pixel wide: the classic integer line, both ends included.
void DrawThinLine(QImage& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, QRgb pen, EPenOp op) {
    ForEachDigitalLinePoint(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < bitmap.width() && y < bitmap.height())
            PutPixel(Row(bitmap, y)[x], pen, op);
    });
}

} // namespace

QRgb PenColourFromColorRef(uint32_t colorRef) {
    return qRgb(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

void NotXorPixel(QImage& bitmap, int32_t x, int32_t y, QRgb pen) {
    if (!Drawable(bitmap) || x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height())
        return;
    PutPixel(Row(bitmap, y)[x], pen, EPenOp::kNotXor);
}

void DrawSolidLine(QImage& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, QRgb pen,
                   EPenOp op) {
    if (!Drawable(bitmap))
        return;
    if (width <= 1) {
        DrawThinLine(bitmap, x1, y1, x2, y2, pen, op);
        return;
    }
    // The pixels within r of the segment form a convex shape, so each row holds one span of them: the
    // union of the spans of the two end discs and of the band beside the segment.
    // An even width has no middle pixel: the line runs between pixels, so that it covers width pixels
    // across.
    const double r = width / 2.0, shift = width % 2 == 0 ? 0.5 : 0.0;
    // For width 2 on a level line at y = 10, r is 1 and the centre moves to 9.5, so rows 9 and 10
    // are drawn; width 3 stays at 10 and takes rows 9 to 11.
    const double ax = x1 - shift, ay = y1 - shift, bx = x2 - shift, by = y2 - shift;
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy, length = std::sqrt(length2);
    const int32_t rowFirst = std::max<int32_t>(0, int32_t(std::floor(std::min(ay, by) - r)));
    const int32_t rowLast = std::min<int32_t>(bitmap.height() - 1, int32_t(std::ceil(std::max(ay, by) + r)));
    for (int32_t y = rowFirst; y <= rowLast; ++y) {
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const auto& [cx, cy] : {std::pair<double, double>{ax, ay}, {bx, by}}) {
            const double h = y - cy;
            if (std::abs(h) <= r) {
                const double s = std::sqrt(r * r - h * h);
                lo = std::min(lo, cx - s);
                hi = std::max(hi, cx + s);
            }
        }
        double alo = 0, ahi = 0, blo = 0, bhi = 0;
        // The band holds the x whose cross product with the segment is at most r * length and
        // whose projection falls between its ends. Both tests are scaled by the length, which
        // saves a division; a segment of length 0 has no band and leaves just the disc.
        if (length2 > 0 && LinearRange(-ax * dy - (y - ay) * dx, dy, -r * length, r * length, alo, ahi) &&
            LinearRange(-ax * dx + (y - ay) * dy, dx, 0, length2, blo, bhi) &&
            std::max(alo, blo) <= std::min(ahi, bhi)) {
            lo = std::min(lo, std::max(alo, blo));
            hi = std::max(hi, std::min(ahi, bhi));
        }
        if (lo > hi)
            continue;
        // Rounding inwards keeps the pixels whose centres lie in the span.
        const int32_t first = int32_t(std::max(0.0, std::ceil(lo)));
        const int32_t last = int32_t(std::min(double(bitmap.width() - 1), std::floor(hi)));
        QRgb* row = Row(bitmap, y);
        for (int32_t x = first; x <= last; ++x)
            PutPixel(row[x], pen, op);
    }
}

void FillBitmapRect(QImage& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, QRgb colour) {
    if (!Drawable(bitmap))
        return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bitmap.width());
    y2 = std::min(y2, bitmap.height());
    // When clipping leaves x2 at or below x1, max(x1, x2) makes the range empty instead of
    // reversed.
    for (int32_t y = y1; y < y2; ++y)
        std::fill(Row(bitmap, y) + x1, Row(bitmap, y) + std::max(x1, x2), colour | 0xFF000000u);
}

namespace {

// Clips the block to both bitmaps and hands each row's pixel pairs to combine.
template <typename Combine>
void Blit(QImage& target, int32_t x, int32_t y, const QImage& source, int32_t sx, int32_t sy, int32_t width,
          int32_t height, Combine combine) {
    if (!Drawable(target) || !Drawable(source))
        return;
    // Moves the block's start inside both bitmaps.
    const int32_t shiftX = std::max({0, -x, -sx}), shiftY = std::max({0, -y, -sy});
    // Both starts move by the same amount, so pixels keep their partners: x = -3, sx = 0 and width
    // 10 become x = 0, sx = 3 and width 7.
    x += shiftX;
    sx += shiftX;
    width -= shiftX;
    y += shiftY;
    sy += shiftY;
    height -= shiftY;
    // The size may fall to 0 or below when the blocks do not meet; the loops then do nothing.
    width = std::min({width, target.width() - x, source.width() - sx});
    height = std::min({height, target.height() - y, source.height() - sy});
    for (int32_t j = 0; j < height; ++j) {
        QRgb* out = Row(target, y + j) + x;
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(sy + j)) + sx;
        for (int32_t i = 0; i < width; ++i)
            out[i] = combine(out[i], in[i]) | 0xFF000000u;
    }
}

} // namespace

void CopyBitmap(QImage& target, int32_t x, int32_t y, const QImage& source, int32_t sx, int32_t sy,
                int32_t width, int32_t height) {
    Blit(target, x, y, source, sx, sy, width, height, [](QRgb, QRgb in) { return in; });
}

void AndBitmap(QImage& target, int32_t x, int32_t y, const QImage& source, int32_t sx, int32_t sy,
               int32_t width, int32_t height) {
    // Against white the other pixel stays as it is; against black the result is black.
    Blit(target, x, y, source, sx, sy, width, height, [](QRgb out, QRgb in) { return out & in; });
}
