/*
 * Gives a rectangular window onto an image its own coordinates and measures runs of equal pixels
 * through it. Attach or SetWindow stores the image pointer and the window's inclusive edges, which
 * the pixel reads and size queries then use. Points are offsets from the window's top left corner,
 * and GetPixel answers -1 for a point outside, so a run can end at the window's edge as it does at
 * a change of value.
 */
#include "recognition/classifiers/PictureInterface.h"

#include <algorithm>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/engine/PixelRect.h"

namespace {

// Window coordinates are kept within +-2^30 so that differences and sums of two of them fit in 32 bits.
constexpr int64_t kCoordinateLimit = int64_t(1) << 30;

int32_t ClampCoordinate(int64_t value) {
    return int32_t(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

TWindowPoint StepOf(ERunDirection direction) {
    switch (direction) {
    case ERunDirection::Vertical:
        return {0, 1};
    case ERunDirection::Horizontal:
        return {1, 0};
    case ERunDirection::Diagonal:
        return {1, 1};
    case ERunDirection::AntiDiagonal:
        return {1, -1};
    }
    // A value outside the four enumerators steps horizontally.
    return {1, 0};
}

} // namespace

// Only the size of box counts; x and y place the window. A box 10 wide at x = 5 gets edges 5 and
// 14, so offsets 0 to 9 are readable. An empty box puts the right edge left of the left one, and
// every read gives -1. The sums are formed in 64 bits, before clamping.
void CPictureInterface::Attach(const CImage* image, const TPixelRect& box, int32_t x, int32_t y) {
    const int64_t boxWidth = int64_t(box.right) - box.left;
    const int64_t boxHeight = int64_t(box.bottom) - box.top;
    SetWindow(image, ClampCoordinate(boxWidth), ClampCoordinate(boxHeight), ClampCoordinate(x),
              ClampCoordinate(y), ClampCoordinate(x + boxWidth - 1), ClampCoordinate(y + boxHeight - 1));
}

void CPictureInterface::SetWindow(const CImage* image, int32_t boxWidth, int32_t boxHeight, int32_t left,
                                  int32_t top, int32_t right, int32_t bottom) {
    m_image = image;
    m_boxWidth = boxWidth;
    m_boxHeight = boxHeight;
    // Direct callers may pass any edges, so they are clamped here too; the box size is stored as
    // given.
    m_left = ClampCoordinate(left);
    m_top = ClampCoordinate(top);
    m_right = ClampCoordinate(right);
    m_bottom = ClampCoordinate(bottom);
}

int CPictureInterface::GetPixel(int32_t x, int32_t y) const {
    if (!m_image || x < 0 || x > m_right - m_left || y < 0 || y > m_bottom - m_top)
        return -1;
    return m_image->GetPixel(m_left + x, m_top + y);
}

int32_t CPictureInterface::GetWidth() const {
    return std::max(m_right - m_left, 1);
}

int32_t CPictureInterface::GetHeight() const {
    return std::max(m_bottom - m_top, 1);
}

TPixelRun CPictureInterface::GetRun(ERunDirection direction, TWindowPoint p) const {
    TPixelRun run;
    run.value = GetPixelAt(p);
    run.start = p;
    run.end = p;
    if (run.value < 0)
        return run;
    // Every readable point lies inside the window, whose coordinates stay far from the int32 limits, so a
    // step beyond the last readable point cannot overflow.
    const TWindowPoint step = StepOf(direction);
    run.length = 1;
    // Backward first, to find the run's start; p itself is already counted in length.
    for (TWindowPoint q{p.x - step.x, p.y - step.y}; GetPixelAt(q) == run.value;
         q = {q.x - step.x, q.y - step.y}) {
        run.start = q;
        ++run.length;
    }
    TWindowPoint q{p.x + step.x, p.y + step.y};
    while (GetPixelAt(q) == run.value) {
        ++run.length;
        q = {q.x + step.x, q.y + step.y};
    }
    // The end is one step past the last equal pixel: a horizontal run over x = 2 to 6 has start 2,
    // end 7 and length 5, whichever of its pixels p was.
    run.end = q;
    return run;
}
