#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/DrawContext.h"
#include "platform/LogFont.h"

class CQtDrawContext;

// One character a text call drew: the character, the font it was drawn in, its pen position on the baseline
// and its ink box as the Qt backend's glyph metrics give it, in device pixels of the page (viewport origin
// added). Characters without a glyph in the font are not recorded; a glyph without ink (a space) has an
// empty box.
struct SRecordedGlyph {
    char32_t character = 0;
    tagLogFont font;
    double penX = 0.0;
    int32_t baselineY = 0;
    DcRect box;
};

// A drawing context that forwards every call to the Qt one and records each character that a text call
// draws, so that a painted page comes with the box of every glyph on it. Everything else is only forwarded.
class CGlyphRecordingContext : public IDrawContext {
public:
    explicit CGlyphRecordingContext(CQtDrawContext& target);

    const std::vector<SRecordedGlyph>& Glyphs() const { return m_glyphs; }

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
    void RestoreClip() override;
    void SetClipRectsXor(const std::vector<DcRect>& rects) override;
    void InvertPatternFill(const DcRect& rect, ColorRef pattern) override;
    DcPoint SetViewportOrigin(DcPoint origin) override;
    DcPoint GetViewportOrigin() const override;
    DcFontHandle CreateFont(const tagLogFont& font) override;
    void DeleteFont(DcFontHandle font) override;
    DcFontHandle SelectFont(DcFontHandle font) override;
    // Draws through the Qt context, then records the text's characters.
    void TextOut(int32_t x, int32_t y, std::u32string_view text) override;
    int32_t GetCharWidth(char32_t character) override;
    TextExtent GetTextExtent(std::u32string_view text) override;
    bool GetGlyphMetrics(char32_t character, GlyphMetrics& metrics) override;
    bool IsPrinting() const override;
    int32_t GetDpi() const override;

private:
    CQtDrawContext& m_target;
    // The descriptions of the fonts made through this context, by handle, and the selected one.
    std::map<DcFontHandle, tagLogFont> m_fonts;
    DcFontHandle m_font = 0;
    std::vector<SRecordedGlyph> m_glyphs;
};
