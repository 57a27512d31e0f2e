/*
 * Tracks a rectangle that the mouse draws, moves or resizes, and inverts its frame in a bitmap. A
 * drag runs from StartTracking through TrackTo to EndTracking, with the hit code held in m_code
 * deciding which sides move. Sides may cross during a drag, and they are put in order only when
 * EndTracking is asked to.
 */
#include "ui/image/SelectionTracker.h"

#include <QImage>
#include <algorithm>

#include "ui/image/ImageRaster.h"

STrackRect STrackRect::Ordered() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

int SelectionTracker::HitTest(int32_t x, int32_t y) const {
    if (m_code != kOutside)
        return m_code;
    if (m_rect.IsEmpty() || !m_rect.Inflated(kHandleWidth).Contains(x, y))
        return kOutside;
    // For the rectangle 10,10 to 50,50 the inner part is 14 to 46 and the outer limit 6 to 54, so
    // (8,30) hits kLeft and (8,8) kTopLeft.
    const STrackRect inner = m_rect.Inflated(-kHandleWidth);
    if (inner.Contains(x, y))
        return kInside;
    if (x > inner.left && x < inner.right)
        return y >= inner.bottom ? kBottom : kTop;
    if (x <= inner.left)
        return y < inner.top ? kTopLeft : y < inner.bottom ? kLeft : kBottomLeft;
    return y < inner.top ? kTopRight : y < inner.bottom ? kRight : kBottomRight;
}

void SelectionTracker::StartTracking(int32_t x, int32_t y, int code) {
    if (code == kOutside) {
        m_rect = {x, y, x, y};
        code = kBottomRight;
    }
    m_code = code;
    m_anchorX = x;
    m_anchorY = y;
}

void SelectionTracker::TrackTo(int32_t x, int32_t y) {
    const int32_t dx = x - m_anchorX, dy = y - m_anchorY;
    const bool left = m_code == kInside || m_code == kLeft || m_code == kTopLeft || m_code == kBottomLeft;
    const bool right = m_code == kInside || m_code == kRight || m_code == kBottomRight || m_code == kTopRight;
    const bool top = m_code == kInside || m_code == kTop || m_code == kTopLeft || m_code == kTopRight;
    const bool bottom =
        m_code == kInside || m_code == kBottom || m_code == kBottomRight || m_code == kBottomLeft;
    if (left)
        m_rect.left += dx;
    if (right)
        m_rect.right += dx;
    if (top)
        m_rect.top += dy;
    if (bottom)
        m_rect.bottom += dy;
    // The next movement counts from here; with the old anchor the same distance would be added
    // again.
    m_anchorX = x;
    m_anchorY = y;
}

bool SelectionTracker::EndTracking(bool normalise) {
    m_code = kOutside;
    // A line keeps its direction here. A level one, from (5,9) to (40,9), is kept too, although
    // the answer is false.
    if (!normalise)
        return !m_rect.IsEmpty();
    m_rect = m_rect.Ordered();
    if (m_rect.IsEmpty()) {
        m_rect = {m_rect.left, m_rect.top, m_rect.left, m_rect.top};
        return false;
    }
    return true;
}

void SelectionTracker::DrawBand(QImage& bitmap) const {
    if (m_rect.IsEmpty())
        return;
    // The frame is the rectangle's outermost ring of pixels; each of them is inverted once.
    const STrackRect r = m_rect.Ordered();
    const int32_t right = r.right - 1, bottom = r.bottom - 1;
    // The rows include the corners, so the columns below leave them out; a pixel inverted twice
    // would vanish from the frame.
    for (int32_t x = r.left; x <= right; ++x) {
        NotXorPixel(bitmap, x, r.top, kBlackPen);
        if (bottom != r.top)
            NotXorPixel(bitmap, x, bottom, kBlackPen);
    }
    for (int32_t y = r.top + 1; y < bottom; ++y) {
        NotXorPixel(bitmap, r.left, y, kBlackPen);
        if (right != r.left)
            NotXorPixel(bitmap, right, y, kBlackPen);
    }
}

void SelectionTracker::Clear() {
    m_rect = {};
    m_code = kOutside;
}
