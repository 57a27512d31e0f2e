#pragma once

#include <cstdint>
#include <vector>

#include "platform/DrawContext.h"

struct PageImage;

// Whether a glyph's box, as the font's metrics place it, holds the glyph's ink on the clean 1-bit page (set
// bits are ink). The glyph's ink is every ink pixel inside the box and the ink joined to it (8-connected)
// within tolerance + 1 pixels around the box. It agrees when each side of that ink lies within tolerance
// pixels of the box's side: a box that misses part of its glyph, takes in a touching neighbour or the ink of
// a ligature, or lies where the glyph was not drawn, disagrees.
enum class EGlyphInk {
    Agrees,
    NoInk,     // no ink inside the box (a glyph the threshold wiped out, or a box off its glyph)
    Disagrees, // the ink's box and the glyph's box differ by more than the tolerance
};

EGlyphInk CheckGlyphInk(const PageImage& page, const DcRect& box, int32_t tolerance);

// The same where the glyph's neighbours are known: joined ink that lies inside a neighbour's box (and not in
// the glyph's own) is the neighbour's, not the glyph's, so a glyph touching another (the digits of a time
// signature, the heads of a second) is checked on its own ink.
EGlyphInk CheckGlyphInkAmong(const PageImage& page, const DcRect& box, const std::vector<DcRect>& neighbours,
                             int32_t tolerance);
