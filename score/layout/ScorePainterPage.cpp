// CScorePainter: the page sheet, margins and page numbers, braces and brackets of printed systems and the
// editor's markers.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Arithmetic.h"
#include "platform/LogFont.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ScorePainter.h"

namespace {

// Draws what surrounds the notes of a page: the sheet with its shadow, margins and page number,
// the braces, brackets and bands of a system, and the handles and guide lines of editing. Page
// methods take a page index and scale its layout rectangle with Dev; system methods select staves
// through SetCurrentStaffLine; handles and lines work on the staff that is already current. The
// system methods change that shared selection and do not put it back. Pens, brushes and colours
// pushed by a method are popped before it returns.
constexpr ColorRef kShadowColour = 0x888888;
constexpr ColorRef kInsertLineColour = 0x00AA00;
constexpr ColorRef kDropLineColour = 0x0080FF;
// The insertion line reaches three and a half spaces below the bottom line.
constexpr int32_t kInsertLineEnd = 0x7FF900;
// The outline of nudge handles.
constexpr ColorRef kHandleFrameColour = 0x555555;
// Bands and bars stay this many pixels inside the page's edges.
constexpr int32_t kEdgeInset = 10;
// The grey that rubber-band frames invert the picture with.
constexpr ColorRef kInvertPattern = 0x808080;

} // namespace

void CScorePainter::DrawPageSheet(int32_t page, bool imageBackground) {
    if (!m_dc || page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return;
    const PainterPageRecord& r = m_pages[static_cast<size_t>(page)];
    const int32_t left = Dev(r.left);
    const int32_t top = Dev(r.top);
    const int32_t right = ClampToInt32(int64_t{left} + Dev(int64_t{r.right} - r.left));
    const int32_t bottom = ClampToInt32(int64_t{top} + Dev(int64_t{r.bottom} - r.top));
    PushPen(0, 0, PenStyle::Solid);
    PushBrush(imageBackground ? m_colours[13] : ColorFor(-1, SymbolState::Erase, 0));
    m_dc->FillRect({left, top, right, bottom});
    m_dc->FrameRect({left, top, right, bottom});
    PopBrushes(1);
    PopPens(1);
    // The shadow: one page gap plus a pixel along the bottom and right edges.
    const int32_t g = 1 + Dev(m_pageGap);
    PushColors(kShadowColour);
    // With g = 5 a sheet of {0, 0, 100, 200} gets the strips {5, 200, 105, 205} and {100, 5, 105,
    // 205}. Both cover the corner square, which does not show with one solid colour.
    m_dc->FillRect({left + g, bottom, right + g, bottom + g});
    m_dc->FillRect({right, top + g, right + g, bottom + g});
    PopChunkColors(1);
}

// Margins come in layout units in the order top, bottom, left, right. They are taken off the page
// size before scaling; if they exceed it, the far edge falls before the near one.
void CScorePainter::DrawMarginFrame(int32_t page, int32_t top, int32_t bottom, int32_t left, int32_t right) {
    if (!m_dc || page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return;
    const PainterPageRecord& r = m_pages[static_cast<size_t>(page)];
    const int32_t x0 = Dev(int64_t{r.left} + left);
    const int32_t x1 = ClampToInt32(int64_t{x0} + Dev(int64_t{r.right} - r.left - left - right));
    const int32_t y0 = Dev(int64_t{r.top} + top);
    const int32_t y1 = ClampToInt32(int64_t{y0} + Dev(int64_t{r.bottom} - r.top - top - bottom));
    PushColors(m_colours[16]);
    m_dc->Line(x0, y0, x0, y1);
    m_dc->Line(x0, y1, x1, y1);
    m_dc->Line(x1, y1, x1, y0);
    m_dc->Line(x1, y0, x0, y0);
    PopChunkColors(1);
}

// The margin is the distance of the text's baseline from the top or bottom edge. The sign of side
// picks the alignment: negative at the left margin, positive at the right, zero midway between
// them. The font size comes from a fixed layout length, so no staff has to be current.
void CScorePainter::DrawPageNumber(int32_t page, bool atTop, int32_t margin, int32_t left, int32_t right,
                                   int32_t side, int32_t number) {
    if (!m_dc || page < 0 || static_cast<size_t>(page) >= m_pages.size())
        return;
    const PainterPageRecord& r = m_pages[static_cast<size_t>(page)];
    const int32_t x0 = Dev(int64_t{r.left} + left);
    const int32_t x1 = ClampToInt32(int64_t{x0} + Dev(int64_t{r.right} - r.left - left - right));
    const int32_t y = atTop ? Dev(int64_t{r.top} + margin) : Dev(int64_t{r.bottom} - margin);
    PushColors(m_defaultColour);
    const int32_t space = Dev(1000);
    m_fontCache.Prepare(m_dc, space, space, m_zoom);
    char text[16];
    std::snprintf(text, sizeof text, "%i", static_cast<int>(number));
    if (side < 0)
        m_fontCache.DrawSlotTextBaselineLeft(x0, y, 12, text);
    else if (side > 0)
        m_fontCache.DrawSlotTextBaselineRight(x1, y, 12, text);
    else
        m_fontCache.DrawSlotTextBaselineCentre(ClampToInt32((int64_t{x0} + x1) / 2), y, 12, text);
    PopChunkColors(1);
}

// Sets a brace character in a font made just for this system's height. Nothing is drawn if first
// has no record; last must have one.
void CScorePainter::DrawSystemBrace(const CStaffLine* first, const CStaffLine* last, bool shifted) {
    if (!m_dc)
        return;
    SetCurrentStaffLine(first);
    const PainterStaffRecord* a = GetCurrentStaffRecord();
    if (!a)
        return;
    const int32_t top = a->topY;
    int32_t x = Dev(a->originX);
    SetCurrentStaffLine(last);
    const PainterStaffRecord* b = GetCurrentStaffRecord();
    const int32_t bottom = StaffPosToY(b->bottomCode);
    // DrawSystemBracket fills x - 3t to x - 2t with the same t, so a shifted brace ends one t left
    // of the bracket: with t = 3 the bracket covers x - 9 to x - 6 and the brace ends at x - 12.
    if (shifted)
        x -= 4 * std::max(1, Dev(274));
    tagLogFont description;
    description.SetFaceName("Times New Roman");
    // The font is a ninth taller than the staves: 900 pixels from top to bottom give -1000,
    // negative as in a Windows LOGFONT to ask for character height. The width follows the zoom
    // alone, so a tall system stretches the brace only in height.
    description.height = ClampToInt32(-(int64_t{bottom} - top) * 10 / 9);
    description.width = Dev(1524);
    description.charSet = 1;
    const DcFontHandle font = m_dc->CreateFont(description);
    const DcFontHandle previous = m_dc->SelectFont(font);
    m_dc->SetTransparentBackground();
    const uint32_t previousAlign = m_dc->SetTextAlign(TextAlign::Right | TextAlign::Baseline);
    // The brace's ink starts at the first staff's top line: the baseline lies the glyph's ascent below it.
    GlyphMetrics metrics;
    const int32_t originY = m_dc->GetGlyphMetrics(U'{', metrics) ? metrics.originY : 0;
    m_dc->TextOut(x, top + originY, U"{");
    m_dc->SetTextAlign(previousAlign);
    // The old font goes back in before the deletion, so the context does not keep a deleted font
    // selected.
    m_dc->SelectFont(previous);
    m_dc->DeleteFont(font);
}

void CScorePainter::DrawSystemBracket(const CStaffLine* first, const CStaffLine* last) {
    if (!m_dc)
        return;
    SetCurrentStaffLine(first);
    const PainterStaffRecord* a = GetCurrentStaffRecord();
    if (!a)
        return;
    const int32_t top = a->topY;
    const int32_t x = Dev(a->originX);
    SetCurrentStaffLine(last);
    const int32_t bottom = StaffPosToY(GetCurrentStaffRecord()->bottomCode);
    // The bar is one t wide and ends two t left of the system's start: with t = 3 and x = 100 it
    // covers 91 to 94. Both end glyphs share its left edge.
    const int32_t t = std::max(1, Dev(274));
    PushColors(ColorFor(-1, SymbolState::FullStrength, 0));
    m_dc->FillRect({x - 3 * t, top, x - 2 * t, bottom});
    m_fontCache.Prepare(m_dc, Dev(914), m_referenceSpacing, m_zoom);
    m_fontCache.DrawBracketEnd(true, x - 3 * t, top);
    m_fontCache.DrawBracketEnd(false, x - 3 * t, bottom);
    PopChunkColors(1);
}

void CScorePainter::DrawSystemBand(const CStaffLine* first, const CStaffLine* last) {
    if (!m_dc)
        return;
    SetCurrentStaffLine(first);
    const PainterStaffRecord* a = GetCurrentStaffRecord();
    if (!a)
        return;
    const int32_t top = a->topY - a->spaceAbove;
    SetCurrentStaffLine(last);
    const PainterStaffRecord* b = GetCurrentStaffRecord();
    const int32_t bottom = StaffPosToY(b->bottomCode) + b->spaceBelow;
    const PainterPageRecord& page = m_pages[m_currentPage];
    PushColors(FaintDefaultColor());
    m_dc->FillRect({Dev(page.left) + kEdgeInset, top, Dev(page.right) - kEdgeInset, bottom});
    PopChunkColors(1);
}

void CScorePainter::DrawStaffSpacingBars(const CStaffLine* first, const CStaffLine* last) {
    if (!m_dc)
        return;
    // Last is selected only to learn its index; first is selected afterwards, so the loop starts
    // from it and it stays current. The indices refer to the staffs of the current page, and a
    // last before first draws no bars.
    SetCurrentStaffLine(last);
    const uint32_t lastIndex = m_currentStaff;
    SetCurrentStaffLine(first);
    if (!GetCurrentStaffRecord())
        return;
    const PainterPageRecord& page = m_pages[m_currentPage];
    const int32_t left = Dev(page.left) + kEdgeInset;
    const int32_t right = Dev(page.right) - kEdgeInset;
    PushColors(ColorFor(0, SymbolState::Highlighted, 0));
    for (uint32_t i = m_currentStaff; i <= lastIndex && i < page.staffs.size(); ++i) {
        const PainterStaffRecord& r = page.staffs[i];
        const int32_t below =
            ClampToInt32(r.topY + (int64_t{r.topCode} - r.bottomCode) * r.spacing / 2) + r.spaceBelow;
        const int32_t above = r.topY - r.spaceAbove;
        m_dc->FillRect({left, below - 1, right, below + 1});
        m_dc->FillRect({left, above - 1, right, above + 1});
    }
    PopChunkColors(1);
}

// Stores the device point in the handle as well as drawing it; the handle keeps its old point when
// nothing is drawn. The square is five pixels wide at every zoom with the point in its middle: x =
// 50 covers 48 to 52.
void CScorePainter::DrawHandle(CChunkPlacement& handle) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    const int32_t x = DevX(handle.GetX());
    const int32_t y = PosCodeToY(handle.GetY());
    handle.SetDevicePoint(x, y);
    PushPen(kHandleFrameColour, 0, PenStyle::Solid);
    PushBrush(ColorFor(-1, SymbolState::Highlighted, 0));
    m_dc->FillRect({x - 2, y - 2, x + 3, y + 3});
    m_dc->FrameRect({x - 2, y - 2, x + 3, y + 3});
    PopBrushes(1);
    PopPens(1);
}

void CScorePainter::DrawHandleLink(const CChunkPlacement& handle) {
    const CChunkPlacement* partner = handle.GetLinked();
    if (!m_dc || !partner || !GetCurrentStaffRecord())
        return;
    PushPen(ColorFor(-1, SymbolState::Highlighted, 0), 0, PenStyle::Dot);
    m_dc->Line(DevX(handle.GetX()), PosCodeToY(handle.GetY()), DevX(partner->GetX()),
               PosCodeToY(partner->GetY()));
    PopPens(1);
}

// Returns the box around the triangle in device pixels, or an empty one when nothing is drawn;
// corners and box must change together. The triangle has a fixed pixel size and points right, its
// tip three pixels short of x.
tagLayoutRect CScorePainter::DrawSystemHandle(int32_t x, int32_t dy) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return {};
    PushBrush(ColorFor(-1, SymbolState::Highlighted, 0));
    PushPen(ColorFor(-1, SymbolState::FullStrength, 0), 0, PenStyle::Solid);
    const int32_t y = StaffPosToY(r->topCode) + Dev(dy);
    const int32_t xs = DevX(x);
    m_dc->Polygon({{xs - 10, y - 7}, {xs - 3, y}, {xs - 10, y + 7}});
    PopPens(1);
    PopBrushes(1);
    return {xs - 10, y - 7, xs - 3, y + 7};
}

void CScorePainter::DrawInsertLine(int32_t x, int32_t code) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PushPen(kInsertLineColour, 3, PenStyle::Solid);
    const int32_t xs = DevX(x);
    m_dc->Line(xs, PosCodeToY(code), xs, PosCodeToY(kInsertLineEnd));
    PopPens(1);
}

void CScorePainter::DrawDropLineH(int32_t x0, int32_t x1, int32_t code) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PushPen(kDropLineColour, 3, PenStyle::Solid);
    const int32_t y = PosCodeToY(code);
    m_dc->Line(DevX(x0), y, DevX(x1), y);
    PopPens(1);
}

namespace {

// A rectangle with its corners in order.
DcRect Ordered(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Also true for the crossed-over result Intersect gives when rectangles do not meet: {0, 0, 10,
// 10} and {20, 0, 30, 10} give {20, 0, 10, 10}.
bool IsEmpty(const DcRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

DcRect Intersect(const DcRect& a, const DcRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The band between the rectangle and the rectangle deflated by (dx, dy), as up to four disjoint rectangles
// cut to the clip: the whole rectangle when the deflated one is empty.
void AppendFrameBand(const DcRect& r, int32_t dx, int32_t dy, const DcRect& clip, std::vector<DcRect>& out) {
    const int64_t innerLeft = int64_t(r.left) + dx;
    const int64_t innerRight = int64_t(r.right) - dx;
    const int64_t innerTop = int64_t(r.top) + dy;
    const int64_t innerBottom = int64_t(r.bottom) - dy;
    std::vector<DcRect> parts;
    if (dx <= 0 && dy <= 0)
        return;
    // A rectangle 5 wide with dx = 3 has its inner edges at 3 and 2, so it is taken whole.
    if (innerLeft >= innerRight || innerTop >= innerBottom) {
        parts.push_back(r);
    } else {
        const auto il = int32_t(innerLeft);
        const auto ir = int32_t(innerRight);
        const auto it = int32_t(innerTop);
        const auto ib = int32_t(innerBottom);
        // Top and bottom strips own the corners and the side strips run between them, so no pixel
        // is counted twice. For {0, 0, 100, 50} with dx = 3 and dy = 2 they are {0, 0, 100, 2},
        // {0, 48, 100, 50}, {0, 2, 3, 48} and {97, 2, 100, 48}.
        parts.push_back({r.left, r.top, r.right, it});
        parts.push_back({r.left, ib, r.right, r.bottom});
        parts.push_back({r.left, it, il, ib});
        parts.push_back({ir, it, r.right, ib});
    }
    for (const DcRect& part : parts) {
        const DcRect cut = Intersect(part, clip);
        if (!IsEmpty(cut))
            out.push_back(cut);
    }
}

} // namespace

// Taking two bands at once lets a moved frame be updated in one call: pixels that both bands cover
// cancel out and stay untouched. rect2 may be null; bx, by and clip2 are then ignored.
void CScorePainter::InvertFrames(const tagLayoutRect& rect, int32_t ax, int32_t ay,
                                 const tagLayoutRect* rect2, int32_t bx, int32_t by,
                                 const tagLayoutRect& clip1, const tagLayoutRect& clip2) {
    // Inverting exists on images only: a printer or PDF page gets no feedback frames.
    if (!m_dc || m_dc->IsPrinting())
        return;
    const auto device = [&](const tagLayoutRect& r) {
        return Ordered(Dev(r.left), Dev(r.top), Dev(r.right), Dev(r.bottom));
    };
    // Each band is a set of disjoint rectangles, so the exclusive-or of all of them is the exclusive-or of
    // the two bands.
    std::vector<DcRect> bands;
    AppendFrameBand(device(rect), Dev(ax), Dev(ay), device(clip1), bands);
    if (rect2)
        AppendFrameBand(device(*rect2), Dev(bx), Dev(by), device(clip2), bands);
    if (bands.empty())
        return;
    DcRect bounds = bands.front();
    for (const DcRect& band : bands)
        bounds = Ordered(std::min(bounds.left, band.left), std::min(bounds.top, band.top),
                         std::max(bounds.right, band.right), std::max(bounds.bottom, band.bottom));
    // Clip rectangles are absolute device pixels, drawing coordinates lie behind the viewport origin.
    const DcPoint origin = m_dc->GetViewportOrigin();
    std::vector<DcRect> clip;
    // At a viewport origin of (20, 30) the band {0, 0, 100, 2} clips as {20, 30, 120, 32}, while
    // bounds, a drawing coordinate, stays unshifted.
    for (const DcRect& band : bands)
        clip.push_back(
            {band.left + origin.x, band.top + origin.y, band.right + origin.x, band.bottom + origin.y});
    m_dc->SaveClip();
    m_dc->SetClipRectsXor(clip);
    m_dc->InvertPatternFill(bounds, kInvertPattern);
    m_dc->RestoreClip();
}

void CScorePainter::DrawDropLineV(int32_t x, int32_t code0, int32_t code1) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PushPen(kDropLineColour, 3, PenStyle::Solid);
    const int32_t xs = DevX(x);
    m_dc->Line(xs, PosCodeToY(code0), xs, PosCodeToY(code1));
    PopPens(1);
}
