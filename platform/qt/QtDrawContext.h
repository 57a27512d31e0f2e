#pragma once

#include <memory>
#include <vector>

#include "platform/DrawContext.h"
#include "platform/qt/QtTextMeasurer.h"

class QPainter;
class QRegion;
class QFont;

// The drawing context on a QPainter: an image (tests and the view's back buffer), a printer or a PDF page.
// Shapes are drawn aliased, on whole pixels; text is antialiased in grey levels, so that small words and
// numbers stay readable. XOR drawing acts on images only (text drawn twice in XOR comes off again); a paged
// device ignores it. Fonts are made and measured by the Qt text measurer it holds
// (the same faces and sizes as layout measures with).
class CQtDrawContext : public IDrawContext {
public:
    // The painter must be active on its device for the context's life; printing marks a paged device.
    CQtDrawContext(QPainter& painter, bool printing);
    ~CQtDrawContext() override;

    DcPen SelectPen(const DcPen& pen) override;
    ColorRef SelectBrush(ColorRef colour) override;
    ColorRef SetTextColor(ColorRef colour) override;
    void SetTransparentBackground() override;
    uint32_t SetTextAlign(uint32_t align) override;
    RasterMode SetRasterMode(RasterMode mode) override;
    void FillRect(const DcRect& rect) override;
    void FrameRect(const DcRect& rect) override;
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void Polygon(const std::vector<DcPoint>& points) override;
    void Ellipse(const DcRect& rect) override;
    void PolyBezier(const std::vector<DcPoint>& points) override;
    void DrawTransparentBitmap(const CMonoBitmap& bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                               ColorRef transparent, int32_t sourceX, int32_t sourceY) override;
    void SetClipRects(const std::vector<DcRect>& rects) override;
    void ClearClip() override;
    void SaveClip() override;
    void IntersectClipRect(const DcRect& rect) override;
    void SetClipRectsXor(const std::vector<DcRect>& rects) override;
    // On an image: the colour XOR the pixels; nothing on a printer or PDF page.
    void InvertPatternFill(const DcRect& rect, ColorRef pattern) override;
    void RestoreClip() override;
    DcPoint SetViewportOrigin(DcPoint origin) override;
    DcPoint GetViewportOrigin() const override { return m_origin; }
    DcFontHandle CreateFont(const tagLogFont& font) override;
    void DeleteFont(DcFontHandle font) override;
    DcFontHandle SelectFont(DcFontHandle font) override;
    void TextOut(int32_t x, int32_t y, std::u32string_view text) override;
    int32_t GetCharWidth(char32_t character) override;
    TextExtent GetTextExtent(std::u32string_view text) override;
    bool GetGlyphMetrics(char32_t character, GlyphMetrics& metrics) override;
    bool IsPrinting() const override { return m_printing; }
    int32_t GetDpi() const override;

    // Where TextOut puts the text in the selected font and alignment: the left end of its baseline (without
    // the viewport origin, as TextOut is given coordinates) and each character's pen position along the
    // baseline from there, as Qt lays the line out (kerning included; the characters of a ligature share
    // its advance). False without a font or with an empty text.
    bool GetTextPlacement(int32_t x, int32_t y, std::u32string_view text, DcPoint& start,
                          std::vector<double>& penX) const;

    // The Qt font a description gives (family mapped, pixel size from the font's metrics).
    static QFont MakeQFont(const tagLogFont& font);

private:
    void ApplyPen();
    void ApplyRaster();
    const QFont* CurrentFont() const { return m_measurer.CurrentFont(); }

    QPainter& m_painter;
    bool m_printing;
    DcPen m_pen;
    ColorRef m_brush = 0xFFFFFF;
    ColorRef m_textColour = 0;
    uint32_t m_align = 0;
    RasterMode m_raster = RasterMode::CopyPen;
    DcPoint m_origin;
    CQtTextMeasurer m_measurer;
    // Saved clips in device pixels without the viewport origin; null for "no clip".
    std::vector<std::unique_ptr<QRegion>> m_savedClips;
};
