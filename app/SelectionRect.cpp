/*
 * Tracks a rubber-band drag as an anchor and a moving corner, each held in device and document
 * coordinates. Begin puts both on the starting point, MoveTo saves the corner as the previous one
 * before replacing it, and GetDrawRects builds the new and old bands from that state.
 */
#include "app/SelectionRect.h"

#include <algorithm>
#include <cstdlib>

namespace {
// How far the pointer must move from the anchor before a press counts as a drag.
constexpr int32_t kDragDistance = 40;

// Sorts the corners, so a drag up or to the left still gives left <= right and top <= bottom.
std::unique_ptr<SBandRect> MakeBand(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return std::make_unique<SBandRect>(
        SBandRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
}
} // namespace

void CSelectionRect::Begin(int32_t deviceX, int32_t deviceY, int32_t docX, int32_t docY) {
    // The extra value of the anchor survives a new drag.
    m_anchor = SSelectionPoint{deviceX, deviceY, docX, docY, m_anchor.extra};
    m_moving = m_anchor;
    m_previousDeviceX = deviceX;
    m_previousDeviceY = deviceY;
    m_previousDocX = docX;
    m_previousDocY = docY;
}

void CSelectionRect::MoveTo(int32_t deviceX, int32_t deviceY, int32_t docX, int32_t docY) {
    m_previousDeviceX = m_moving.deviceX;
    m_previousDeviceY = m_moving.deviceY;
    m_previousDocX = m_moving.docX;
    m_previousDocY = m_moving.docY;
    m_moving.deviceX = deviceX;
    m_moving.deviceY = deviceY;
    m_moving.docX = docX;
    m_moving.docY = docY;
}

bool CSelectionRect::IsDrag() const {
    // Widened to 64 bits because the difference of two int32 values can overflow. A distance of 40
    // is still a click, 41 is a drag, and moving back makes it a click again.
    return std::abs(int64_t(m_moving.deviceX) - m_anchor.deviceX) > kDragDistance ||
           std::abs(int64_t(m_moving.deviceY) - m_anchor.deviceY) > kDragDistance;
}

void CSelectionRect::UpdateDirection() {
    m_upward = m_moving.deviceY < m_anchor.deviceY;
}

SBandRect CSelectionRect::GetDrawRects(const SBandRect& rect, int32_t offsetX, int32_t offsetY,
                                       std::unique_ptr<SBandRect>& newRect,
                                       std::unique_ptr<SBandRect>& oldRect) {
    newRect = MakeBand(m_anchor.deviceX, m_anchor.deviceY, m_moving.deviceX, m_moving.deviceY);
    oldRect = MakeBand(m_anchor.deviceX, m_anchor.deviceY, m_previousDeviceX, m_previousDeviceY);
    m_previousOffsetX = m_offsetX;
    m_previousOffsetY = m_offsetY;
    m_offsetX = offsetX;
    m_offsetY = offsetY;
    if (m_firstMove) {
        oldRect.reset();
        m_firstMove = false;
    }
    // An offset going from 10 to 25 shifts the rectangle by -15.
    const int32_t dx = m_previousOffsetX - m_offsetX;
    const int32_t dy = m_previousOffsetY - m_offsetY;
    return SBandRect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}
