#pragma once

#include <cstdint>
#include <span>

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

    // The bands the detectors measure, clipped to the page (empty when nothing is left), over the chord
    // box's columns. Fermata: beyond the stave's outer line or the chord, whichever is farther out.
    // Accent and strong accent: from that far line 6s out to the chord itself. Tenuto: 3s from the chord.
    // Staccato: s + (s + 1) / 2 from the chord. Bowing: the fermata's band above for the bracket, the
    // accent's band above for the angle.
    TShortRect FermataBand(const TMarkSearch& search, bool above) const;
    TShortRect AccentBand(const TMarkSearch& search, bool above) const;
    TShortRect TenutoBand(const TMarkSearch& search, bool above) const;
    TShortRect StaccatoBand(const TMarkSearch& search, bool above) const;

    // The mean run widths of the two legs of a traced arch (both -1 when the legs are hardly apart).
    struct TLegWidths {
        int left = 0;
        int right = 0;
    };

    // Shape tests shared by the detectors; every band is a page-clipped band of the chord's columns, s the
    // stave's summed line thickness and t its mean head width. The legs and arms are kept in the stave's
    // scratch buffers 4 and 5.
    // Two legs meeting in a narrow point, opening away from it (legsDown: the point on top).
    bool TraceArch(const TShortRect& band, int s, int t, bool legsDown, const CLocStaveParams& params,
                   TShortRect& result, TLegWidths& widths) const;
    // An arch with a dot inside: a fermata; the result reaches over the dot.
    bool TraceFermata(const TShortRect& band, int s, int t, bool legsDown, const CLocStaveParams& params,
                      TShortRect& result, TLegWidths& widths) const;
    // Two arms meeting at a point on the right: an accent.
    bool TraceAngle(const TShortRect& band, int s, int t, const CLocStaveParams& params,
                    TShortRect& result) const;
    // A short horizontal bar (tenuto), searched from the chord's side of the band outward; stave lines
    // take no part.
    bool FindBar(const TShortRect& band, const TShortRect& chordBox, int s, int t, bool downward,
                 const CLocStaveParams& params, TShortRect& result) const;
    // A bar with a leg hanging down at each end (the bracket bowing), searched from the band's bottom up.
    bool FindBracket(const TShortRect& band, int t, const CLocStaveParams& params, TShortRect& result) const;

    // Column probes over x0..x1 from row y: the column whose black run through row y reaches farthest below
    // it (downward) or above it; runs of limit rows or more count as 0. direction -1: the first greatest
    // from the left; +1: the last; 0: from the middle outward, the first greatest. x0 when none reaches.
    int ProbeColumns(int x0, int x1, int y, int limit, bool downward, int direction) const;

private:
    // The arch trace; fermata switches to the fermata's limits and its dot.
    bool TraceArchShape(const TShortRect& band, int s, int t, bool legsDown, bool fermata,
                        const CLocStaveParams& params, TShortRect& result, TLegWidths& widths) const;
    // A band over the chord's columns from row first up to, not including, row last, clipped to the page.
    TShortRect Band(const TMarkSearch& search, int64_t first, int64_t last) const;
    // The black run of row y (column x) holding x (row y): its first and one-past-last pixel; false on white
    // or off the page.
    bool RowRun(int x, int y, int& left, int& right) const;
    bool ColumnRun(int x, int y, int& top, int& bottom) const;
    std::span<int16_t> Buffer(const CLocStaveParams& params, int n) const;

    const CRleImage& m_image;
};
