#pragma once

#include <span>

struct TBox;
struct TLocSegment;
class CLocPageHub;
class CLocStaveParams;
class CRleImage;

// A beam handled as a straight sloped band: the line through two end points, the thickness of one beam and
// the number of beams stacked in the band. Every stem keeps one per end (the beam traced from that end),
// every beam group one for its whole line. The trace reaches the page's run-length image through its hub;
// without a hub or image every search answers "nothing found". A plain value record.
struct TLocBeamTrace {
    int present = 0; // a line is recorded
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int thickness = 0; // one beam's thickness; negative while the band lies above the traced edge
    int beamCount = 0;
    double slope = 0;     // dy/dx of the line
    double intercept = 0; // the fitted line's y at x = 0 (0 unless the edge fit set it)
    CLocPageHub* hub = nullptr;

    // ---- Record operations
    // Forgets the line; the hub stays.
    void Clear();
    // Forgets the line and binds the trace to owner. Clear(owner) is the same.
    void Init(CLocPageHub* owner);
    void Clear(CLocPageHub* owner) { Init(owner); }
    // A line of one beam from (ax0, ay0) to (ax1, ay1); the slope from the points (0 unless ax0 < ax1).
    void Set(int ax0, int ay0, int ax1, int ay1, int t);
    // Clears, binds owner and sets the line from the segment.
    void SetFromSegment(const TLocSegment& segment, CLocPageHub* owner);
    // The line's y at column x.
    int GetY(int x) const;
    // The y at column x of the line through (px, py) with the slope.
    static int LineYAt(int x, int px, int py, double lineSlope);
    // Vertical distance of point p from the line through q with the slope.
    static int DistanceToLine(int px, int py, int qx, int qy, double lineSlope);
    // True when two slopes are close enough to belong to one beam.
    static bool SlopesAgree(double a, double b);
    // Moves the ends to the columns a and b along the line through the old start point.
    void SetEnds(int a, int b);
    // The slope from the end points (unchanged for a vertical line).
    void RecomputeSlope();
    // Blends other's slope and intercept in, weighted by the two lines' lengths; answers other's length.
    int MergeLine(const TLocBeamTrace& other);
    // Orders the ends left to right and moves a band lying above the line below it (thickness positive).
    void Normalize();
    // Re-estimates the beam count of a band of several beams from the stave's mean beam thickness; true
    // when the count changed.
    bool AdjustBeamCount(const CLocStaveParams& params);

    // ---- Tracing and joining
    // Traces a beam from a stem tip at (x, y) toward the column xTarget, downward when y < yTarget and upward
    // otherwise: follows the beam's edge, measures the band and fits the line. True (and present) when a
    // beam at least a third of the stave height long was found; a long trace teaches the stave its beam
    // thickness.
    bool TraceFrom(int x, int y, int xTarget, int yTarget, CLocStaveParams& params);
    // Builds a stem end's trace from the traces of its two sides (left traced leftwards, right rightwards);
    // answers present.
    bool JoinSides(TLocBeamTrace left, const TLocBeamTrace& right);
    // Joins the trace of another stem into this group line when the two lie on one beam within tolerance
    // columns of each other; the line then covers both. True when joined.
    bool TryJoin(const TLocBeamTrace& other, int tolerance, const CLocStaveParams& params);
    // True when the column between the line and the box is black (squares of one spacing every half spacing
    // each at least 650 per mille black), the box lying within two spacings of the line.
    bool ReachesBox(const TBox& box, const CLocStaveParams& params) const;
    // True when the box is mostly black (at least 5/8; boxes under 3 pixels wide or tall always pass).
    bool IsBoxBlack(const TBox& box) const;

    // The run-length image the trace reads; null without a hub or image.
    const CRleImage* GetImage() const;

private:
    // Follows the beam's edge column by column into edge; answers the number of columns traced. The first
    // column's edge must lie between y and yTarget.
    int TraceEdge(const CRleImage& image, int x, int y, int yTarget, int step, bool down, std::span<int> edge,
                  const CLocStaveParams& params) const;
    // Measures the band's thickness and beam count along the traced edge; may shorten n. False when the
    // band is no beam.
    bool MeasureThickness(const CRleImage& image, int x, int step, std::span<const int> edge, int& n,
                          const CLocStaveParams& params);
    // Fits the slope and intercept to the traced edge by windows of 5 columns; may shorten n.
    void FitEdge(int x, int step, std::span<const int> edge, int& n, const CLocStaveParams& params);
};

// The thinnest band accepted as a beam on the stave: the largest of 3/10 of the stave's line band, a quarter
// spacing and half the stave's mean beam thickness.
int ExpectedBeamThickness(const CLocStaveParams& params);

// Least squares line through the n points (firstX + i * xStep, ys[i]); slope and intercept 0 when the points
// do not determine a line.
void FitLine(int firstX, int xStep, std::span<const int> ys, double& slope, double& intercept);

// The black of a band height rows tall whose top follows the line from (x, y) with the slope, per column.
struct TLineBlack {
    int columns = 0; // columns measured (the band is cut at the page's right edge)
    int total = 0;
    int min = 0;
    int max = 0;
    int mean = 0; // rounded
};
// Measures the band column by column; perColumn, when not empty, receives the first columns' counts.
TLineBlack ColumnBlackAlongLine(const CRleImage& image, int x, int y, int width, int height, double slope,
                                std::span<int> perColumn = {});

// Looks for a beam band stacked beside the rows yFrom .. yTo between the columns xFrom and xTo along the
// slope. On a find yFrom and yTo move by the band's shift, yOut receives the band's far edge and the answer
// is true; the band must then run on for most of twice the distance from xFrom to xTo.
bool ProbeStackedBeam(const CRleImage& image, int& yFrom, int& yTo, int& yOut, int xFrom, int xTo,
                      double slope);

// Rounds a product with a real number: truncated toward zero after adding 0.5.
int RoundedProduct(double value);

// The stave measures the beam code reads from the parameters: line spacing, line count, the stave's line band
// (summed thickness of its lines) and height. All 0 without a stave.
struct TBeamStaveMeasures {
    int spacing = 0;
    int lines = 0;
    int lineBand = 0;
    int height = 0;
};
TBeamStaveMeasures BeamStaveMeasures(const CLocStaveParams& params);

// The black run or white gap holding a pixel, as [start, end) along its column or row; a pixel outside the
// page lies in an empty white gap.
struct TImageRun {
    bool black = false;
    int start = 0;
    int end = 0;
};
TImageRun ColumnRunAt(const CRleImage& image, int x, int y);
TImageRun RowRunAt(const CRleImage& image, int x, int y);
// Black pixels of the box, clipped to the page first.
int CountBlackInBox(const CRleImage& image, const TBox& box);
