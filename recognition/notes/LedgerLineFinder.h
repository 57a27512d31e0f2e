#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"

class CLocPageHub;
class CLocStaveParams;
struct TStave;

// One ledger line, or a run of ledger lines side by side, found in one row beyond a stave.
struct TLedgerSegment {
    int32_t x = 0; // the segment's box
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bandY = 0;      // mean top row of the dark bands that make up the segment
    int32_t referenceY = 0; // the line it was measured from: the stave's outer line, or the row before

    TBox Box() const { return TBox{x, y, width, height}; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // Joins other into this segment: the union of both boxes, and band y and reference y each the rounded
    // mean of the two.
    void Merge(const TLedgerSegment& other);
};

// The ledger lines stacked at one horizontal place, outward from the stave: per line the segment's x and
// width, y its band row, height 1.
using TLedgerColumn = std::vector<TBox>;

// Finds the ledger lines above or below one stave inside a horizontal range of the page: short, nearly solid
// horizontal bands at the first ledger position beyond the outer stave line, then, one line distance at a
// time, the rows further out until the page edge, the neighbouring stave or the end of the ink. The result
// is a list of columns. It keeps no state between calls.
class LedgerLineFinder {
public:
    // At most this many segments are collected in one call; a page of noise could otherwise multiply them
    // row after row.
    static constexpr int kMaxSegments = 1000;

    explicit LedgerLineFinder(CLocPageHub& hub) : m_hub(hub) {}

    // Appends to columns the columns of ledger lines found between page columns xStart and xEnd above the
    // stave (above true) or below it; the columns already held stay first. staveParams are the stave's
    // parameters as the hub holds them (their stave record gives the neighbouring staves).
    void FindLedgerLines(int xStart, int xEnd, bool above, const CLocStaveParams& staveParams,
                         std::vector<TLedgerColumn>& columns) const;

    // ---- Steps, public for the tests

    // The dark two-row bands of box (clipped to the page): their box (box's columns, first dark band's top
    // row to last dark band's bottom row) and their mean top row as band y; an empty segment when no band is
    // dark. The reference y is left 0 for the caller.
    TLedgerSegment ScanBands(const TBox& box, const CLocStaveParams& staveParams) const;
    // The segments of the first ledger row beyond the stave's outer line, left to right, appended to
    // segments.
    void ScanFirstRow(int xStart, int xEnd, bool above, const CLocStaveParams& staveParams,
                      std::vector<TLedgerSegment>& segments) const;
    // Follows every segment of the list (and every segment this appends) one line distance further out.
    void ExtendRows(std::vector<TLedgerSegment>& segments, const CLocStaveParams& staveParams) const;
    // True when a segment of a further row lies far enough from its reference line, on the page, and before
    // the near line of the next stave in its direction. staveNumber is the stave it was found at (-1: not
    // known, no neighbour is checked); spacing is that stave's line spacing.
    bool IsBeforeNeighbourStave(const TLedgerSegment& segment, int staveNumber, int spacing) const;
    // Appends to columns the segments grouped by overlapping column ranges, in list order.
    static void GroupIntoColumns(const std::vector<TLedgerSegment>& segments,
                                 std::vector<TLedgerColumn>& columns);

private:
    // box cut to the page; empty when nothing is left.
    TBox ClipToPage(const TBox& box) const;
    // Merges r into the current segment, or appends the current one (while the cap allows) and starts
    // again from r. False once the list is full.
    static bool Collect(TLedgerSegment& current, const TLedgerSegment& r,
                        std::vector<TLedgerSegment>& segments);
    static bool Append(const TLedgerSegment& segment, std::vector<TLedgerSegment>& segments);

    CLocPageHub& m_hub;
};
