#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/PixelRect.h"

class CLocPageHub;
class CRecogPageResult;
class CRleImage;

// One arc or hairpin found on a page, as the long-symbol localiser hands it to the page result: its box and
// end points in page-image pixels, the stave it belongs to, the side its curve bends to and the kind of
// symbol it was read as. The page result rewrites the kind to what it made of the arc.
//
// Rectangles are right and bottom exclusive. A hairpin keeps its two legs in lineA and lineB; an arc's end
// tracers keep the line they followed last in lineA.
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
        bool operator==(const SPoint&) const = default;
    };
    // A straight line from (x0, y0) to (x1, y1).
    struct SLine {
        int32_t x1 = 0;
        int32_t y1 = 0;
        int32_t x0 = 0;
        int32_t y0 = 0;
    };

    CArcheInfo() = default;
    CArcheInfo(CRleImage* pageImage, CLocPageHub* owner) : image(pageImage), hub(owner) {}

    // body: from the left end's x to the right end's x; a sagging arc from its higher end down to the box's
    // bottom, an arched one from the box's top down to its lower end.
    void UpdateBodyBox();
    // The y of lineA or lineB at x: y0 for a vertical line, else y0 + trunc(slope * (x - x0)).
    int GetLineAY(int x) const;
    int GetLineBY(int x) const;
    bool IsHairpin() const { return kind == kKindCrescendo || kind == kKindDecrescendo; }
    // The column a hairpin starts at: startX when set, else its box's left.
    int32_t StartX() const { return startX >= 0 ? startX : box.left; }

    // Hands the arc to the page result on stave `stave`: a hairpin always counts as applied; a slur or tie
    // becomes a tie when the page result finds the tied heads, else a slur when allowSlur is set. The
    // overlapping arcs are those of the same stave that the localiser collected; the tie creation may consult
    // them. Returns true.
    bool Apply(CRecogPageResult& pageResult, int cursor, bool allowSlur,
               const std::vector<const CArcheInfo*>& overlapping);

    CRleImage* image = nullptr; // the page's run-length image (borrowed)
    TPixelRect box;             // the whole arc; its top and bottom are the curve's extremes
    int stave = 0;              // index of the stave in the page's stave table
    int kind = kKindTie;        // what the arc was read as, then what the page result made of it
    SLine lineA;                // a hairpin's first leg, or the line an end tracer followed
    double lengthA = 0;         // lineA's length (hairpins)
    SLine lineB;                // a hairpin's second leg
    double lengthB = 0;         // lineB's length (hairpins)
    bool applied = false;       // the page result accepted the arc
    SPoint leftEnd;             // the arc's left end
    SPoint rightEnd;            // the arc's right end
    TPixelRect body;            // the part between the ends on the curve's side (UpdateBodyBox)
    bool sagging = false;       // the curve lies below its ends (it opens upwards)
    int32_t startX = -1;        // a hairpin's start column when a mark before it sets it; -1: box.left
    bool blunt = false;         // a hairpin piece cut off by a line end: its narrow end is open, not an apex
    CLocPageHub* hub = nullptr; // the localiser's hub (borrowed)
};
