#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recognition/engine/ArcheInfo.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"

class CEnding;
class CLocPageHub;
class CProgressDlg;
class CRecogPageResult;
class CTuplet;
struct PageImage;
struct TStave;
struct TStaveTable;

// The measures of one stave that the long-symbol searches work in, all in page pixels (y grows downwards):
// x0 and x1 the stave's left and right end, y0 its top line's y at x0, slope the change of y per column, H
// the stave height (top line to bottom line), S the line spacing, T the summed thickness of its L lines, W
// the running mean head width and B the running mean beam thickness. Products of the slope and a distance
// are truncated toward zero.
struct TLongStaveGeometry {
    int x0 = 0;
    int x1 = 0;
    int y0 = 0;
    double slope = 0;
    int H = 0;
    int S = 0;
    int T = 0;
    int L = 5;
    int W = 0;
    int B = 0;
    int pageWidth = 0;
    int pageHeight = 0;

    int TopLineY(int x) const { return int(double(x - x0) * slope) + y0; }
    int BottomLineY(int x) const { return TopLineY(x) + H; }
    // The measures of the stave that params describe; all 0 when params hold no stave.
    static TLongStaveGeometry Of(const CLocStaveParams& params);
};

// A horizontal black run that the row scan hands to the searches: the columns x0 .. x1 - 1 of row y.
struct TArcSegment {
    int x0 = 0;
    int y = 0;
    int x1 = 0;

    int Middle() const { return (x0 + x1) / 2; }
};

// The long-symbol localiser of a page: slurs, ties, hairpins, tuplets, endings and pedal brackets, which
// run across the notes. The hub creates one for its life; per page it runs Localize (the long-symbol stage),
// then ApplyToPage (the apply stage) and Reset (the clean-up stage).
//
// Every stave band is scanned row by row, top-down and bottom-up; each horizontal run longer than a head
// width is tried as a piece of an ending, a tuplet bracket, a hairpin or an arc. Ties are also searched
// directly between note heads of one staff position, and tuplets over and under beam groups. Every
// rectangle is right and bottom exclusive. Defined, by topic, in LocLongLocalizer.cpp (band scan, dispatch,
// hand-over), LocLongArcTrace.cpp (arc end tracers, anchoring on heads, box refinement), LocLongArcs.cpp
// (arc searches, shape tests, merging and clean-up), LocLongHeadTies.cpp (ties between heads),
// LocLongHairpins.cpp (hairpins), LocLongTuplets.cpp (tuplets) and LocLongEndings.cpp (endings and pedal
// brackets).
class CLocLongLocalizer {
public:
    CLocLongLocalizer(CRleImage* image, CLocPageHub* hub);
    virtual ~CLocLongLocalizer();
    CLocLongLocalizer(const CLocLongLocalizer&) = delete;
    CLocLongLocalizer& operator=(const CLocLongLocalizer&) = delete;

    // ---- The hub's entry points

    // Searches the page whose staves the table lists. passThrough reaches every arc's hand-over unchanged.
    void Localize(const TStaveTable& staveTable, const void* passThrough = nullptr);
    // Puts everything found into the page result: the arcs (two passes), the tuplets by kind, the endings.
    void ApplyToPage(CRecogPageResult& pageResult, int cursor);
    // Forgets the page: deletes every arc, tuplet and ending.
    void Reset();
    // The first tuplet that reaches the score and whose number covers the rectangle; null when none.
    const CTuplet* FindTupletAtBox(const TPixelRect& rect) const;
    // Takes the first beam-group tuplet that reaches the score and whose number covers the rectangle out of
    // the tuplets, and deletes it.
    void RemoveBeamTupletAtBox(const TPixelRect& rect);

    // Program setting 517 "Tuplets": tuplets are searched (on by default; the hub sets it from the job).
    void SetTupletSearch(bool on) { m_tupletSearch = on; }
    bool IsTupletSearch() const { return m_tupletSearch; }

    CLocPageHub* GetHub() const { return m_hub; }
    CRleImage* GetImage() const { return m_image; }
    const std::vector<std::unique_ptr<CArcheInfo>>& GetArcs() const { return m_arcs; }
    const std::vector<std::unique_ptr<CTuplet>>& GetTuplets() const { return m_tuplets; }
    const std::vector<std::unique_ptr<CEnding>>& GetEndings() const { return m_endings; }

    // ---- The searches' steps, public so that the tests can drive them one at a time. They work on the
    // stave being searched (SelectStave), whose measures Geometry() gives.

    // Makes stave i (0-based) the stave being searched: copies its parameters from the hub.
    void SelectStave(int i);
    int GetStaveIndex() const { return m_staveIndex; }
    int GetStaveCount() const { return m_staveCount; }
    const TLongStaveGeometry& Geometry() const { return m_geometry; }
    const CLocStaveParams& Params() const { return m_params; }
    // The measures of stave i, read from its record in the hub.
    TLongStaveGeometry GeometryOfStave(int i) const;
    // Stave i of the page is not its system's first.
    bool HasStaveAboveInSystem(int i) const;
    // The vertical search band of stave i: [upper, lower).
    void GetSearchBand(int i, int& upper, int& lower) const;

    // Scans the rows of the band [left, right) x [top, bottom) top-down, then bottom-up.
    void ScanStaveBand(int left, int top, int right, int bottom);
    // One segment of the row scan, tried as an ending, a tuplet bracket, a hairpin and an arc in turn.
    void ClassifySegment(const TArcSegment& segment, bool topDown);

    // ---- The dispatch's tries (frame; added with ClassifySegment). Each try ClassifySegment makes goes
    // through TrySegment, which runs the search named: FindEnding, TryBracketTuplet, FindCrescendo,
    // FindDecrescendo or FindArc in the pass's direction. The answer is whether the search found its
    // symbol; only the hairpin tries' answers steer the dispatch. Virtual so that the tests can watch which
    // tries a segment reaches.
    enum class ESegmentTry { Ending, TupletBracket, Crescendo, Decrescendo, Arc };
    virtual bool TrySegment(ESegmentTry what, TArcSegment& segment, bool topDown);
    // ---- (end of the dispatch's tries)

    // -- Arcs (LocLongArcs.cpp)

    // Tries the segment as the middle of a slur or tie: arched in the top-down pass, sagging bottom-up.
    void FindArc(const TArcSegment& segment, bool topDown);
    // After all staves: drops the arcs above the first stave that explain nothing and the pairs of opposite
    // arcs that share an end.
    void CleanUpArcs();
    // The stave a point belongs to, starting from stave (direction > 0: the point may belong to the stave
    // above; < 0: to the one below), clamped to the page's staves.
    int FindStaveOfPoint(int stave, int direction, int x, int y) const;
    // True when the rectangle lies inside the box, grown by 10 pixels on every side, of a tuplet that has
    // both bracket halves.
    bool IsInsideTupletBox(const TPixelRect& rect) const;
    // The shape tests; true rejects.
    bool IsThickSegment(const TArcSegment& segment) const;
    bool IsThickArc(const CArcheInfo& arc) const;
    bool RejectsOutsideShape(const CArcheInfo& arc);
    bool RejectsInStaveShape(const CArcheInfo& arc);
    // Merges the new arc into a known slur or tie; true when the new arc is dropped (it was merged or is a
    // duplicate). inStave adds the merge by ends of the in-stave searches.
    bool MergeWithKnownArcs(CArcheInfo& arc, bool inStave);
    // (Helper B2's addition.) The steps of an arc search after its ends were traced and anchored: the flat
    // test (a flat sagging candidate outside the stave goes to the pedal-bracket test), the width and gap
    // tests, the box, kind and stave, the merging, the shape tests and the curved-bracket test. True when the
    // arc was appended to the arcs.
    bool KeepTracedArc(const TArcSegment& segment, bool sagging, bool inStave, CArcheInfo& arc);

    // -- Arc end tracers and anchoring (LocLongArcTrace.cpp)

    // Traces the two ends of an arc from the segment: sagging arcs upwards, arched ones downwards; inStave
    // uses the in-stave walkers. False when either end cannot be traced.
    bool TraceArcEnds(const TArcSegment& segment, bool sagging, bool inStave, CArcheInfo& arc);
    // Moves the arc's ends onto the strokes leaving the best pair of note heads under (over) the segment.
    void AnchorEndsOnHeads(const TArcSegment& segment, CArcheInfo& arc);
    // Fits the box's far edge to the curve (arched: its bottom; sagging: its top).
    void RefineBox(CArcheInfo& arc) const;

    // ---- Added for the arc end tracers and anchoring (LocLongArcTrace.cpp): the contour traces that
    // leave a note head and the black-path test between two points.

    // A trace of the contour of a stroke leaving a note head: where it started and ended, and how it ended
    // (3 the front grew as tall as a head, 2 it reached a stave line, 0 it died).
    struct TContourTrace {
        CArcheInfo::SPoint start;
        CArcheInfo::SPoint end;
        int code = 0;
    };
    // The traces of the box at a head that end on a head, a stem or a stave line: one from every black column
    // run not yet visited, scanning the columns from the side nearer the other head, each moving column by
    // column away from its head (away: +1 rightwards, -1 leftwards) inside region.
    void TraceHeadContours(const TPixelRect& box, int away, const TPixelRect& region,
                           std::vector<TContourTrace>& traces);
    // True when a path of touching black column runs inside region leads from the black pixel from, column
    // by column, to a column run holding to.
    bool IsBlackPathBetween(const CArcheInfo::SPoint& from, const CArcheInfo::SPoint& to,
                            const TPixelRect& region);
    // ---- (end of the tracers' additions)

    // -- Ties between note heads (LocLongHeadTies.cpp)

    // Searches ties between pairs of heads of one staff position of the stave being searched.
    void FindTiesBetweenNotes();
    // The short-tie net's class for the square of the page around the box: 207 a tie below the heads, 208
    // one above, anything else no tie. Virtual so that the tests can stand in for the net.
    virtual int ClassifyShortTie(const TPixelRect& square) const;

    // -- Hairpins (LocLongHairpins.cpp)

    bool FindCrescendo(TArcSegment& segment);
    bool FindDecrescendo(TArcSegment& segment);
    bool CheckCrescendoShape(const CArcheInfo& hairpin) const;
    bool CheckDecrescendoShape(const CArcheInfo& hairpin) const;
    // True rejects; otherwise sets the hairpin's stave.
    bool AssignHairpinStave(CArcheInfo& hairpin) const;
    // True when another hairpin of the same kind covers at least half of both and is at least as large (of
    // two equal ones, the later is the duplicate).
    bool IsDuplicateHairpin(size_t index) const;
    // Gives each hairpin that a dynamic mark stands just before its start column: the hairpin starts at the
    // mark's chord, not at the next chord right of the mark.
    void AnchorHairpinsAfterDynamics();
    // Puts each hairpin broken over a line end into the score as one: a piece that runs past the last chord
    // of its line and a piece of the same kind on the same stave of the next system that starts before that
    // line's first chord. Both pieces count as applied. usable(i) says whether arc i may reach the score.
    void JoinBrokenHairpins(CRecogPageResult& pageResult, int cursor,
                            const std::function<bool(size_t)>& usable);
    // The same for slurs: a slur piece running past the last chord of its line and one bending the same way
    // on the same stave of the next system, starting before that line's first chord, become one slur from
    // the first piece's chord to the second piece's.
    void JoinBrokenSlurs(CRecogPageResult& pageResult, int cursor, const std::function<bool(size_t)>& usable);
    // Run before the ties: joins a slur piece running past the last chord of its line to a piece on the
    // same stave of the next system that starts before that line's first chord and arcs on past it. Such a
    // continuation is no tie's (a tie's ends at the line's first head), so the short first piece, which the
    // tie pass would take as a half tie going on to the next line, is the slur's start.
    void JoinSlursArcingOnPastLineStart(CRecogPageResult& pageResult, int cursor,
                                        const std::function<bool(size_t)>& usable);
    // The pairing both share: every arc not yet applied for which open(i) holds and whose extent runs past
    // the last chord of its line is joined (join(i, j)) to the leftmost open arc j that continues(i, j), lies
    // on the same stave of the next system and whose extent starts before that line's first chord; when no
    // open arc does, to the leftmost such arc already applied for which shared(j) holds. Both count as
    // applied then (join sees the second's applied flag as it was).
    void JoinPiecesOverLineEnds(CRecogPageResult& pageResult, int cursor,
                                const std::function<bool(size_t)>& open,
                                const std::function<TPixelRect(const CArcheInfo&)>& extent,
                                const std::function<bool(size_t, size_t)>& continues,
                                const std::function<void(size_t, size_t)>& join,
                                const std::function<bool(size_t)>& shared = {});

    // -- Tuplets (LocLongTuplets.cpp)

    void FindBeamTuplets();
    bool FindBeamTuplet(int x0, int y0, int x1, int y1, int thickness, int group, CTuplet& tuplet);
    // A square bracket around a beam group's number, within the columns [spanLeft, spanRight): its line
    // runs from beside the number on each side to a hook at its outer end. left and right become the
    // bracket's halves in the number's rows; false when either half is missing.
    bool FindBracketAroundNumber(const TPixelRect& number, const TLongStaveGeometry& g, int spanLeft,
                                 int spanRight, TPixelRect& left, TPixelRect& right) const;
    void TryBracketTuplet(const TArcSegment& segment);
    void FindBracketTuplet(const TArcSegment& segment);
    // The longest vertical stroke leaving row y in the columns [x0, x1); down is set when it points down.
    int MeasureHook(int x0, int x1, int y, bool& down) const;
    // Extends the segment along its row; gapCrossing steps over small white gaps (the ending search). The
    // ends' (x, row) come back in left and right when given.
    TArcSegment ExtendLine(const TArcSegment& segment, bool gapCrossing, CArcheInfo::SPoint* left = nullptr,
                           CArcheInfo::SPoint* right = nullptr) const;
    void AddTupletHalf(std::unique_ptr<CTuplet> tuplet);
    void FindTupletsBesideNumbers();
    void CompleteTuplets();
    void RemoveArcsUnderTuplets();
    // True when the arc is the curved bracket of a tuplet (a tuplet is then filed or matched).
    bool FindArcTuplet(const CArcheInfo& arc);
    // The number 2 .. 10 read in the search box (result: its box), or -1.
    int ReadNumber(TPixelRect& result, const TPixelRect& searchBox, int direction,
                   const CLocStaveParams& params, bool singleDigit);
    bool IsTupletApplicable(size_t index) const;
    void ApplyTuplets(CRecogPageResult& pageResult, int cursor, int kind);
    // Reads text in the box with the page's text recogniser: the recognised characters, left to right.
    // Virtual so that the tests can stand in for the recogniser.
    struct TReadChar {
        std::string text; // the character, UTF-8 ("*" for a glyph not recognised)
        TPixelRect box;
    };
    virtual std::vector<TReadChar> ReadText(const TPixelRect& box) const;
    // Reads the box as ReadText does, on a copy whose stave-line pixels are erased: the pixels of a column
    // run through a line row that is no thicker than a line. A digit crossed or touched by a line is one
    // glyph with the line, which the text recogniser cannot cut out; its own strokes are thicker where
    // they meet the line and stay.
    virtual std::vector<TReadChar> ReadTextOffLines(const TPixelRect& box,
                                                    const CLocStaveParams& params) const;
    // The box of the page (inside the page) as a 1-bit image of its own with the stave's line pixels
    // erased as ReadTextOffLines reads it; null without a page or stave.
    using TPageCopy = std::unique_ptr<PageImage, void (*)(PageImage*)>;
    TPageCopy CopyOffLines(const TPixelRect& box, const CLocStaveParams& params) const;

    // -- Endings and pedal brackets (LocLongEndings.cpp)

    bool FindEnding(const TArcSegment& segment);
    void ReadEndingNumbers(CEnding& ending) const;
    bool HasSecondLine(const TPixelRect& box) const;
    int MeanLineThickness(int x0, int y, int x1, const TLongStaveGeometry& geometry) const;
    bool IsInsideEnding(const TPixelRect& box) const;
    // True when the hub's long-pedal manager took the box as a pedal bracket.
    bool TestPedalBracket(const TPixelRect& box, int stave);

protected:
    // ---- Endings and pedal brackets (LocLongEndings.cpp): the pedal-line test of a box with the parameters
    // of the stave; on acceptance rect and notches receive the traced line and its change notches. Virtual so
    // that the tests can answer for the tracer.
    virtual bool TracePedalLine(const TPixelRect& box, int stave, TPixelRect& rect,
                                std::vector<int32_t>& notches) const;
    // True when rect reaches the top line of the stave after stave (at its ends or centre column).
    bool ReachesNextStave(const TPixelRect& rect, int stave) const;

    CRleImage* m_image;              // the page's run-length image (borrowed)
    CLocStaveParams m_params;        // the stave being searched, copied from its record
    TLongStaveGeometry m_geometry;   // its measures
    const TStave* m_stave = nullptr; // its stave record
    const TStaveTable* m_staveTable = nullptr;
    int m_staveIndex = 0;
    int m_staveCount = 0;
    std::vector<std::unique_ptr<CArcheInfo>> m_arcs;
    std::vector<std::unique_ptr<CTuplet>> m_tuplets;
    std::vector<std::unique_ptr<CEnding>> m_endings;
    CLocPageHub* m_hub;
    // Scratch sets of contour tracing (column runs as first and last row), cleared before each use.
    std::vector<TRunInterval> m_contourA;
    std::vector<TRunInterval> m_contourB;
    std::vector<TRunInterval> m_rowSetA;
    std::vector<TRunInterval> m_rowSetB;
    int m_minArcGap = 0;    // W / 2 of the stave being searched (ScanStaveBand)
    int m_endTolerance = 0; // 2W, set by the outside end tracers
    const void* m_passThrough = nullptr;
    bool m_tupletSearch = true;
};
