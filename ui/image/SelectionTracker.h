#pragma once

#include <cstdint>

class QImage;

// A rectangle of the image view's tools in zoomed-page pixels: left and top inclusive, right and bottom
// exclusive once ordered. While a line is drawn (left, top) is its start and (right, bottom) its end, in the
// order the user drew them.
struct STrackRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // No area once its sides are put in order.
    bool IsEmpty() const { return left == right || top == bottom; }
    STrackRect Ordered() const;
    STrackRect Inflated(int32_t by) const { return {left - by, top - by, right + by, bottom + by}; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const STrackRect&) const = default;
};

// The selection tracker of the image view: a rubber band with edge and corner handles 4 pixels wide, also
// used as the start and end points of the Line, Brush and Deskew tools. The hit code of a point says what
// dragging from there changes; while a drag is active it is the active code.
class SelectionTracker {
public:
    enum EHit {
        kOutside = 0,
        kInside = 1,
        kLeft = 2,
        kRight = 3,
        kTop = 4,
        kBottom = 5,
        kTopLeft = 6,
        kBottomRight = 7,
        kTopRight = 8,
        kBottomLeft = 9,
    };
    static constexpr int32_t kHandleWidth = 4;

    int HitTest(int32_t x, int32_t y) const;
    // Starts a drag at the point: code 0 starts a new empty rectangle there and drags its bottom-right
    // corner; codes 1 to 9 drag the rectangle as it is.
    void StartTracking(int32_t x, int32_t y, int code);
    // Applies the mouse's movement since the last point to what the drag changes.
    void TrackTo(int32_t x, int32_t y);
    // Ends the drag. With normalise the sides are put in order and an empty result collapses to its
    // top-left corner (false). True when the ordered rectangle has an area.
    bool EndTracking(bool normalise);
    // Inverts the rectangle's frame (its outermost ring of pixels) in a 32-bit bitmap, so that drawing it
    // again removes it. An empty rectangle draws nothing.
    void DrawBand(QImage& bitmap) const;

    bool IsTracking() const { return m_code != kOutside; }
    int GetCode() const { return m_code; }
    const STrackRect& GetRect() const { return m_rect; }
    void SetRect(const STrackRect& rect) { m_rect = rect; }
    bool IsEmpty() const { return m_rect.IsEmpty(); }
    // No rectangle and no drag.
    void Clear();

private:
    STrackRect m_rect;
    int32_t m_anchorX = 0;
    int32_t m_anchorY = 0;
    int m_code = kOutside;
};
