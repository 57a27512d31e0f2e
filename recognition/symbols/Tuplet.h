#pragma once

#include "recognition/engine/PixelRect.h"

class CLocLongLocalizer;
class CLocPageHub;
class CRecogPageResult;
class CRleImage;

// One tuplet found on a page: its number with the number's box, and the bracket parts left and right of the
// number (a beam group stands in for the bracket of a kind-2 tuplet). Rectangles are right and bottom
// exclusive; an empty half is missing.
class CTuplet {
public:
    // Kinds.
    static constexpr int kCurvedBracket = 0;
    static constexpr int kSquareBracket = 1;
    static constexpr int kBeamGroup = 2;
    static constexpr int kIncomplete = 3;

    CTuplet(CRleImage* image, CLocPageHub* hub) : m_image(image), m_hub(hub) {}

    // The half becomes the left (right) part; the box grows to cover it.
    void SetLeftHalf(const TPixelRect& half);
    void SetRightHalf(const TPixelRect& half);
    bool HasBothHalves() const { return !m_leftHalf.IsEmpty() && !m_rightHalf.IsEmpty(); }
    // The rectangle and the box overlap, edges included.
    bool Overlaps(const TPixelRect& rect) const;
    // Both halves present and the rectangle inside the box grown by 10 pixels on every side.
    bool IsNear(const TPixelRect& rect) const;
    // The number's box covers more than 649 per mille of the box.
    bool NumberCovers(const TPixelRect& rect) const;
    // Where the number lies between the halves (or w wide beside the one half); empty when unknown.
    TPixelRect GetNumberGap(int w) const;
    void SetOrientation(int orientation) { m_orientation = orientation; }
    // Kept within 0 .. staveCount - 1.
    void SetStave(int stave, int staveCount);
    void SetLocalizer(CLocLongLocalizer* localizer) { m_localizer = localizer; }
    // Creates the score tuplet on the page result (nothing for an 8 that belongs to an octave line).
    void Apply(CRecogPageResult& pageResult, int cursor, int staveHeight);

    const TPixelRect& GetBox() const { return m_box; }
    const TPixelRect& GetLeftHalf() const { return m_leftHalf; }
    const TPixelRect& GetRightHalf() const { return m_rightHalf; }
    int GetOrientation() const { return m_orientation; }
    int GetStave() const { return m_stave; }

    int number = 3;       // the tuplet's number
    TPixelRect numberBox; // the number's box, empty when not read
    int kind = kIncomplete;

private:
    CRleImage* m_image;
    int m_orientation = 0; // -1 hooks down (bracket above the notes), +1 hooks up (below), 0 not set
    int m_stave = 0;
    TPixelRect m_box;
    TPixelRect m_leftHalf;
    TPixelRect m_rightHalf;
    CLocLongLocalizer* m_localizer = nullptr;
    CLocPageHub* m_hub;
};
