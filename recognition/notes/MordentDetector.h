#pragma once

#include "recognition/engine/ShortRect.h"

class CLocStaveParams;
class CRleImage;

// Looks above and below a chord for a mordent sign (a short wavy stroke) and tells whether a vertical stroke
// crosses its middle. One detector serves one chord; it is built on the page's run-length image and the
// chord's stave.
class MordentDetector {
public:
    // A wave without a crossing stroke.
    static constexpr int kPlain = 0;
    // A wave with a vertical stroke through its middle.
    static constexpr int kCrossed = 2;
    // Nothing found.
    static constexpr int kNothing = 3;

    MordentDetector(const CRleImage& image, const CLocStaveParams& params)
        : m_image(image), m_params(params) {}

    // Searches upward from the chord box's top edge, then downward from its bottom edge, and then from the
    // stem's ink in the stem's direction (-1 up, +1 down). True when a mordent was found: its kind, side and
    // rectangle are then set.
    bool FindAtChord(const TShortRect& chordBox, const TShortRect& stemBox, int direction);
    // Searches upward (direction <= 0) and then downward (direction >= 0) from the box; the strokes traced
    // in this call are forgotten at its end unless keepList is set.
    bool FindAtBox(const TShortRect& box, int direction, bool keepList);
    // Forgets the strokes traced so far.
    void ClearTraced() {}

    int GetKind() const { return m_kind; }
    // True when the mordent lies above the chord.
    bool IsAbove() const { return m_above; }
    const TShortRect& GetRect() const { return m_rect; }

private:
    const CRleImage& m_image;
    const CLocStaveParams& m_params;
    int m_kind = kNothing;
    bool m_above = false;
    TShortRect m_rect;
};
