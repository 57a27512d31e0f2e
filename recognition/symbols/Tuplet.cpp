#include "recognition/symbols/Tuplet.h"

#include <algorithm>
#include <cstdint>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// How far IsNear lets a rectangle reach beyond the box, in pixels.
constexpr int kNearMargin = 10;
// NumberCovers: the share of the rectangle (per mille) that the number's box must cover, exclusive.
constexpr int64_t kNumberCoverPerMille = 649;
// The tuplet number that an octave line's "8" may be mistaken for.
constexpr int kOctaveNumber = 8;

} // namespace

void CTuplet::SetLeftHalf(const TPixelRect& half) {
    m_leftHalf = half;
    if (m_box.IsEmpty()) {
        m_box = half;
        return;
    }
    m_box.left = half.left;
    m_box.top = std::min(m_box.top, half.top);
    m_box.bottom = std::max(m_box.bottom, half.bottom);
}

void CTuplet::SetRightHalf(const TPixelRect& half) {
    m_rightHalf = half;
    if (m_box.IsEmpty()) {
        m_box = half;
        return;
    }
    m_box.right = half.right;
    m_box.top = std::min(m_box.top, half.top);
    m_box.bottom = std::max(m_box.bottom, half.bottom);
}

bool CTuplet::Overlaps(const TPixelRect& rect) const {
    if (m_box.IsEmpty() || rect.IsEmpty())
        return false;
    return rect.left <= m_box.right && m_box.left <= rect.right && rect.top <= m_box.bottom &&
           m_box.top <= rect.bottom;
}

bool CTuplet::IsNear(const TPixelRect& rect) const {
    if (!HasBothHalves())
        return false;
    return rect.left >= m_box.left - kNearMargin && rect.right <= m_box.right + kNearMargin &&
           rect.top >= m_box.top - kNearMargin && rect.bottom <= m_box.bottom + kNearMargin;
}

bool CTuplet::NumberCovers(const TPixelRect& rect) const {
    if (numberBox.IsEmpty() || rect.IsEmpty())
        return false;
    const int64_t width =
        int64_t(std::min(numberBox.right, rect.right)) - std::max(numberBox.left, rect.left);
    const int64_t height =
        int64_t(std::min(numberBox.bottom, rect.bottom)) - std::max(numberBox.top, rect.top);
    if (width <= 0 || height <= 0)
        return false;
    const int64_t area = int64_t(rect.Width()) * rect.Height();
    return width * height * 1000 / area > kNumberCoverPerMille;
}

TPixelRect CTuplet::GetNumberGap(int w) const {
    TPixelRect gap;
    const bool left = !m_leftHalf.IsEmpty();
    const bool right = !m_rightHalf.IsEmpty();
    if (left && right) {
        gap.left = m_leftHalf.right + 1;
        gap.right = m_rightHalf.left;
    } else if (left && w >= 1) {
        gap.left = m_leftHalf.right + 1;
        gap.right = m_leftHalf.right + 1 + w;
    } else if (right && w >= 1) {
        gap.left = m_rightHalf.left - w;
        gap.right = m_rightHalf.left;
    } else {
        return {};
    }
    // The number stands on the far side of the bracket from the notes: below a bracket whose hooks point
    // up, above one whose hooks point down, within one bracket height.
    const int h = m_box.Height();
    if (m_orientation == 1) {
        gap.top = m_box.top;
        gap.bottom = m_box.bottom + h;
    } else {
        gap.top = m_box.top - h;
        gap.bottom = m_box.bottom;
    }
    return gap;
}

void CTuplet::SetStave(int stave, int staveCount) {
    m_stave = std::clamp(stave, 0, std::max(staveCount - 1, 0));
}

void CTuplet::Apply(CRecogPageResult& pageResult, int cursor, int staveHeight) {
    // An 8 on an octave line is the octave sign's number, not a tuplet's.
    if (number == kOctaveNumber && m_hub != nullptr && m_hub->IntersectsOctaveLine(numberBox))
        return;
    if (!pageResult.SelectStaveByNumber(cursor, m_stave))
        return;
    // The page result snaps the rectangle to the notes it covers: it reaches half a stave height from the
    // bracket toward the notes. For a bracket below the notes the bottom moves up past the top, which tells
    // the page result that the bracket lies below.
    TPixelRect rect = m_box;
    if (m_orientation == -1) {
        rect.bottom += staveHeight / 2;
    } else if (m_orientation == 1) {
        rect.top = std::min(m_box.top, m_box.bottom);
        rect.bottom = std::max(m_box.top, m_box.bottom) - staveHeight / 2;
    }
    pageResult.InsertTuplet(cursor, rect, number);
}
