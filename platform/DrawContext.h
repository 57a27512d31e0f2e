#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextMeasurer.h"

class CMonoBitmap;
struct tagLogFont;

// A colour as 0x00BBGGRR, the layout the settings store and score files keep.
using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<ColorRef>(red) | static_cast<ColorRef>(green) << 8 | static_cast<ColorRef>(blue) << 16;
}
constexpr uint8_t ColorRed(ColorRef c) {
    return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t ColorGreen(ColorRef c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t ColorBlue(ColorRef c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

struct DcPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const DcPoint&) const = default;
};

// A device rectangle; right and bottom are exclusive, as the drawing calls treat them.
struct DcRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const DcRect&) const = default;
};

enum class PenStyle : uint8_t { Solid, Dash, Dot };

// A pen: colour, width in device pixels (0 draws one pixel wide at any scale) and style.
struct DcPen {
    ColorRef colour = 0;
    int32_t width = 0;
    PenStyle style = PenStyle::Solid;
    bool operator==(const DcPen&) const = default;
};

// Text alignment bits, combined as one horizontal and one vertical choice.
namespace TextAlign {
constexpr uint32_t Left = 0;
constexpr uint32_t Right = 2;
constexpr uint32_t Center = 6;
constexpr uint32_t Top = 0;
constexpr uint32_t Bottom = 8;
constexpr uint32_t Baseline = 24;
constexpr uint32_t HorizontalMask = 6;
constexpr uint32_t VerticalMask = 24;
} // namespace TextAlign

// Raster modes of pens and brushes: plain copy, or XOR of the pen colour with the target.
enum class RasterMode : uint8_t { CopyPen, XorPen };

// Where the score painter draws: the screen's back buffer, a printer page, a PDF page, or a recording in
// tests. All coordinates are device pixels, y growing downwards; the viewport origin is added to every
// coordinate. Pens, the brush, the text colour, the alignment, the raster mode and the font are selected
// state that each call reads; setters return what was selected before so callers can restore it. Fonts are
// made, selected and measured through the text-measurer interface.
class IDrawContext : public ITextMeasurer {
public:
    ~IDrawContext() override = default;

    virtual DcPen SelectPen(const DcPen& pen) = 0;
    // Selects a solid brush of the colour and returns the previous brush colour.
    virtual ColorRef SelectBrush(ColorRef colour) = 0;
    virtual ColorRef SetTextColor(ColorRef colour) = 0;
    virtual void SetTransparentBackground() = 0;
    virtual uint32_t SetTextAlign(uint32_t align) = 0;
    virtual RasterMode SetRasterMode(RasterMode mode) = 0;

    // Fills [left, right) x [top, bottom) with the selected brush.
    virtual void FillRect(const DcRect& rect) = 0;
    // Outlines the rectangle with the selected pen, inside [left, right) x [top, bottom).
    virtual void FrameRect(const DcRect& rect) = 0;
    // A line from (x0, y0) up to, but not including, (x1, y1) with the selected pen.
    virtual void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    // A polygon filled with the selected brush and outlined with the selected pen.
    virtual void Polygon(const std::vector<DcPoint>& points) = 0;
    // An ellipse inside [left, right) x [top, bottom), filled with the selected brush and outlined with the
    // selected pen.
    virtual void Ellipse(const DcRect& rect) = 0;
    // Cubic Bezier curves with the selected pen, not filled: a start point, then three points (two control
    // points and an end point) per curve, each curve starting where the previous one ended.
    virtual void PolyBezier(const std::vector<DcPoint>& points) = 0;
    // Draws the part of the 1-bit picture that starts at (sourceX, sourceY), width x height pixels, at
    // (x, y), one device pixel per picture pixel; ink pixels are black, paper pixels white, and pixels of the
    // transparent colour are left unpainted. A caption is not drawn here.
    virtual void DrawTransparentBitmap(const CMonoBitmap& bitmap, int32_t x, int32_t y, int32_t width,
                                       int32_t height, ColorRef transparent, int32_t sourceX,
                                       int32_t sourceY) = 0;

    // Limits drawing to the union of the rectangles; ClearClip removes the limit. Clip rectangles are given
    // in device pixels without the viewport origin.
    virtual void SetClipRects(const std::vector<DcRect>& rects) = 0;
    virtual void ClearClip() = 0;
    // SaveClip keeps the clip in force (or its absence) on a stack; IntersectClipRect narrows the clip in
    // force to the rectangle (no clip becomes the rectangle); RestoreClip brings back the last saved clip and
    // does nothing when none is saved.
    virtual void SaveClip() = 0;
    virtual void IntersectClipRect(const DcRect& rect) = 0;
    virtual void RestoreClip() = 0;
    // Limits drawing to the rectangles combined by exclusive or: a pixel lies inside when an odd number of
    // them cover it. Given like SetClipRects; no rectangles leave nothing to draw into.
    virtual void SetClipRectsXor(const std::vector<DcRect>& rects) = 0;
    // Inverts the target under the rectangle (inside the clip) with a solid pattern colour: each pixel
    // becomes itself XOR the colour, so the same fill twice restores the picture. Only images can be
    // inverted; a paged device draws nothing.
    virtual void InvertPatternFill(const DcRect& rect, ColorRef pattern) = 0;
    virtual DcPoint SetViewportOrigin(DcPoint origin) = 0;
    virtual DcPoint GetViewportOrigin() const = 0;

    // Text in the selected font, aligned at (x, y) by the selected alignment. Text is given as code points.
    virtual void TextOut(int32_t x, int32_t y, std::u32string_view text) = 0;

    // The target is a printer, a PDF file or another paged device.
    virtual bool IsPrinting() const = 0;
    virtual int32_t GetDpi() const = 0;
};

// UTF-8 text as code points (invalid bytes become U+FFFD).
std::u32string Utf8ToCodePoints(std::string_view text);
