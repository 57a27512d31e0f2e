#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/DrawContext.h"
#include "platform/LogFont.h"

// One recorded drawing call with its arguments in device units and the state it was drawn with.
struct DrawCall {
    enum class Kind : uint8_t {
        FillRect,
        FrameRect,
        Line,
        Polygon,
        TextOut,
        CreateFont,
        DeleteFont,
        SetClip,
        ClearClip,
        Bitmap,
        Ellipse, // the bounding rectangle in rect
        Bezier,  // the start point and three points per curve in points
        SaveClip,
        IntersectClip,
        RestoreClip,
        SetClipXor, // the rectangles in clip
        InvertFill, // the rectangle in rect, the pattern colour in brush
    };

    Kind kind = Kind::FillRect;
    DcRect rect;                 // FillRect, FrameRect; Line: (x0, y0, x1, y1); TextOut: (x, y, x, y);
                                 // Bitmap: the target (x, y, x + width, y + height)
    DcPoint source;              // Bitmap: the source offset
    ColorRef transparent = 0;    // Bitmap: the transparent colour
    int64_t inkPixels = 0;       // Bitmap: the ink pixels of the drawn part
    std::vector<DcPoint> points; // Polygon, Bezier
    std::vector<DcRect> clip;    // SetClip; IntersectClip: the rectangle
    std::u32string text;         // TextOut
    tagLogFont font;             // TextOut: the selected font; CreateFont: the description
    DcFontHandle fontHandle = 0; // TextOut, CreateFont, DeleteFont
    DcPen pen;
    ColorRef brush = 0;
    ColorRef textColour = 0;
    uint32_t align = 0;
    RasterMode raster = RasterMode::CopyPen;
};

// A drawing context that draws nothing and records every call, for tests that compare drawings
// structurally. Text and glyph metrics come from a deterministic table: by default every character of a font
// of height h (absolute) is h / 2 wide and h tall with its ink filling the cell; tests may set metrics per
// character.
class CRecordingDrawContext : public IDrawContext {
public:
    CRecordingDrawContext() = default;

    const std::vector<DrawCall>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // The calls of one kind, in order.
    std::vector<DrawCall> CallsOf(DrawCall::Kind kind) const;
    size_t CountOf(DrawCall::Kind kind) const;
    // Text calls whose text equals the given code points.
    std::vector<DrawCall> TextCalls(std::u32string_view text) const;

    void SetPrinting(bool printing) { m_printing = printing; }
    void SetDpi(int32_t dpi) { m_dpi = dpi; }
    // Metrics answered for one character in every font.
    void SetGlyphMetrics(char32_t character, const GlyphMetrics& metrics);
    const tagLogFont* GetSelectedFont() const;
    // The clip in force as the union of its rectangles; hasClip is false when drawing is not limited.
    const std::vector<DcRect>& GetClip() const { return m_clip; }
    bool HasClip() const { return m_hasClip; }
    size_t GetSavedClipDepth() const { return m_savedClips.size(); }

    DcPen SelectPen(const DcPen& pen) override;
    ColorRef SelectBrush(ColorRef colour) override;
    ColorRef SetTextColor(ColorRef colour) override;
    void SetTransparentBackground() override {}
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
    void RestoreClip() override;
    // The clip in force becomes the rectangles as given (GetClip then lists them, not their union).
    void SetClipRectsXor(const std::vector<DcRect>& rects) override;
    // Recorded on images; nothing on a paged device.
    void InvertPatternFill(const DcRect& rect, ColorRef pattern) override;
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
    int32_t GetDpi() const override { return m_dpi; }

private:
    DrawCall MakeCall(DrawCall::Kind kind) const;
    GlyphMetrics MetricsFor(char32_t character) const;

    std::vector<DrawCall> m_calls;
    std::map<DcFontHandle, tagLogFont> m_fonts;
    std::map<char32_t, GlyphMetrics> m_glyphMetrics;
    DcFontHandle m_nextFont = 1;
    DcFontHandle m_font = 0;
    DcPen m_pen;
    ColorRef m_brush = 0xFFFFFF;
    ColorRef m_textColour = 0;
    uint32_t m_align = 0;
    RasterMode m_raster = RasterMode::CopyPen;
    DcPoint m_origin;
    bool m_hasClip = false;
    std::vector<DcRect> m_clip;
    std::vector<std::pair<bool, std::vector<DcRect>>> m_savedClips;
    bool m_printing = false;
    int32_t m_dpi = 96;
};
