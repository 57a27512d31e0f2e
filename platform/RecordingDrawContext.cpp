/*
 * Logs drawing calls instead of drawing them. The setters keep the current pen, brush, text
 * settings and font, and MakeCall copies that state into a new entry, so a later change leaves
 * earlier entries as they were. Clip calls are logged and also applied to a current clip, with a
 * stack for the saved ones. Fonts sit in a table keyed by handle, and text is measured from
 * per-character overrides or from the selected font's height, so results don't depend on installed
 * fonts.
 */
#include "platform/RecordingDrawContext.h"

#include <algorithm>
#include <cstdlib>

#include "platform/MonoBitmap.h"

// Takes the sequence length from the lead byte, then folds in six bits from each continuation
// byte. Input that doesn't fit the pattern gives U+FFFD and moves on by one byte, so the loop ends
// for any input and decoding resumes at the next lead byte.
std::u32string Utf8ToCodePoints(std::string_view text) {
    std::u32string result;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<uint8_t>(text[i]);
        // The shifts test the top bits of the lead byte: 110 starts two bytes, 1110 three and
        // 11110 four. A continuation byte with no lead, such as 0x80, matches none of them and
        // gets length 0.
        int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        // Checked before the loop below, which would otherwise read past the end when the text
        // stops inside a sequence.
        bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto c = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            valid = (c & 0xC0) == 0x80;
            // For E2 82 AC the lead byte leaves 2, the second byte makes it 0x82 and the third
            // 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid) {
            result.push_back(U'\uFFFD');
            // Only one byte is skipped, whatever length the lead byte announced: a text ending in
            // E2 82 gives two U+FFFD.
            ++i;
            continue;
        }
        result.push_back(cp);
        i += static_cast<size_t>(length);
    }
    return result;
}

// Answers copies, so the result stays valid after ClearCalls or further drawing.
std::vector<DrawCall> CRecordingDrawContext::CallsOf(DrawCall::Kind kind) const {
    std::vector<DrawCall> result;
    for (const DrawCall& call : m_calls)
        if (call.kind == kind)
            result.push_back(call);
    return result;
}

size_t CRecordingDrawContext::CountOf(DrawCall::Kind kind) const {
    size_t n = 0;
    for (const DrawCall& call : m_calls)
        n += call.kind == kind ? 1 : 0;
    return n;
}

std::vector<DrawCall> CRecordingDrawContext::TextCalls(std::u32string_view text) const {
    std::vector<DrawCall> result;
    for (const DrawCall& call : m_calls)
        if (call.kind == DrawCall::Kind::TextOut && call.text == text)
            result.push_back(call);
    return result;
}

// The override wins over the height-based default and counts even while no font is selected.
void CRecordingDrawContext::SetGlyphMetrics(char32_t character, const GlyphMetrics& metrics) {
    m_glyphMetrics[character] = metrics;
}

// Handles are numbered from 1, so the initial selection of 0 finds nothing and gives null. The
// pointer leads into the font table and dangles once that font is deleted.
const tagLogFont* CRecordingDrawContext::GetSelectedFont() const {
    auto it = m_fonts.find(m_font);
    return it == m_fonts.end() ? nullptr : &it->second;
}

// Like the other state setters, this answers the old value so that the caller can put it back, and
// it adds no entry to the log.
DcPen CRecordingDrawContext::SelectPen(const DcPen& pen) {
    DcPen old = m_pen;
    m_pen = pen;
    return old;
}

ColorRef CRecordingDrawContext::SelectBrush(ColorRef colour) {
    ColorRef old = m_brush;
    m_brush = colour;
    return old;
}

ColorRef CRecordingDrawContext::SetTextColor(ColorRef colour) {
    ColorRef old = m_textColour;
    m_textColour = colour;
    return old;
}

uint32_t CRecordingDrawContext::SetTextAlign(uint32_t align) {
    uint32_t old = m_align;
    m_align = align;
    return old;
}

RasterMode CRecordingDrawContext::SetRasterMode(RasterMode mode) {
    RasterMode old = m_raster;
    m_raster = mode;
    return old;
}

// Every log entry starts here. The font description is copied along with its handle, so an entry
// still tells its font after DeleteFont. With no font selected the description keeps its defaults.
DrawCall CRecordingDrawContext::MakeCall(DrawCall::Kind kind) const {
    DrawCall call;
    call.kind = kind;
    call.pen = m_pen;
    call.brush = m_brush;
    call.textColour = m_textColour;
    call.align = m_align;
    call.raster = m_raster;
    call.fontHandle = m_font;
    if (const tagLogFont* font = GetSelectedFont())
        call.font = *font;
    return call;
}

void CRecordingDrawContext::FillRect(const DcRect& rect) {
    DrawCall call = MakeCall(DrawCall::Kind::FillRect);
    call.rect = rect;
    m_calls.push_back(std::move(call));
}

void CRecordingDrawContext::FrameRect(const DcRect& rect) {
    DrawCall call = MakeCall(DrawCall::Kind::FrameRect);
    call.rect = rect;
    m_calls.push_back(std::move(call));
}

// The two end points are stored as given, not sorted, so left may be greater than right.
void CRecordingDrawContext::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    DrawCall call = MakeCall(DrawCall::Kind::Line);
    call.rect = {x0, y0, x1, y1};
    m_calls.push_back(std::move(call));
}

void CRecordingDrawContext::Polygon(const std::vector<DcPoint>& points) {
    DrawCall call = MakeCall(DrawCall::Kind::Polygon);
    call.points = points;
    m_calls.push_back(std::move(call));
}

void CRecordingDrawContext::Ellipse(const DcRect& rect) {
    DrawCall call = MakeCall(DrawCall::Kind::Ellipse);
    call.rect = rect;
    m_calls.push_back(std::move(call));
}

void CRecordingDrawContext::PolyBezier(const std::vector<DcPoint>& points) {
    DrawCall call = MakeCall(DrawCall::Kind::Bezier);
    call.points = points;
    m_calls.push_back(std::move(call));
}

// Logs the target rectangle and counts the set pixels of the source part that starts at (sourceX,
// sourceY). Target and source have the same size, as nothing is scaled.
void CRecordingDrawContext::DrawTransparentBitmap(const CMonoBitmap& bitmap, int32_t x, int32_t y,
                                                  int32_t width, int32_t height, ColorRef transparent,
                                                  int32_t sourceX, int32_t sourceY) {
    DrawCall call = MakeCall(DrawCall::Kind::Bitmap);
    call.rect = {x, y, x + width, y + height};
    call.source = {sourceX, sourceY};
    call.transparent = transparent;
    // Only the part inside the picture can hold ink.
    const int32_t rowEnd = std::min<int64_t>(int64_t(sourceY) + height, bitmap.GetHeight());
    // Added in 64 bits, so a large offset plus width can't overflow before it is cut to the
    // bitmap. With sourceX -2, width 10 and a bitmap 5 wide, columns 0 to 4 are counted.
    const int32_t columnEnd = std::min<int64_t>(int64_t(sourceX) + width, bitmap.GetWidth());
    for (int32_t row = std::max(sourceY, 0); row < rowEnd; ++row) {
        for (int32_t column = std::max(sourceX, 0); column < columnEnd; ++column)
            call.inkPixels += bitmap.GetPixel(column, row) ? 1 : 0;
    }
    m_calls.push_back(std::move(call));
}

// An empty list still sets m_hasClip. That is a clip which lets nothing through, unlike ClearClip,
// which lifts the limit.
void CRecordingDrawContext::SetClipRects(const std::vector<DcRect>& rects) {
    DrawCall call = MakeCall(DrawCall::Kind::SetClip);
    call.clip = rects;
    m_calls.push_back(std::move(call));
    m_hasClip = true;
    m_clip = rects;
}

// Differs from SetClipRects only in the logged kind; the overlaps are not worked out.
void CRecordingDrawContext::SetClipRectsXor(const std::vector<DcRect>& rects) {
    DrawCall call = MakeCall(DrawCall::Kind::SetClipXor);
    call.clip = rects;
    m_calls.push_back(std::move(call));
    m_hasClip = true;
    m_clip = rects;
}

void CRecordingDrawContext::InvertPatternFill(const DcRect& rect, ColorRef pattern) {
    if (m_printing)
        return;
    DrawCall call = MakeCall(DrawCall::Kind::InvertFill);
    call.rect = rect;
    // Replaces the brush that MakeCall filled in, for this entry only; the selected brush stays.
    call.brush = pattern;
    m_calls.push_back(std::move(call));
}

void CRecordingDrawContext::ClearClip() {
    m_calls.push_back(MakeCall(DrawCall::Kind::ClearClip));
    m_hasClip = false;
    m_clip.clear();
}

void CRecordingDrawContext::SaveClip() {
    m_calls.push_back(MakeCall(DrawCall::Kind::SaveClip));
    // The flag is saved with the rectangles, so that restoring an unlimited state doesn't turn it
    // into an empty clip.
    m_savedClips.emplace_back(m_hasClip, m_clip);
}

// Cuts each rectangle of the current clip with the new one. Clips (0,0,10,10) and (20,0,30,10) cut
// with (5,0,25,10) become (5,0,10,10) and (20,0,25,10). Without a clip the new rectangle becomes
// the clip as it is.
void CRecordingDrawContext::IntersectClipRect(const DcRect& rect) {
    DrawCall call = MakeCall(DrawCall::Kind::IntersectClip);
    call.clip = {rect};
    m_calls.push_back(std::move(call));
    if (!m_hasClip) {
        m_hasClip = true;
        m_clip = {rect};
        return;
    }
    std::vector<DcRect> narrowed;
    for (const DcRect& r : m_clip) {
        const DcRect cut{std::max(r.left, rect.left), std::max(r.top, rect.top),
                         std::min(r.right, rect.right), std::min(r.bottom, rect.bottom)};
        // Rectangles that only touch share no area and are dropped. If none is left, m_hasClip
        // stays true and the clip is empty.
        if (cut.left < cut.right && cut.top < cut.bottom)
            narrowed.push_back(cut);
    }
    m_clip = std::move(narrowed);
}

// The call is logged even when nothing was saved; the clip in force then stays as it is.
void CRecordingDrawContext::RestoreClip() {
    m_calls.push_back(MakeCall(DrawCall::Kind::RestoreClip));
    if (m_savedClips.empty())
        return;
    m_hasClip = m_savedClips.back().first;
    m_clip = std::move(m_savedClips.back().second);
    m_savedClips.pop_back();
}

// The origin is only remembered: it is neither logged nor added to the coordinates of recorded
// calls.
DcPoint CRecordingDrawContext::SetViewportOrigin(DcPoint origin) {
    DcPoint old = m_origin;
    m_origin = origin;
    return old;
}

DcFontHandle CRecordingDrawContext::CreateFont(const tagLogFont& font) {
    DcFontHandle handle = m_nextFont++;
    m_fonts[handle] = font;
    DrawCall call = MakeCall(DrawCall::Kind::CreateFont);
    // MakeCall put in the selected font; the entry must describe the new one, which is not
    // selected by being created.
    call.font = font;
    call.fontHandle = handle;
    m_calls.push_back(std::move(call));
    return handle;
}

// An unknown handle, or one deleted before, is ignored and leaves no entry.
void CRecordingDrawContext::DeleteFont(DcFontHandle font) {
    if (m_fonts.erase(font) == 0)
        return;
    // Deselected before MakeCall, so the entry carries the font still selected, if there is one,
    // and not the deleted description.
    if (m_font == font)
        m_font = 0;
    DrawCall call = MakeCall(DrawCall::Kind::DeleteFont);
    call.fontHandle = font;
    m_calls.push_back(std::move(call));
}

// A handle that is not in the table, 0 included, leaves the selection alone; the answer is the
// handle selected before the call either way.
DcFontHandle CRecordingDrawContext::SelectFont(DcFontHandle font) {
    DcFontHandle old = m_font;
    if (m_fonts.count(font) != 0)
        m_font = font;
    return old;
}

void CRecordingDrawContext::TextOut(int32_t x, int32_t y, std::u32string_view text) {
    DrawCall call = MakeCall(DrawCall::Kind::TextOut);
    call.rect = {x, y, x, y};
    call.text = text;
    m_calls.push_back(std::move(call));
}

// Without an override the cell follows from the font height: -20 gives a character 10 wide and 20
// tall, with the ink starting at the left edge. Odd heights round down, so 15 gives a width of 7.
GlyphMetrics CRecordingDrawContext::MetricsFor(char32_t character) const {
    auto it = m_glyphMetrics.find(character);
    if (it != m_glyphMetrics.end())
        return it->second;
    const tagLogFont* font = GetSelectedFont();
    int32_t h = font ? std::abs(font->height) : 0;
    GlyphMetrics m;
    m.blackBoxWidth = h / 2;
    m.blackBoxHeight = h;
    m.originX = 0;
    m.originY = h;
    m.cellIncX = h / 2;
    return m;
}

int32_t CRecordingDrawContext::GetCharWidth(char32_t character) {
    // An override alone is enough for a width; only with neither font nor override is the answer
    // 0.
    if (GetSelectedFont() == nullptr && m_glyphMetrics.count(character) == 0)
        return 0;
    return MetricsFor(character).cellIncX;
}

// Sums the advance of each character without kerning. With no font the height is 0, but overridden
// characters still add their width.
TextExtent CRecordingDrawContext::GetTextExtent(std::u32string_view text) {
    TextExtent extent;
    const tagLogFont* font = GetSelectedFont();
    extent.cy = font ? std::abs(font->height) : 0;
    for (char32_t c : text)
        extent.cx += MetricsFor(c).cellIncX;
    return extent;
}

// On false the caller's metrics are left untouched.
bool CRecordingDrawContext::GetGlyphMetrics(char32_t character, GlyphMetrics& metrics) {
    if (GetSelectedFont() == nullptr && m_glyphMetrics.count(character) == 0)
        return false;
    metrics = MetricsFor(character);
    return true;
}
