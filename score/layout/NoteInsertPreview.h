#pragma once

#include <cstdint>

class CScorePainter;
class CStaffLine;
class IDrawContext;

// The ghost note head (with its ledger lines) that shows where a note tool would insert. It has two points,
// each drawn by exclusive or with the pen and brush colour 0x808080, so drawing the same point a second time
// takes it off the picture again: the editor erases the old ghost by drawing it again and then draws the new
// one. The skip counters let the editor suppress the next draws of a point when it knows the picture under
// it was repainted and the ghost is gone.
class CNoteInsertPreview {
public:
    // The painter that converts positions and draws; the preview starts reset.
    explicit CNoteInsertPreview(CScorePainter* painter = nullptr);

    void SetPainter(CScorePainter* painter) { m_painter = painter; }
    // First skip counter 1, second 0, disabled.
    void Reset();

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    // The staff position word of the second point as its last draw computed it.
    int32_t GetLastPosition() const { return m_lastPosition; }
    void SetFirstSkip(int32_t count) { m_firstSkip = count; }
    void SetSecondSkip(int32_t count) { m_secondSkip = count; }
    int32_t GetFirstSkip() const { return m_firstSkip; }
    int32_t GetSecondSkip() const { return m_secondSkip; }

    // The points: x in page units on the painter's canvas, y in device pixels.
    void SetFirstPoint(int32_t x, int32_t y) {
        m_x1 = x;
        m_y1 = y;
    }
    void SetSecondPoint(int32_t x, int32_t y) {
        m_x2 = x;
        m_y2 = y;
    }
    int32_t GetFirstX() const { return m_x1; }
    int32_t GetFirstY() const { return m_y1; }

    // Each draws between Begin and End of the painter on dc, on the staff line. xOrigin is the staff line's
    // left edge (page units); lineMode snaps to the lines only (tablature).
    void ShowBoth(IDrawContext* dc, int32_t xOrigin, const CStaffLine* staffLine, bool lineMode);
    void ShowFirst(IDrawContext* dc, int32_t xOrigin, const CStaffLine* staffLine, bool lineMode);
    void ShowSecond(IDrawContext* dc, int32_t xOrigin, const CStaffLine* staffLine, bool lineMode);

    // How far beyond the outer lines of a normal staff a ghost is still drawn, in steps.
    static constexpr int32_t kStaffMargin = 11;

private:
    // One point; a skipped draw counts its counter down. Second is set for the second point, whose position
    // is kept as the last position.
    void DrawPoint(int32_t x, int32_t y, int32_t& skip, bool second, int32_t xOrigin,
                   const CStaffLine* staffLine, bool lineMode);

    int32_t m_lastPosition = 0;
    int32_t m_y1 = 0;
    int32_t m_x1 = 0;
    int32_t m_y2 = 0;
    int32_t m_x2 = 0;
    CScorePainter* m_painter = nullptr;
    int32_t m_firstSkip = 1;
    int32_t m_secondSkip = 0;
    bool m_enabled = false;
};
