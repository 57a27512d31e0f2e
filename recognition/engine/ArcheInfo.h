#pragma once

#include <cstdint>

#include "recognition/engine/PixelRect.h"

// One arc or hairpin found on a page, as the long-symbol localiser hands it to the page result: its box and
// end points in page-image pixels, the stave it belongs to, the side its curve bends to and the kind of
// symbol it was read as. The page result rewrites the kind to what it made of the arc.
class CArcheInfo {
public:
    // Kinds: the palette commands of the symbols.
    static constexpr int kKindTie = 16414;
    static constexpr int kKindLegato = 16436;
    static constexpr int kKindCrescendo = 16504;
    static constexpr int kKindDecrescendo = 16505;

    struct SPoint {
        int32_t x = 0;
        int32_t y = 0;
    };

    TPixelRect box;       // the whole arc; its top and bottom are the curve's extremes
    int stave = 0;        // index of the stave in the page's stave table
    int kind = kKindTie;  // what the arc was read as, then what the page result made of it
    bool applied = false; // the page result accepted the arc
    SPoint leftEnd;       // the arc's left end
    SPoint rightEnd;      // the arc's right end
    bool sagging = false; // the curve lies below its ends (it opens upwards)
};
