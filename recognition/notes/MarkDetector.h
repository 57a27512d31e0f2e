#pragma once

#include <cstdint>

#include "recognition/engine/ShortRect.h"

class CLocStaveParams;
class CRleImage;

// What every mark detector is given about one chord: the box joining the chord's stem and heads, the stave's
// summed line thickness (the unit of the bands), its mean solid-head width (the unit of the stroke and
// length limits), the rows of its top and bottom line at the box's centre column, the stave's parameter
// block and the stem direction.
struct TMarkSearch {
    TShortRect chordBox;
    int lineThickness = 0; // summed thickness of the stave's lines
    int headWidth = 0;     // the stave's mean solid-head width
    int staveTop = 0;      // row of the top line at the chord box's centre column
    int staveBottom = 0;   // row of the bottom line there
    int staveHeight = 0;   // top line to bottom line
    bool stemUp = true;
    const CLocStaveParams* params = nullptr;
};

// The detectors of the articulation marks above and below a chord: fermata, the two bowing marks, accent,
// strong accent, tenuto and staccato. Each answers the mark bits it found (the first bit of its pair for the
// mark above the chord, the second for the one below; for the bowings the bracket 0x2 and the angle 0x1) and
// writes the box of every found mark into above or below (bracket, angle).
class MarkDetector {
public:
    static constexpr uint32_t kAngleBowing = 0x1;
    static constexpr uint32_t kBracketBowing = 0x2;
    static constexpr uint32_t kFermataAbove = 0x4;
    static constexpr uint32_t kFermataBelow = 0x8;
    static constexpr uint32_t kAccentAbove = 0x10;
    static constexpr uint32_t kAccentBelow = 0x20;
    static constexpr uint32_t kStrongAccentAbove = 0x40;
    static constexpr uint32_t kStrongAccentBelow = 0x80;
    static constexpr uint32_t kTenutoAbove = 0x100;
    static constexpr uint32_t kTenutoBelow = 0x200;
    static constexpr uint32_t kStaccatoAbove = 0x400;
    static constexpr uint32_t kStaccatoBelow = 0x800;

    // Bound to the page's run-length image, which gives the page size too.
    explicit MarkDetector(const CRleImage& image) : m_image(image) {}

    uint32_t FindFermata(const TMarkSearch& search, TShortRect& above, TShortRect& below);
    // The bracket (first box) and the angle (second box) of the bowing marks above the chord.
    uint32_t FindBowing(const TMarkSearch& search, TShortRect& bracket, TShortRect& angle);
    uint32_t FindAccent(const TMarkSearch& search, TShortRect& above, TShortRect& below);
    uint32_t FindStrongAccent(const TMarkSearch& search, TShortRect& above, TShortRect& below);
    uint32_t FindTenuto(const TMarkSearch& search, TShortRect& above, TShortRect& below);
    uint32_t FindStaccato(const TMarkSearch& search, TShortRect& above, TShortRect& below);

private:
    const CRleImage& m_image;
};
