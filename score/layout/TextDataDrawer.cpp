/*
 * Draws the lines of a score text, measures them and maps points back to characters. The
 * constructor decodes the UTF-8 lines and makes one font scaled to the zoom; a font handle of 0
 * marks a drawer without a style, which draws no lines and reports widths of 0. The caret and the
 * selection are placed by prefix widths summed from cached character widths, and the hit test adds
 * up the same widths, so they agree on where a character begins.
 */
#include "score/layout/TextDataDrawer.h"

#include <algorithm>
#include <limits>

#include "platform/Arithmetic.h"
#include "score/instruments/TextStyle.h"
#include "score/model/TextData.h"

namespace {

// Text-style heights are in points at 96 dots per inch; 127 × 0.75 layout units (1/9144 inch) make a pixel at
// a zoom of 100.
constexpr double kStyleHeightScale = 127.0 * 0.75 / 100.0;
// With every colour bit set, XOR inverts what lies beneath.
constexpr ColorRef kCaretColour = 0xFFFFFF;

} // namespace

CTextDataDrawer::CTextDataDrawer(ITextMeasurer& measurer, const CTextData& text, const CETextStyleMgr* styles,
                                 double zoom, bool centred)
    : m_measurer(measurer), m_centred(centred) {
    m_lines.reserve(size_t(text.GetLineCount()));
    for (const std::string& line : text.GetLines())
        m_lines.push_back(Utf8ToCodePoints(line));
    if (!styles || styles->GetSize() == 0)
        return;
    // An index outside the table draws in style 0 (GetAt answers it).
    const tagETextStyle& style = styles->GetAt(text.GetStyle());
    m_font = style.font;
    m_colour = style.colour;
    // The scaled height must be in place before CreateFont, since the font is made from m_font.
    m_font.height = LineHeightFor(styles, text.GetStyle(), zoom);
    m_fontObject = m_measurer.CreateFont(m_font);
}

// The cast selects the measuring constructor; without it the call would resolve to this same
// constructor. m_dc is set only here, so a drawer built on a bare measurer keeps it null.
CTextDataDrawer::CTextDataDrawer(IDrawContext& dc, const CTextData& text, const CETextStyleMgr* styles,
                                 double zoom, bool centred)
    : CTextDataDrawer(static_cast<ITextMeasurer&>(dc), text, styles, zoom, centred) {
    m_dc = &dc;
}

CTextDataDrawer::~CTextDataDrawer() {
    if (m_fontObject != 0)
        m_measurer.DeleteFont(m_fontObject);
}

int32_t CTextDataDrawer::LineHeightFor(const CETextStyleMgr* styles, int32_t style, double zoom) {
    if (!styles || styles->GetSize() == 0)
        return 0;
    // A style height of -12 at a zoom of 100 gives -12 × 100 × 0.9525 = -1143. The clamp comes
    // before the cast because converting an out-of-range double to an integer is undefined.
    const double height = double(styles->GetAt(style).font.height) * zoom * kStyleHeightScale;
    return ClampToInt32(int64_t(std::clamp(height, -2147483648.0, 2147483647.0)));
}

void CTextDataDrawer::SelectOwnFont() {
    // Only the outermost call selects the font. Measuring inside DrawLines would otherwise save
    // the drawer's own font as the previous one, and the context's font would be lost. Each call
    // needs a matching RestoreFont.
    if (m_selectDepth++ == 0)
        m_previousFont = m_measurer.SelectFont(m_fontObject);
}

void CTextDataDrawer::RestoreFont() {
    if (--m_selectDepth == 0)
        m_measurer.SelectFont(m_previousFont);
}

const std::u32string& CTextDataDrawer::LineText(int32_t line) const {
    // Like CTextData::GetLine: clamped to the last line, an empty text when there are none.
    static const std::u32string kEmpty;
    if (m_lines.empty())
        return kEmpty;
    return m_lines[size_t(std::clamp<int32_t>(line, 0, int32_t(m_lines.size()) - 1))];
}

ColorRef CTextDataDrawer::GetColour() const {
    return m_colour;
}

void CTextDataDrawer::MeasureCharWidths() {
    if (m_widthsReady)
        return;
    // Set before the font test, so a drawer without a font keeps its zero widths and does not try
    // again.
    m_widthsReady = true;
    if (m_fontObject == 0)
        return;
    SelectOwnFont();
    for (char32_t c = 0; c < 256; ++c)
        m_charWidths[c] = m_measurer.GetCharWidth(c);
    RestoreFont();
}

int32_t CTextDataDrawer::CharWidth(char32_t character) {
    if (character < 256) {
        MeasureCharWidths();
        return m_charWidths[character];
    }
    auto found = m_otherWidths.find(character);
    if (found != m_otherWidths.end())
        return found->second;
    int32_t width = 0;
    if (m_fontObject != 0) {
        SelectOwnFont();
        width = m_measurer.GetCharWidth(character);
        RestoreFont();
    }
    m_otherWidths.emplace(character, width);
    return width;
}

int32_t CTextDataDrawer::GetPrefixWidth(int32_t line, int32_t n) {
    const std::u32string& text = LineText(line);
    // Zero and negative counts are caught before the cast, which would turn -1 into a huge size.
    // HitTest can answer -1, which here gives a width of 0.
    const size_t count = n <= 0 ? 0 : std::min(text.size(), size_t(n));
    int64_t width = 0;
    for (size_t i = 0; i < count; ++i)
        width += CharWidth(text[i]);
    return ClampToInt32(width);
}

void CTextDataDrawer::DrawLines(int32_t x, int32_t y) {
    if (!m_dc || m_fontObject == 0 || m_lines.empty())
        return;
    SelectOwnFont();
    // Bottom alignment makes the y passed to DrawLine the line's bottom: with h = -100 and y = 0
    // the lines end at 100, 200 and so on. The text colour is not set here; callers can get the
    // style's from GetColour.
    const uint32_t previousAlign =
        m_dc->SetTextAlign(TextAlign::Bottom | (m_centred ? TextAlign::Center : TextAlign::Left));
    m_dc->SetTransparentBackground();
    const int64_t h = m_font.height;
    for (size_t i = 0; i < m_lines.size(); ++i)
        DrawLine(int32_t(i), x, ClampToInt32(int64_t(y) - h * int64_t(i + 1)));
    m_dc->SetTextAlign(previousAlign);
    RestoreFont();
}

// Uses the font and alignment already set on the context, which DrawLines prepares.
void CTextDataDrawer::DrawLine(int32_t line, int32_t x, int32_t y) {
    if (!m_dc)
        return;
    const std::u32string& text = LineText(line);
    if (!text.empty())
        m_dc->TextOut(x, y, text);
}

void CTextDataDrawer::HitTest(int32_t dx, int32_t dy, int32_t& character, int32_t& line) {
    const int32_t h = m_font.height;
    line = h == 0 ? 0 : std::max(0, -(dy / h));
    if (dx <= 0) {
        character = -1;
        return;
    }
    const std::u32string& text = LineText(line);
    int64_t sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        sum += CharWidth(text[i]);
        // With two characters 10 wide, a dx of 10 gives 0, 11 gives 1 and 21 gives 2, the length.
        if (sum >= dx) {
            character = int32_t(i);
            return;
        }
    }
    character = ClampToInt32(int64_t(text.size()));
}

int32_t CTextDataDrawer::GetLineWidth(int32_t line) {
    return GetPrefixWidth(line, std::numeric_limits<int32_t>::max());
}

int32_t CTextDataDrawer::GetMaxLineWidth() {
    int32_t widest = 0;
    for (size_t i = 0; i < m_lines.size(); ++i)
        widest = std::max(widest, GetLineWidth(int32_t(i)));
    return widest;
}

int32_t CTextDataDrawer::GetLineExtent(int32_t line) {
    if (m_fontObject == 0)
        return 0;
    SelectOwnFont();
    const int32_t width = m_measurer.GetTextExtent(LineText(line)).cx;
    RestoreFont();
    return width;
}

int32_t CTextDataDrawer::GetMaxLineExtent() {
    int32_t widest = 0;
    for (size_t i = 0; i < m_lines.size(); ++i)
        widest = std::max(widest, GetLineExtent(int32_t(i)));
    return widest;
}

int32_t CTextDataDrawer::GetHeight() const {
    return ClampToInt32(-(int64_t(m_lines.size()) * m_font.height));
}

void CTextDataDrawer::DrawCaret(int32_t x, int32_t y, int32_t line, int32_t character) {
    // XOR drawing exists on images only; a printer or PDF page gets no caret.
    if (!m_dc || m_dc->IsPrinting())
        return;
    const int64_t h = m_font.height;
    const int64_t caretX = int64_t(x) + GetPrefixWidth(line, character) - 1;
    const int64_t top = int64_t(y) - h / 10 - h * (int64_t(line) + 1);
    const int64_t bottom = top + h + h / 5;
    const RasterMode previousMode = m_dc->SetRasterMode(RasterMode::XorPen);
    const DcPen previousPen = m_dc->SelectPen({kCaretColour, 0, PenStyle::Solid});
    const ColorRef previousBrush = m_dc->SelectBrush(kCaretColour);
    for (int64_t dx = 0; dx < 2; ++dx)
        m_dc->Line(ClampToInt32(caretX + dx), ClampToInt32(top), ClampToInt32(caretX + dx),
                   ClampToInt32(bottom));
    m_dc->SelectBrush(previousBrush);
    m_dc->SelectPen(previousPen);
    m_dc->SetRasterMode(previousMode);
}

void CTextDataDrawer::DrawSelection(IDrawContext& target, int32_t x, int32_t y, int32_t firstCharacter,
                                    int32_t firstLine, int32_t lastCharacter, int32_t lastLine) {
    const int64_t h = m_font.height;
    const int64_t g = h / -10;
    const int64_t left = int64_t(x) - 1;
    // The caret's band of a line, from a tenth of h below its bottom to a tenth above its top.
    const auto fill = [&](int32_t line, int32_t from, int32_t to) {
        // Same band as the caret's, so a is the larger value when h is negative; the min and max
        // below put the rectangle's edges in order.
        const int64_t a = g + y - h * (int64_t(line) + 1);
        const int64_t b = a + h / 5 + h;
        const int64_t x0 = left + GetPrefixWidth(line, from);
        const int64_t x1 = left + GetPrefixWidth(line, to);
        target.FillRect({ClampToInt32(std::min(x0, x1)), ClampToInt32(std::min(a, b)),
                         ClampToInt32(std::max(x0, x1)), ClampToInt32(std::max(a, b))});
    };
    constexpr int32_t kLineEnd = std::numeric_limits<int32_t>::max();
    // On one line the two characters may come in either order, but across lines the first must lie
    // above the last.
    if (firstLine == lastLine) {
        fill(firstLine, firstCharacter, lastCharacter);
        return;
    }
    fill(firstLine, firstCharacter, kLineEnd);
    for (int32_t line = firstLine + 1; line < lastLine; ++line)
        fill(line, 0, kLineEnd);
    fill(lastLine, 0, lastCharacter);
}
