#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DrawContext.h"
#include "platform/LogFont.h"

class CETextStyleMgr;
class CTextData;

// Draws and measures one score text (the lines of a CTextData in one of the score's text styles) at a zoom,
// and gives the in-place text editor its caret, selection and hit test. Built on the stack for one task and
// thrown away; the text and the style table must outlive it.
//
// The style's font is scaled to the zoom (a zoom of 100 gives layout units); its height h is negative (a
// character height), so lines run downwards: line i has its bottom at y − h × (i + 1). Widths, hit tests,
// carets and selections count characters, not bytes. A style index outside the table uses style 0; with an
// empty table nothing is drawn and every size is 0.
//
// Measuring needs only a text measurer; drawing needs the drawing context the drawer was built on.
class CTextDataDrawer {
public:
    // Measures through the measurer; DrawLines and DrawCaret draw nothing.
    CTextDataDrawer(ITextMeasurer& measurer, const CTextData& text, const CETextStyleMgr* styles, double zoom,
                    bool centred);
    // Measures and draws on the drawing context.
    CTextDataDrawer(IDrawContext& dc, const CTextData& text, const CETextStyleMgr* styles, double zoom,
                    bool centred);
    CTextDataDrawer(const CTextDataDrawer&) = delete;
    CTextDataDrawer& operator=(const CTextDataDrawer&) = delete;
    virtual ~CTextDataDrawer();

    // The summed advance widths of the first min(n, length) characters of the line.
    virtual int32_t GetPrefixWidth(int32_t line, int32_t n);
    // Every line at (x, y): left-aligned at x, or centred on x for a centred drawer; bottoms at y − h × (i +
    // 1).
    void DrawLines(int32_t x, int32_t y);
    // The whole line with the context's text output at (x, y).
    virtual void DrawLine(int32_t line, int32_t x, int32_t y);
    // The line under dy (from the text's top; a negative line is 0) and the smallest character index whose
    // widths up to and including it reach dx; the line's length when the line is narrower, -1 when dx <= 0.
    virtual void HitTest(int32_t dx, int32_t dy, int32_t& character, int32_t& line);

    int32_t GetLineWidth(int32_t line);
    // The widest line (0 for no lines).
    int32_t GetMaxLineWidth();
    // The line's width as the measurer measures the whole string.
    int32_t GetLineExtent(int32_t line);
    int32_t GetMaxLineExtent();
    // The height of the whole text, -(lines × h).
    int32_t GetHeight() const;
    // h, the (negative) height of one line.
    int32_t GetLineHeight() const { return m_font.height; }
    // The colour of the text's style (0 without a style).
    ColorRef GetColour() const;
    // Whether the table gave a style (false for an empty table).
    bool HasStyle() const { return m_fontObject != 0; }

    // A caret before the character, drawn twice in XOR so that a second call removes it; a tenth of the line
    // height beyond the line's top and bottom. Nothing on a paged device.
    void DrawCaret(int32_t x, int32_t y, int32_t line, int32_t character);
    // Fills the selection's rectangles (one per line) on the target with the brush the caller selected.
    void DrawSelection(IDrawContext& target, int32_t x, int32_t y, int32_t firstCharacter, int32_t firstLine,
                       int32_t lastCharacter, int32_t lastLine);

    // h of a drawer for the style at the zoom, without making its font (0 for an empty table).
    static int32_t LineHeightFor(const CETextStyleMgr* styles, int32_t style, double zoom);

    // Fills the cached widths of the characters 0..255.
    void MeasureCharWidths();

private:
    const std::u32string& LineText(int32_t line) const;
    int32_t CharWidth(char32_t character);
    void SelectOwnFont();
    void RestoreFont();

    ITextMeasurer& m_measurer;
    IDrawContext* m_dc = nullptr;
    std::vector<std::u32string> m_lines; // the text's lines as characters
    tagLogFont m_font;
    ColorRef m_colour = 0;
    bool m_centred = false;
    std::array<int32_t, 256> m_charWidths{};
    bool m_widthsReady = false;
    std::unordered_map<char32_t, int32_t> m_otherWidths;
    DcFontHandle m_fontObject = 0;
    DcFontHandle m_previousFont = 0;
    int32_t m_selectDepth = 0;
};
