/*
 * Passes drawing calls on to a Qt context and, for text, also notes where each character landed.
 * CreateFont, SelectFont and DeleteFont keep a table of font descriptions and the current handle,
 * which TextOut needs to name a glyph's font; text drawn with no known font selected is painted
 * but not recorded. A font therefore has to be created and selected through this context before
 * the text call. The other state, such as the viewport origin, lives in the target alone.
 */
#include "tools/classifiers/GlyphRecordingContext.h"

#include <cmath>

#include "platform/Arithmetic.h"
#include "platform/qt/QtDrawContext.h"

// The target is held by reference and has to outlive this context.
CGlyphRecordingContext::CGlyphRecordingContext(CQtDrawContext& target) : m_target(target) {}

DcPen CGlyphRecordingContext::SelectPen(const DcPen& pen) {
    return m_target.SelectPen(pen);
}

ColorRef CGlyphRecordingContext::SelectBrush(ColorRef colour) {
    return m_target.SelectBrush(colour);
}

ColorRef CGlyphRecordingContext::SetTextColor(ColorRef colour) {
    return m_target.SetTextColor(colour);
}

void CGlyphRecordingContext::SetTransparentBackground() {
    m_target.SetTransparentBackground();
}

uint32_t CGlyphRecordingContext::SetTextAlign(uint32_t align) {
    return m_target.SetTextAlign(align);
}

RasterMode CGlyphRecordingContext::SetRasterMode(RasterMode mode) {
    return m_target.SetRasterMode(mode);
}

void CGlyphRecordingContext::FillRect(const DcRect& rect) {
    m_target.FillRect(rect);
}

void CGlyphRecordingContext::FrameRect(const DcRect& rect) {
    m_target.FrameRect(rect);
}

void CGlyphRecordingContext::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    m_target.Line(x0, y0, x1, y1);
}

void CGlyphRecordingContext::Polygon(const std::vector<DcPoint>& points) {
    m_target.Polygon(points);
}

void CGlyphRecordingContext::Ellipse(const DcRect& rect) {
    m_target.Ellipse(rect);
}

void CGlyphRecordingContext::PolyBezier(const std::vector<DcPoint>& points) {
    m_target.PolyBezier(points);
}

void CGlyphRecordingContext::DrawTransparentBitmap(const CMonoBitmap& bitmap, int32_t x, int32_t y,
                                                   int32_t width, int32_t height, ColorRef transparent,
                                                   int32_t sourceX, int32_t sourceY) {
    m_target.DrawTransparentBitmap(bitmap, x, y, width, height, transparent, sourceX, sourceY);
}

// Clipping only reaches the target: TextOut does not consult it, so characters that a clip hides
// are recorded too.
void CGlyphRecordingContext::SetClipRects(const std::vector<DcRect>& rects) {
    m_target.SetClipRects(rects);
}

void CGlyphRecordingContext::ClearClip() {
    m_target.ClearClip();
}

void CGlyphRecordingContext::SaveClip() {
    m_target.SaveClip();
}

void CGlyphRecordingContext::IntersectClipRect(const DcRect& rect) {
    m_target.IntersectClipRect(rect);
}

void CGlyphRecordingContext::RestoreClip() {
    m_target.RestoreClip();
}

void CGlyphRecordingContext::SetClipRectsXor(const std::vector<DcRect>& rects) {
    m_target.SetClipRectsXor(rects);
}

void CGlyphRecordingContext::InvertPatternFill(const DcRect& rect, ColorRef pattern) {
    m_target.InvertPatternFill(rect, pattern);
}

// No copy is kept here. TextOut asks the target for the origin when it records, so a later change
// does not move glyphs already noted.
DcPoint CGlyphRecordingContext::SetViewportOrigin(DcPoint origin) {
    return m_target.SetViewportOrigin(origin);
}

DcPoint CGlyphRecordingContext::GetViewportOrigin() const {
    return m_target.GetViewportOrigin();
}

DcFontHandle CGlyphRecordingContext::CreateFont(const tagLogFont& font) {
    const DcFontHandle handle = m_target.CreateFont(font);
    // Assignment replaces an older description should the target hand out the same handle again.
    m_fonts[handle] = font;
    return handle;
}

void CGlyphRecordingContext::DeleteFont(DcFontHandle font) {
    m_target.DeleteFont(font);
    m_fonts.erase(font);
    // With the handle back at 0, a later text call does not look up the description just erased.
    if (m_font == font)
        m_font = 0;
}

// A handle that is not in the table leaves the recorded selection as it was, while the target
// still receives the call.
DcFontHandle CGlyphRecordingContext::SelectFont(DcFontHandle font) {
    if (m_fonts.count(font) != 0)
        m_font = font;
    return m_target.SelectFont(font);
}

void CGlyphRecordingContext::TextOut(int32_t x, int32_t y, std::u32string_view text) {
    m_target.TextOut(x, y, text);
    const auto font = m_fonts.find(m_font);
    DcPoint start;
    std::vector<double> penX;
    // GetTextPlacement gives the start of the text and, in penX, an offset from it for each
    // character; the loop below indexes penX by the character's place in the text.
    if (font == m_fonts.end() || !m_target.GetTextPlacement(x, y, text, start, penX))
        return;
    // The painter's transform moves everything by the viewport origin.
    const DcPoint origin = m_target.GetViewportOrigin();
    // The sums are made in 64 bits, as start and origin together may exceed 32.
    const double left = double(int64_t(start.x) + origin.x);
    const int32_t baseline = ClampToInt32(int64_t(start.y) + origin.y);
    for (size_t i = 0; i < text.size(); ++i) {
        GlyphMetrics metrics;
        if (!m_target.GetGlyphMetrics(text[i], metrics))
            continue;
        SRecordedGlyph glyph;
        glyph.character = text[i];
        // The description is copied, so the record stays valid after the font is deleted.
        glyph.font = font->second;
        glyph.penX = left + penX[i];
        glyph.baselineY = baseline;
        // The metrics are measured from a pen on a whole pixel: the box is placed from the nearest one.
        const int64_t boxLeft = std::llround(glyph.penX) + metrics.originX;
        // The origin is measured upwards from the baseline while y grows downwards, hence the
        // subtraction. With a baseline of 200, originY 12 and height 14 the box runs from 188 to
        // 202; with a pen at 127.6, originX 1 and width 9 it runs from 128 + 1 = 129 to 138.
        const int64_t boxTop = int64_t(baseline) - metrics.originY;
        glyph.box = {ClampToInt32(boxLeft), ClampToInt32(boxTop),
                     ClampToInt32(boxLeft + metrics.blackBoxWidth),
                     ClampToInt32(boxTop + metrics.blackBoxHeight)};
        m_glyphs.push_back(glyph);
    }
}

int32_t CGlyphRecordingContext::GetCharWidth(char32_t character) {
    return m_target.GetCharWidth(character);
}

TextExtent CGlyphRecordingContext::GetTextExtent(std::u32string_view text) {
    return m_target.GetTextExtent(text);
}

bool CGlyphRecordingContext::GetGlyphMetrics(char32_t character, GlyphMetrics& metrics) {
    return m_target.GetGlyphMetrics(character, metrics);
}

bool CGlyphRecordingContext::IsPrinting() const {
    return m_target.IsPrinting();
}

int32_t CGlyphRecordingContext::GetDpi() const {
    return m_target.GetDpi();
}
