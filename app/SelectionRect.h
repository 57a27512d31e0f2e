#pragma once

#include <cstdint>
#include <memory>

// One corner of a dragged rectangle: its device position, its document position and one further value that
// the score view and editor carry along.
struct SSelectionPoint {
    int32_t deviceX = 0;
    int32_t deviceY = 0;
    int32_t docX = 0;
    int32_t docY = 0;
    int32_t extra = 0;
};

// A plain rectangle of the rubber band, in device pixels.
struct SBandRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The rubber-band rectangle a view or the score editor drags out: the anchor where the drag began, the
// moving corner and the corner before the last move, so that the old band can be erased and the new one
// drawn.
class CSelectionRect {
public:
    CSelectionRect() = default;
    virtual ~CSelectionRect() = default;

    void Begin(int32_t deviceX, int32_t deviceY, int32_t docX, int32_t docY);
    void MoveTo(int32_t deviceX, int32_t deviceY, int32_t docX, int32_t docY);
    SSelectionPoint GetStartPoint() const { return m_anchor; }
    SSelectionPoint GetEndPoint() const { return m_moving; }
    // True once the moving point lies more than 40 device pixels from the anchor in x or in y.
    bool IsDrag() const;
    void UpdateDirection();
    bool IsUpward() const { return m_upward; }
    // Makes the band of the moving corner (newRect) and the band of the previous corner (oldRect), both
    // handed to the caller; on the first move the old band is dropped and oldRect is null. Remembers the new
    // drag offset and returns the given rectangle moved by (previous offset - new offset).
    SBandRect GetDrawRects(const SBandRect& rect, int32_t offsetX, int32_t offsetY,
                           std::unique_ptr<SBandRect>& newRect, std::unique_ptr<SBandRect>& oldRect);

    // The next GetDrawRects draws the new band without erasing an old one (the window was repainted).
    void ForgetDrawnFrame() { m_firstMove = true; }

    SSelectionPoint& Anchor() { return m_anchor; }
    SSelectionPoint& Moving() { return m_moving; }
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool on) { m_flag = on; }

private:
    SSelectionPoint m_anchor;
    SSelectionPoint m_moving;
    int32_t m_previousDeviceX = 0;
    int32_t m_previousDeviceY = 0;
    int32_t m_previousDocX = 0;
    int32_t m_previousDocY = 0;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    int32_t m_previousOffsetX = 0;
    int32_t m_previousOffsetY = 0;
    bool m_firstMove = true;
    bool m_upward = false;
    bool m_flag = false;
};
