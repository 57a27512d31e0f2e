/*
 * Draws arpeggio signs, which may reach from one staff to another, and guitar chords, turning
 * position codes into device coordinates before the font cache or the chord drawer does the
 * painting.
 */
#include "score/layout/GuitarChordChunkDrawer.h"
#include "score/layout/ScorePainter.h"

void CScorePainter::DrawArpeggio(int32_t x, const CStaffLine* staffLine0, int32_t code0,
                                 const CStaffLine* staffLine1, int32_t code1, bool arrow) {
    if (!m_dc)
        return;
    // The current staff is switched below, so page, staff and line are saved here and put back
    // even when the first staff has no record.
    const uint32_t page = m_currentPage;
    const uint32_t staff = m_currentStaff;
    const CStaffLine* current = m_currentStaffLine;
    SetCurrentStaffLine(staffLine0);
    if (GetCurrentStaffRecord()) {
        // Codes are resolved on the current staff, so y0 must be taken before the switch to
        // staffLine1.
        const int32_t y0 = PosCodeToY(code0);
        const int32_t xDevice = DevX(x);
        PrepareFonts();
        SetCurrentStaffLine(staffLine1);
        const int32_t y1 = PosCodeToY(code1);
        m_fontCache.DrawArpeggio(xDevice, y0, y1, arrow);
    }
    m_currentPage = page;
    m_currentStaff = staff;
    m_currentStaffLine = current;
}

void CScorePainter::DrawGuitarChord(int32_t x, int32_t code, int32_t size, CGuitarChordChunkDrawer& drawer,
                                    uint32_t flags, int32_t appearance) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    const int32_t y = PosCodeToY(code);
    PrepareFonts();
    const ColorRef colour = ColorFor(-1, flags, 0);
    drawer.Draw(m_dc, this, DevX(x), y, size, m_zoom, nullptr, nullptr, colour, colour, flags, appearance);
}
