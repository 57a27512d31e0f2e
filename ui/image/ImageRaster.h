#pragma once

#include <QRgb>
#include <cstdint>

class QImage;

// Pixel operations of the image editor's tools on 32-bit screen bitmaps (QImage::Format_RGB32), clipped to
// the bitmap. Other formats are left unchanged.

// How a pen pixel meets the bitmap: replaced, or "not xor" (the inverse of pen xor bitmap), which a second
// drawing undoes. A black pen in "not xor" inverts what it covers.
enum class EPenOp { kCopy, kNotXor };

constexpr QRgb kBlackPen = 0xFF000000u;

// A Windows colour value (0x00BBGGRR) as a screen colour.
QRgb PenColourFromColorRef(uint32_t colorRef);

void NotXorPixel(QImage& bitmap, int32_t x, int32_t y, QRgb pen);

// A solid line from (x1, y1) to (x2, y2), both ends included: one pixel wide for a width of at most 1,
// otherwise every pixel within width / 2 of the segment (round ends). Each pixel is drawn once.
void DrawSolidLine(QImage& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, QRgb pen,
                   EPenOp op);

// Fills x1 <= x < x2, y1 <= y < y2.
void FillBitmapRect(QImage& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, QRgb colour);

// Puts source's pixels (from its point (sx, sy) on, width by height) at (x, y) of target: replacing them,
// or combined by "and", so that dark pixels of either stay dark.
void CopyBitmap(QImage& target, int32_t x, int32_t y, const QImage& source, int32_t sx, int32_t sy,
                int32_t width, int32_t height);
void AndBitmap(QImage& target, int32_t x, int32_t y, const QImage& source, int32_t sx, int32_t sy,
               int32_t width, int32_t height);
