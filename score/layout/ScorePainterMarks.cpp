// Positioned words and glyphs of the score painter: dynamics, tempo words and metronome marks, expressions,
// breath and pedal marks, rehearsal marks and the jump marks of barlines. Each converts its place once and
// hands it to the music-font cache, which knows the glyphs and the fonts of every slot.

#include <cstdint>
#include <string_view>

#include "platform/Arithmetic.h"
#include "score/layout/ScorePainter.h"

namespace {

// The font slot of the jump texts ("Coda markings").
constexpr int kJumpTextSlot = 10;

} // namespace

void CScorePainter::DrawDynamic(int32_t x, int32_t code, int32_t dynamic) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawDynamicMark(DevX(x), PosCodeToY(code), dynamic);
}

void CScorePainter::DrawDynamicText(int32_t x, int32_t code, std::string_view text) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawDynamicText(DevX(x), PosCodeToY(code), text);
}

void CScorePainter::DrawTempoWord(int32_t x, int32_t code, int32_t word) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawTempoWord(DevX(x), PosCodeToY(code), word);
}

void CScorePainter::DrawTempoText(int32_t x, int32_t code, std::string_view text) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawTempoText(DevX(x), PosCodeToY(code), text);
}

void CScorePainter::DrawExpressionText(int32_t x, int32_t code, std::string_view text) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawExpressionText(DevX(x), PosCodeToY(code), text);
}

void CScorePainter::DrawBreathMark(int32_t x, int32_t code) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawBreathMark(DevX(x), PosCodeToY(code));
}

void CScorePainter::DrawPedalMark(int32_t x, int32_t code, int32_t kind) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawPedalMark(DevX(x), PosCodeToY(code), kind);
}

void CScorePainter::DrawRehearsalMark(int32_t x, int32_t code, int32_t mark) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawRehearsalGlyph(DevX(x), PosCodeToY(code), mark, m_rehearsalLetters);
}

void CScorePainter::DrawTempoMark(int32_t x, int32_t code, int32_t noteValue, int32_t beatsPerMinute,
                                  int32_t dots) {
    const PainterStaffRecord* staff = GetCurrentStaffRecord();
    if (!m_dc || !staff)
        return;
    // The metronome mark is set smaller than the staff's own symbols.
    PrepareFonts(ClampToInt32(int64_t(GetLineSpacing()) * 3 / 4));
    m_fontCache.DrawTempoMark(DevX(x), PosCodeToY(code), noteValue, dots, beatsPerMinute);
}

void CScorePainter::DrawJumpMark(int32_t x, int32_t code, int32_t kind) {
    const PainterStaffRecord* staff = GetCurrentStaffRecord();
    if (!m_dc || !staff)
        return;
    PrepareFonts();
    const int32_t y = PosCodeToY(code);
    const int32_t dx = DevX(x);
    // The long texts end one spacing right of the mark's x.
    const int32_t right = ClampToInt32(int64_t(dx) + staff->spacing);
    switch (kind) {
    case 1:
        m_fontCache.DrawSlotTextBaselineRight(right, y, kJumpTextSlot, "d.c. al coda");
        break;
    case 2:
        m_fontCache.DrawSlotTextBaselineRight(right, y, kJumpTextSlot, "d.s. al coda");
        break;
    case 3:
        m_fontCache.DrawSlotTextBaselineRight(right, y, kJumpTextSlot, "d.c. al fine");
        break;
    case 4:
        m_fontCache.DrawSlotTextBaselineRight(right, y, kJumpTextSlot, "d.c. al segno");
        break;
    case 5:
        m_fontCache.DrawSlotTextBaselineRight(right, y, kJumpTextSlot, "Fine");
        break;
    case 6:
        m_fontCache.DrawSegno(dx, y);
        break;
    case 7:
        m_fontCache.DrawSlotTextBaselineRight(right, y, kJumpTextSlot, "d.s. al fine");
        break;
    case 8:
        m_fontCache.DrawCoda(dx, y);
        break;
    case 9:
        m_fontCache.DrawToCoda(dx, y);
        break;
    case 11:
        m_fontCache.DrawSlotTextBaselineCentre(dx, y, kJumpTextSlot, "D.C.");
        break;
    case 12:
        m_fontCache.DrawSlotTextBaselineCentre(dx, y, kJumpTextSlot, "D.S.");
        break;
    default:
        // Kind 10, the repeat of the last measure, is shown by its measure; unknown kinds draw nothing.
        break;
    }
}
