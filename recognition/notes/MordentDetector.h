#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recognition/engine/ShortRect.h"

class CLocStaveParams;
class CRleImage;

// One column of a traced stroke: the rows of its run, top first, bottom exclusive.
struct TMordentColumn {
    int16_t top = 0;
    int16_t bottom = 0;
    bool operator==(const TMordentColumn&) const = default;
};

// Looks above and below a chord for a mordent sign (a short wavy stroke) and tells whether a vertical stroke
// crosses its middle. One detector serves one chord; it is built on the page's run-length image and the
// chord's stave.
//
// The search walks outward from the chord along one column, traces every ink object it meets as a thin
// horizontal stroke (TraceStroke) and scores the stroke's upper and lower outlines for an alternating wave
// (ScoreProfile). Strokes traced once in a call are not traced again. Defined in MordentDetector.cpp (the
// search and the trace) and MordentScore.cpp (the outline score).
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

    // Searches upward from the chord box's top edge, then downward from its bottom edge, and when both fail
    // from the end of the stem's ink in the stem's direction (-1 up, +1 down; any other value: no such
    // retry). True when a mordent was found: its kind, side and rectangle are then set. The strokes traced
    // are forgotten at the end.
    bool FindAtChord(const TShortRect& chordBox, const TShortRect& stemBox, int direction);
    // Searches upward from the box's top edge (direction <= 0) and, unless found there, downward from its
    // bottom edge (direction >= 0); the strokes traced in this call are forgotten at its end unless keepList
    // is set.
    bool FindAtBox(const TShortRect& box, int direction, bool keepList);
    // Forgets the strokes traced so far.
    void ClearTraced() { m_traced.clear(); }

    int GetKind() const { return m_kind; }
    // True when the mordent lies above the chord.
    bool IsAbove() const { return m_above; }
    const TShortRect& GetRect() const { return m_rect; }

    // The stroke through the black pixel (x, y), followed column by column to both sides: true when it is
    // at least d and at most 2.5 d wide and at most 2.1 d tall (d the stave's spacing). Its rectangle and
    // its columns (left to right) are then kept; otherwise both are empty.
    bool TraceStroke(int x, int y);
    const TShortRect& GetStroke() const { return m_stroke; }
    const std::vector<TMordentColumn>& GetProfile() const { return m_profile; }

    // Looks for a vertical stroke through the middle of a traced stroke (columns reaching its full height
    // between 35 % and 60 % of its width) and, when there is one, replaces its columns by the mean of the
    // columns beside it. Answers kCrossed when it found one, else kPlain.
    static int RemoveCrossingStroke(std::vector<TMordentColumn>& profile, const TShortRect& stroke);
    // How much the outlines of a stroke (its columns from page column left on) look like a mordent's wave,
    // 0 to 1; spacing sets the noise distance. A mordent scores at least 0.89.
    static double ScoreProfile(std::span<const TMordentColumn> profile, int left, int spacing);

private:
    // The score in per mille of twice its value (count score + order score), so that the acceptance test
    // is exact.
    static int ScoreSum(std::span<const TMordentColumn> profile, int left, int spacing);
    // Reads the stave's spacing and mean line thickness; false when the stave gives no usable spacing.
    bool ReadStave();
    // Walks from (x, y) in the direction (-1 up, +1 down) until it finds a mordent or leaves the reach.
    bool SearchFrom(int x, int y, int direction);
    // The stem box grown to the ends of its stem's ink in the direction; false when its edge did not move
    // outward.
    bool ExtendStemBox(TShortRect& box, int direction) const;
    // The run (true) or gap (false) of column x holding row y, as [start, end).
    bool ColumnSpan(int x, int y, int& start, int& end) const;
    // True when the run [top, bottom) of column x is no thicker than a stave line and holds one.
    bool IsStaveLineRun(int x, int top, int bottom) const;
    bool IsTooLarge(const TShortRect& rect) const;
    bool WasTraced(const TShortRect& rect) const;

    const CRleImage& m_image;
    const CLocStaveParams& m_params;
    int m_kind = kNothing;
    bool m_above = false;
    TShortRect m_rect;
    int m_spacing = 0;       // d
    int m_lineThickness = 0; // L, the mean thickness of one stave line
    TShortRect m_stroke;
    std::vector<TMordentColumn> m_profile;
    std::vector<TShortRect> m_traced;
};
