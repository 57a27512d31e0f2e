#pragma once

#include <cstdint>

// A slur or tie read from a source page image, as the score sees it when it looks for the note heads under
// the arc's ends: the end points in the page-image pixels of the heads' recognition rectangles, the page
// those pixels belong to, and the side the curve bends to.
struct tagRecogArc {
    int32_t page = -1; // index in the part's source page list; heads recognised on other pages never match
    int32_t x0 = 0;    // left end
    int32_t y0 = 0;
    int32_t x1 = 0; // right end
    int32_t y1 = 0;
    bool sagging = false; // the curve lies below its ends (it opens upwards)

    // The arc's bend as the head's arc-end test takes it: 1 for a curve below its ends, -1 for an arch.
    int32_t GetDirection() const { return sagging ? 1 : -1; }
};
