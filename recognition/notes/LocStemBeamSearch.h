#pragma once

#include <span>

#include "recognition/engine/LocSegment.h"

class CLocPageHub;
class CLocStaveParams;
class CLocStem;
class CRleImage;
struct TLocBeamTrace;

// A band with its fill: black pixels x 1000 / (thickness x columns), -1 when nothing was found or the band
// could not be measured (it leaves the page). A candidate that passed the outer-band test also carries the
// fill of the band beyond it.
struct TLocScoredSegment {
    TLocSegment segment;
    int fill = -1;
    int outerFill = -1;

    bool IsFound() const { return fill >= 0; }
};

// The search for the beams at a stem's two ends by their slope, the second way of finding them beside the
// traces from the stem's edges. For each end it probes short horizontal bands beside the stem's tip, turns
// the best probe through a table of slopes up to 38 degrees, follows the sloped band outwards both ways and
// checks that the band beyond the beam is white. Made on the stack for one stem.
//
// Every band is measured only when its bounding box lies inside the page; a band outside counts as not
// found. Defined in LocStemBeamSearch.cpp (the search per end, the probe, the slope and the outer band) and
// LocStemBeamExtend.cpp (following a found band outwards and cutting it at a gap).
class CLocStemBeamSearch {
public:
    // Slopes tried by the slope search: the tangents of 0, 2, ..., 38 degrees.
    static constexpr int kSlopeCount = 20;

    CLocStemBeamSearch(const CLocStem& stem, CLocPageHub* hub, const CLocStaveParams& params);

    // The beam line at the top end into top and at the bottom end into bottom, each bound to the hub; a line
    // that is not found is left cleared. When both ends have a line only the longer stays (the bottom one
    // on equal lengths).
    void FindEndBeams(TLocBeamTrace& top, TLocBeamTrace& bottom);

    // ---- Steps of the search (end: 0 top, 1 bottom)
    // The best beam band at an end over four band thicknesses, or nothing.
    TLocScoredSegment SearchEnd(int end);
    // The beam band at an end for one thickness: probe, slope, extension (fill 0), or nothing when any
    // step fails or the extended band is shorter than two spacings.
    TLocScoredSegment FindSegment(int end, int thickness);
    // The blackest horizontal band one spacing long beside the stem's tip, or nothing when none is black
    // enough or the best one holds no more black than a piece of stave line.
    TLocScoredSegment ProbeAtStemEnd(int thickness, int end);
    // True when the band holds less than 1.6 times the black of a one-spacing piece of stave line (always
    // true without that measure, false for a band outside the page).
    bool IsLineLike(const TLocSegment& segment) const;
    // The probe turned through the slope table about pivots near the tip, cut back to the probe's columns.
    TLocScoredSegment SearchSlope(const TLocScoredSegment& probe, int end);
    // The band followed outwards from both of its ends (fill 0).
    TLocScoredSegment ExtendBothEnds(const TLocScoredSegment& band, int end);
    // The piece two thirds of a spacing long at the band's left (side 0) or right (side 1) end, measured.
    TLocScoredSegment EndPiece(const TLocScoredSegment& band, int side);
    // Walks the piece outwards (direction -1 left, +1 right) while the shifted band stays black, then cuts
    // the walked band where its black ends.
    TLocScoredSegment FollowBeam(const TLocScoredSegment& piece, int end, int direction);
    // The answer of a walk: the piece when the walk never moved, else the result cut at its first gap
    // measured against the piece's mean black per 3-column slice.
    TLocScoredSegment TrimAtGap(const TLocScoredSegment& piece, const TLocScoredSegment& current,
                                const TLocScoredSegment& result);
    // The segment cut at the first 3-column slice from its middle outwards (direction -1 or +1) that holds
    // less than 80 % of the mean black m; fill -1.
    TLocScoredSegment CutAtGap(const TLocScoredSegment& segment, int m, int direction);
    // The band with its fill and the fill of the band one thickness beyond it (above at the top end, below
    // at the bottom end), when that outer band is white enough in both halves; else nothing.
    TLocScoredSegment CheckOuterBand(const TLocScoredSegment& band, int end);
    // The best of the candidates: clearly blacker, else clearly longer (by more than tolerance), else
    // thicker; nothing for an empty list.
    static TLocScoredSegment PickBest(std::span<const TLocScoredSegment> candidates, int tolerance);

    // The band's fill, -1 when it leaves the page, is wider than a band can be measured, or has no area.
    int MeasureFill(const TLocSegment& segment) const;

private:
    // Black pixels of the band, -1 when it cannot be measured.
    int CountBandBlack(const TLocSegment& segment) const;
    bool IsInsidePage(const TLocSegment& segment) const;
    int Spacing() const;

    const CLocStem& m_stem;
    CLocPageHub* m_hub;
    const CLocStaveParams& m_params;
    const CRleImage* m_image = nullptr; // null: every search finds nothing
};
