#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PixelRect.h"

class CRleImage;

// Tests a box for a pedal bracket: a line under the music with a hook at each end and notches where the
// pedal is changed. Test answers the traced rectangle and the notches' x positions.
//
// Today it recognises no bracket: Test answers false and leaves the rectangle and the notches empty.
class CPedalLineTracer {
public:
    CPedalLineTracer(const CRleImage* image, const CLocStaveParams& params);

    // True when the box holds a pedal bracket. Today always false.
    bool Test(const TPixelRect& box);
    const TPixelRect& GetRect() const { return m_rect; }
    const std::vector<int32_t>& GetNotches() const { return m_notches; }

private:
    const CRleImage* m_image;
    CLocStaveParams m_params;
    TPixelRect m_rect;
    std::vector<int32_t> m_notches;
};
