/*
 * Decides whether a glyph's box fits the ink on the page by flooding outwards from the ink inside
 * the box and comparing the bounds of what was reached with the box. The flood is confined to a
 * small window around the box, so its cost does not depend on how far the joined ink runs.
 * CheckGlyphInk is the same test with no neighbours, where all the ink reached counts.
 */
#include "tools/classifiers/GlyphInkCheck.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "image/PageImage.h"
#include "tools/pagemaker/InkPage.h"

EGlyphInk CheckGlyphInk(const PageImage& page, const DcRect& box, int32_t tolerance) {
    return CheckGlyphInkAmong(page, box, {}, tolerance);
}

EGlyphInk CheckGlyphInkAmong(const PageImage& page, const DcRect& box, const std::vector<DcRect>& neighbours,
                             int32_t tolerance) {
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&page, &width, &height);
    // A negative tolerance counts as 0, so the window still reaches one pixel past the box.
    tolerance = std::max(0, tolerance);
    // The window the glyph's ink may spread into; the flood stops at its edges.
    const int64_t margin = int64_t(tolerance) + 1;
    // One pixel beyond the tolerance is enough to prove a mismatch: with tolerance 2 and a box
    // from x = 10 the window starts at 7, and ink there is 3 away. The 64-bit sums keep extreme
    // coordinates from overflowing before the clamp.
    const int32_t left = int32_t(std::clamp<int64_t>(int64_t(box.left) - margin, 0, width));
    const int32_t top = int32_t(std::clamp<int64_t>(int64_t(box.top) - margin, 0, height));
    const int32_t right = int32_t(std::clamp<int64_t>(int64_t(box.right) + margin, 0, width));
    const int32_t bottom = int32_t(std::clamp<int64_t>(int64_t(box.bottom) + margin, 0, height));
    if (box.right <= box.left || box.bottom <= box.top || right <= left || bottom <= top)
        return EGlyphInk::NoInk;
    const int32_t windowWidth = right - left;
    std::vector<uint8_t> reached(size_t(windowWidth) * size_t(bottom - top), 0);
    std::vector<DcPoint> stack;
    // Takes only pixels inside the window, as it indexes reached without a check. Marking a pixel
    // when it is pushed puts it on the stack at most once, which ends the flood.
    const auto visit = [&](int32_t x, int32_t y) {
        uint8_t& seen = reached[size_t(y - top) * size_t(windowWidth) + size_t(x - left)];
        if (seen || !HasInk(page, x, y))
            return;
        seen = 1;
        stack.push_back({x, y});
    };
    for (int32_t y = std::max(box.top, top); y < std::min(box.bottom, bottom); ++y)
        for (int32_t x = std::max(box.left, left); x < std::min(box.right, right); ++x)
            visit(x, y);
    if (stack.empty())
        return EGlyphInk::NoInk;

    const auto inside = [](const DcRect& r, DcPoint p) {
        return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    };
    const auto ofNeighbour = [&](DcPoint p) {
        return !inside(box, p) && std::any_of(neighbours.begin(), neighbours.end(),
                                              [&](const DcRect& other) { return inside(other, p); });
    };
    // Starts inside out, so the first counted pixel sets all four sides; a lone pixel (5, 7) gives
    // 5, 7, 6, 8. The seeds lie in the glyph's own box and therefore count, so the bounds are
    // always set.
    DcRect ink{width, height, 0, 0};
    while (!stack.empty()) {
        const DcPoint p = stack.back();
        stack.pop_back();
        // The flood goes on through a neighbour's ink, but that ink does not count as the glyph's.
        if (!ofNeighbour(p)) {
            ink.left = std::min(ink.left, p.x);
            ink.top = std::min(ink.top, p.y);
            ink.right = std::max(ink.right, p.x + 1);
            ink.bottom = std::max(ink.bottom, p.y + 1);
        }
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (p.x + dx >= left && p.x + dx < right && p.y + dy >= top && p.y + dy < bottom)
                    visit(p.x + dx, p.y + dy);
    }
    const auto near = [tolerance](int64_t a, int64_t b) { return std::llabs(a - b) <= tolerance; };
    const bool agrees = near(ink.left, box.left) && near(ink.top, box.top) && near(ink.right, box.right) &&
                        near(ink.bottom, box.bottom);
    return agrees ? EGlyphInk::Agrees : EGlyphInk::Disagrees;
}
