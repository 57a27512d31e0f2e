// The lines, words and brackets that spanning symbols draw: extension and octave lines, trills, hairpins and
// their words, tempo-change words, glissandi, pedal lines and tuplet brackets.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/Arithmetic.h"
#include "score/layout/ScorePainter.h"

namespace {

// The middle line of a five-line staff as a fine position code on the current staff: lines and hooks turn
// towards it.
constexpr int32_t kMiddleLineCode = 0x8800400;
// One staff step in fine position units.
constexpr int32_t kStepCode = 256;
// One line spacing (two steps) in fine position units.
constexpr int32_t kSpacingCode = 512;

// The hook of a line above or below the staff goes one step towards the middle line.
int32_t HookTowardsMiddle(int32_t code) {
    // A line exactly on the middle line hooks upwards: 0x8800400 gives 0x8800500.
    return code <= kMiddleLineCode ? ClampToInt32(int64_t(code) + kStepCode)
                                   : ClampToInt32(int64_t(code) - kStepCode);
}

} // namespace

// Selecting a pen returns the one it replaces, so the current pen is read by swapping in a default
// pen and swapping the old one back. Callers must have checked m_dc.
DcPen CScorePainter::CurrentPen() const {
    const DcPen pen = m_dc->SelectPen(DcPen{});
    m_dc->SelectPen(pen);
    return pen;
}

// Reads the text colour by the same swap as CurrentPen, leaving the device context as it was.
ColorRef CScorePainter::CurrentTextColour() const {
    const ColorRef colour = m_dc->SetTextColor(0);
    m_dc->SetTextColor(colour);
    return colour;
}

// Takes bounds in the coordinates used for drawing and shifts them by the viewport origin for the
// clip: with an origin of x = 100, a left edge of 10 becomes 110. The rectangle is intersected
// with the clip in force, so it can narrow the drawing area but not widen it.
void CScorePainter::BeginClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const DcPoint origin = m_dc->GetViewportOrigin();
    m_dc->SaveClip();
    m_dc->IntersectClipRect({ClampToInt32(int64_t(left) + origin.x), ClampToInt32(int64_t(top) + origin.y),
                             ClampToInt32(int64_t(right) + origin.x),
                             ClampToInt32(int64_t(bottom) + origin.y)});
}

// Undoes the matching BeginClip. Every path that leaves a method after BeginClip has to come
// through here, early returns included, or later drawing stays clipped.
void CScorePainter::EndClip() {
    m_dc->RestoreClip();
}

// Draws a dashed line at code from x0 to x1 and a solid hook at x1 that ends at hookCode. The two
// x values belong to the whole line and the clip shows one piece of it, so the hook appears only
// in a piece whose clip reaches x1. The gap is in device pixels, since it is added after DevX, and
// leaves room for a label or word at the start.
void CScorePainter::DrawExtensionLine(int32_t x0, int32_t clipLeft, int32_t clipRight, int32_t x1,
                                      int32_t code, int32_t hookCode, int32_t gap) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    const int32_t y = PosCodeToY(code);
    const int32_t yh = PosCodeToY(hookCode);
    // The clip is padded by the hook's height plus one pixel, so it is never empty even if both
    // codes give the same y. With y = 100 and yh = 108, e is 9 and the clip runs from 91 to 117.
    const int64_t e = std::llabs(int64_t(yh) - y) + 1;
    BeginClip(DevX(clipLeft), ClampToInt32(std::min<int64_t>(y, yh) - e),
              ClampToInt32(int64_t(DevX(clipRight)) + 1), ClampToInt32(std::max<int64_t>(y, yh) + e));
    const DcPen pen = CurrentPen();
    const int32_t start = ClampToInt32(int64_t(DevX(x0)) + gap);
    const int32_t end = DevX(x1);
    // A gap that uses up the whole length leaves out the dashes, but the hook is still drawn.
    if (start < end) {
        m_dc->SelectPen({pen.colour, pen.width, PenStyle::Dash});
        m_dc->Line(start, y, end, y);
    }
    m_dc->SelectPen({pen.colour, pen.width, PenStyle::Solid});
    m_dc->Line(end, y, end, yh);
    m_dc->SelectPen(pen);
    EndClip();
}

void CScorePainter::DrawOctaveLine(bool showLabel, int32_t x, int32_t clipLeft, int32_t clipRight, int32_t x1,
                                   bool labelAbove, int32_t code) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    if (showLabel) {
        PrepareFonts();
        m_fontCache.DrawOctavaLabel(DevX(x), PosCodeToY(code), labelAbove);
    }
    // Three and a half spacings are kept free for the label, whether or not it is shown.
    // Multiplying first keeps the half: a spacing of 9 gives 63 / 2 = 31 pixels, where 7 / 2 taken
    // alone would give 3.
    DrawExtensionLine(x, clipLeft, clipRight, x1, code, HookTowardsMiddle(code), r->spacing * 7 / 2);
}

void CScorePainter::DrawTrill(bool showSign, int32_t x, int32_t clipLeft, int32_t clipRight, int32_t x1,
                              int32_t code, uint8_t accidental) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    const int32_t sp = r->spacing;
    const int32_t y = PosCodeToY(code);
    PrepareFonts();
    if (showSign)
        m_fontCache.DrawTrillSign(DevX(x), y, accidental);
    // The wavy line starts two spacings after x, with or without a sign.
    const int64_t start = int64_t(DevX(x)) + 2 * int64_t(sp);
    const int64_t length = int64_t(DevX(x1)) - start;
    // A trill too short for a wavy line keeps its sign. Returning before BeginClip means there is
    // no clip to undo.
    if (length <= 0)
        return;
    BeginClip(DevX(clipLeft), ClampToInt32(int64_t(y) - sp), ClampToInt32(int64_t(DevX(clipRight)) + 1),
              ClampToInt32(int64_t(y) + sp));
    // The wavy line stands on the sign's baseline.
    m_fontCache.DrawTrillLine(ClampToInt32(start), ClampToInt32(int64_t(y) + sp / 2), ClampToInt32(length));
    EndClip();
}

// Common path of the four hairpin and tempo word methods below. They differ only in the gap they
// reserve and in the draw callback, which gets device coordinates and runs at most once, before
// this method returns; that is why their lambdas can capture locals by reference.
template <typename DrawWord>
void CScorePainter::DrawWordLine(int32_t x, int32_t code, uint32_t flags, bool showExtension, int32_t startX,
                                 int32_t clipLeft, int32_t clipRight, int32_t endX, int32_t gap,
                                 DrawWord draw) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    if (showExtension) {
        // The extension line takes the colour for the hidden state whatever the symbol's own flags
        // say. The colours are popped before the word is drawn, so the word keeps those the caller
        // had set.
        PushColors(ColorFor(-1, flags | SymbolState::Hidden, 0));
        DrawExtensionLine(startX, clipLeft, clipRight, endX, code, HookTowardsMiddle(code), gap);
        PopChunkColors(1);
    }
    // Only the piece that holds the start shows the word.
    if (startX == clipLeft) {
        PrepareFonts();
        draw(DevX(x), PosCodeToY(code));
    }
}

void CScorePainter::DrawHairpinWord(int32_t x, int32_t code, bool crescendo, uint32_t flags,
                                    bool showExtension, int32_t startX, int32_t clipLeft, int32_t clipRight,
                                    int32_t endX) {
    // Without a staff record the spacing counts as 0; DrawWordLine makes the same check and then
    // draws nothing. The word gets a fixed gap of ten spacings, 80 pixels at a spacing of 8.
    const int32_t sp = GetCurrentStaffRecord() ? GetCurrentStaffRecord()->spacing : 0;
    DrawWordLine(x, code, flags, showExtension, startX, clipLeft, clipRight, endX,
                 ClampToInt32(int64_t(sp) * 10),
                 [&](int32_t dx, int32_t dy) { m_fontCache.DrawHairpinWord(dx, dy, crescendo); });
}

void CScorePainter::DrawHairpinText(int32_t x, int32_t code, std::string_view text, uint32_t flags,
                                    bool showExtension, int32_t startX, int32_t clipLeft, int32_t clipRight,
                                    int32_t endX) {
    const int32_t sp = GetCurrentStaffRecord() ? GetCurrentStaffRecord()->spacing : 0;
    // Reserves one spacing for each code point, not each byte, so an accented letter stored in two
    // bytes does not widen the gap. Six letters at a spacing of 8 give 48 pixels.
    const int64_t gap = int64_t(Utf8ToCodePoints(text).size()) * sp;
    DrawWordLine(x, code, flags, showExtension, startX, clipLeft, clipRight, endX, ClampToInt32(gap),
                 [&](int32_t dx, int32_t dy) { m_fontCache.DrawDynamicText(dx, dy, text); });
}

void CScorePainter::DrawTempoChangeWord(int32_t x, int32_t code, int32_t wordCode, uint32_t flags,
                                        bool showExtension, int32_t startX, int32_t clipLeft,
                                        int32_t clipRight, int32_t endX) {
    const int32_t sp = GetCurrentStaffRecord() ? GetCurrentStaffRecord()->spacing : 0;
    DrawWordLine(x, code, flags, showExtension, startX, clipLeft, clipRight, endX,
                 ClampToInt32(int64_t(sp) * 5),
                 [&](int32_t dx, int32_t dy) { m_fontCache.DrawTempoChangeWord(dx, dy, wordCode); });
}

void CScorePainter::DrawTempoChangeText(int32_t x, int32_t code, std::string_view text, uint32_t flags,
                                        bool showExtension, int32_t startX, int32_t clipLeft,
                                        int32_t clipRight, int32_t endX) {
    const int32_t sp = GetCurrentStaffRecord() ? GetCurrentStaffRecord()->spacing : 0;
    // The gap follows the text length by the same rule as in DrawHairpinText.
    const int64_t gap = int64_t(Utf8ToCodePoints(text).size()) * sp;
    DrawWordLine(x, code, flags, showExtension, startX, clipLeft, clipRight, endX, ClampToInt32(gap),
                 [&](int32_t dx, int32_t dy) { m_fontCache.DrawTempoText(dx, dy, text); });
}

// Draws the wedge as two lines that meet at a tip halfway between the two codes; both codes
// describe the open end, which is at x1 if openAtEnd is set and at x0 otherwise. The lines always
// run the full length and the clip cuts out the piece, so the opening continues evenly from one
// piece to the next.
void CScorePainter::DrawHairpin(int32_t x0, int32_t clipLeft, int32_t clipRight, int32_t x1, bool openAtEnd,
                                int32_t code0, int32_t code1) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    const int32_t y0 = PosCodeToY(code0);
    const int32_t y1 = PosCodeToY(code1);
    const int32_t mid = ClampToInt32((int64_t(y0) + y1) / 2);
    // The pen is at least one pixel wide at small zooms. Its width also enters the clip margin, so
    // the strokes are not trimmed at the open end.
    const int32_t t = std::max(1, Dev(91));
    BeginClip(DevX(clipLeft), ClampToInt32(int64_t(std::min(y0, y1)) - t - 1),
              ClampToInt32(int64_t(DevX(clipRight)) + 1), ClampToInt32(int64_t(std::max(y0, y1)) + t + 1));
    const DcPen pen = CurrentPen();
    // Only the width changes; colour and style are those of the pen in use.
    PushPen(pen.colour, t, pen.style);
    const int32_t open = openAtEnd ? DevX(x1) : DevX(x0);
    const int32_t closed = openAtEnd ? DevX(x0) : DevX(x1);
    m_dc->Line(open, y1, closed, mid);
    m_dc->Line(closed, mid, open, y0);
    PopPens(1);
    EndClip();
}

void CScorePainter::DrawGlissando(int32_t x0, int32_t code0, int32_t x1, int32_t code1, int32_t clipLeft,
                                  int32_t clipRight) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    const int32_t y0 = PosCodeToY(code0);
    const int32_t y1 = PosCodeToY(code1);
    BeginClip(DevX(clipLeft), ClampToInt32(int64_t(std::min(y0, y1)) - 10),
              ClampToInt32(int64_t(DevX(clipRight)) + 1), ClampToInt32(int64_t(std::max(y0, y1)) + 10));
    // The line takes the text colour, not the colour of the current pen.
    PushPen(CurrentTextColour(), Dev(2), PenStyle::Solid);
    m_dc->Line(DevX(x0), y0, DevX(x1), y1);
    PopPens(1);
    EndClip();
}

void CScorePainter::DrawPedalBracket(int32_t x0, int32_t clipLeft, int32_t clipRight, int32_t x1,
                                     int32_t code0, int32_t code1) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    const int32_t y0 = PosCodeToY(code0);
    const int32_t y1 = PosCodeToY(code1);
    // The left edge gets a spare pixel too, which leaves room for the upright stroke at x0 when
    // the piece starts there.
    BeginClip(ClampToInt32(int64_t(DevX(clipLeft)) - 1), ClampToInt32(int64_t(std::min(y0, y1)) - 1),
              ClampToInt32(int64_t(DevX(clipRight)) + 1), ClampToInt32(int64_t(std::max(y0, y1)) + 1));
    const int32_t a = DevX(x0);
    const int32_t b = DevX(x1);
    m_dc->Line(a, y1, a, y0);
    m_dc->Line(a, y0, b, y1);
    m_dc->Line(b, y1, b, y0);
    EndClip();
}

// Draws the pedal line from left to right with x as the running end: an upright at x0, a level
// line at y0 broken by a notch for each change, and an upright at x1. The changes must be in
// ascending order, because each level stretch starts where the last notch ended. With no changes
// it is a plain line with two uprights.
void CScorePainter::DrawPedalLine(int32_t x0, int32_t clipLeft, int32_t clipRight, int32_t x1, int32_t code0,
                                  int32_t code1, std::span<const int32_t> changes) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    const int32_t sp = r->spacing;
    const int32_t y0 = PosCodeToY(code0);
    const int32_t y1 = PosCodeToY(code1);
    const int32_t mid = ClampToInt32((int64_t(y0) + y1) / 2);
    BeginClip(ClampToInt32(int64_t(DevX(clipLeft)) - 1), ClampToInt32(int64_t(std::min(y0, y1)) - 1),
              ClampToInt32(int64_t(DevX(clipRight)) + 1), ClampToInt32(int64_t(std::max(y0, y1)) + 1));
    int32_t x = DevX(x0);
    m_dc->Line(x, y1, x, y0);
    for (int32_t offset : changes) {
        // Offsets count from clipLeft, not from x0, so they have to belong to the piece being
        // drawn. A notch at pixel 200 with a spacing of 8 leaves the line at 192, reaches mid
        // height at 200 and is back at 208.
        const int32_t notch = DevX(ClampToInt32(int64_t(clipLeft) + offset));
        const int32_t before = ClampToInt32(int64_t(notch) - sp);
        const int32_t after = ClampToInt32(int64_t(notch) + sp);
        m_dc->Line(x, y0, before, y0);
        m_dc->Line(before, y0, notch, mid);
        m_dc->Line(notch, mid, after, y0);
        x = after;
    }
    const int32_t end = DevX(x1);
    m_dc->Line(x, y0, end, y0);
    m_dc->Line(end, y0, end, y1);
    EndClip();
}

// Draws the bracket or curve of a tuplet and then its number, both under one clip. Shapes 0 and 1
// give the same bracket with hooks, 2 gives a curve, and other values give the number alone. The
// side is chosen from startCode only, so a slanted bracket that crosses the middle line does not
// change sides.
void CScorePainter::DrawTupletBracket(int32_t x0, int32_t startCode, int32_t clipLeft, int32_t clipRight,
                                      int32_t x1, int32_t endCode, std::string_view text, int32_t shape,
                                      bool small, bool inner) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    const int32_t sp = r->spacing;
    const int32_t y0 = PosCodeToY(startCode);
    const int32_t y1 = PosCodeToY(endCode);
    // Height in pixels of one line spacing above startCode. It is positive because a higher code
    // has a smaller y, and it becomes the hook length.
    int32_t v = ClampToInt32(int64_t(y0) - PosCodeToY(ClampToInt32(int64_t(startCode) + kSpacingCode)));
    if (small)
        v /= 2;
    // Below the middle line the bracket lies under the notes and its hooks point up.
    const bool below = startCode < kMiddleLineCode;
    const int32_t hook = below ? -v : v;
    const int32_t a = DevX(x0);
    const int32_t b = DevX(x1);
    BeginClip(DevX(clipLeft), std::numeric_limits<int32_t>::min() / 2,
              ClampToInt32(int64_t(DevX(clipRight)) + 1), StaffPosToY(0));
    if (shape == 0 || shape == 1) {
        // Line thickness in whole pixels, so a zoom of 10 gives 4. The value is limited before the
        // cast, since converting a floating-point number beyond the integer's range is undefined.
        const int32_t d = ClampToInt32(int64_t(std::clamp(std::trunc(m_zoom * 45 / 100), -1e9, 1e9)));
        // One closed outline runs from hook to hook and returns d pixels further in from the
        // sides. The return edge is d pixels lower on the page whichever way the hooks point.
        m_dc->Polygon({{a, ClampToInt32(int64_t(y0) + hook)},
                       {a, y0},
                       {b, y1},
                       {b, ClampToInt32(int64_t(y1) + hook)},
                       {ClampToInt32(int64_t(b) - d), ClampToInt32(int64_t(y1) + hook)},
                       {ClampToInt32(int64_t(b) - d), ClampToInt32(int64_t(y1) + d)},
                       {ClampToInt32(int64_t(a) + d), ClampToInt32(int64_t(y0) + d)},
                       {ClampToInt32(int64_t(a) + d), ClampToInt32(int64_t(y0) + hook)}});
    } else if (shape == 2) {
        // The curve bulges one spacing away from the notes a quarter and three quarters of the way along.
        const int32_t out = below ? sp : -sp;
        // Differences are taken in 64 bits so that dx * 3 cannot overflow. From a = 100 to b = 300
        // the inner points fall at 150 and 250.
        const int64_t dx = int64_t(b) - a;
        const int64_t dy = int64_t(y1) - y0;
        const DcPoint points[4] = {{a, y0},
                                   {ClampToInt32(a + dx / 4), ClampToInt32(y0 + dy / 4 + out)},
                                   {ClampToInt32(a + dx * 3 / 4), ClampToInt32(y0 + dy * 3 / 4 + out)},
                                   {b, y1}};
        m_fontCache.DrawThickSlur(m_dc, points, std::max(1, sp / 5), true);
    }
    if (text.empty()) {
        // Without a number the work ends here, but the clip opened above must still be closed.
        EndClip();
        return;
    }
    PrepareFonts(small ? sp / 2 : sp);
    // A curve bulges away from its ends, so its number stands a full spacing from the middle
    // height instead of half.
    const int32_t k = shape == 2 ? sp : sp / 2;
    const int32_t xm = ClampToInt32((int64_t(a) + b) / 2);
    const int64_t ym = (int64_t(y0) + y1) / 2;
    constexpr int kNumberSlot = 8;
    // An outer number goes on the side away from the notes. For a straight bracket with ym = 200
    // and a spacing of 10, the text's top is at 205 below the staff and its baseline is at 195
    // above it.
    if (!inner) {
        if (below)
            m_fontCache.DrawSlotTextTopCentre(xm, ClampToInt32(ym + k), kNumberSlot, text);
        else
            m_fontCache.DrawSlotTextBaselineCentre(xm, ClampToInt32(ym - k), kNumberSlot, text);
    } else {
        // An inner number goes on the opposite side, between bracket and notes, so the top and
        // baseline calls change places.
        if (below)
            m_fontCache.DrawSlotTextBaselineCentre(xm, ClampToInt32(ym - sp / 2), kNumberSlot, text);
        else
            m_fontCache.DrawSlotTextTopCentre(xm, ClampToInt32(ym + k), kNumberSlot, text);
    }
    EndClip();
}
