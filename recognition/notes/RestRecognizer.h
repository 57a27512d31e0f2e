#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/Stave.h"

class CLocPageHub;
class CLocStave;
class CRleImage;
struct TStaveTable;

// Decides whether a candidate box of the symbol dispatcher is a rest: block rests (whole and half) by their
// solid block against the stave lines, quarter to thirty-second rests by their shape tests, and a second
// opinion from the rests net for what the dispatcher leaves over.
//
// Defined in RestRecognizer.cpp (preparation, box fitting, block rests), RestShapes.cpp (the four shape
// tests and their measures), RestParts.cpp (the stem trace and the flag-ball finders) and RestNet.cpp (the
// rests net's opinion).
class CRestRecognizer {
public:
    // Rest codes: the note-value codes of the score's duration chunks.
    static constexpr int kWholeRest = 2;
    static constexpr int kHalfRest = 3;
    static constexpr int kQuarterRest = 4;
    static constexpr int kEighthRest = 5;
    static constexpr int kSixteenthRest = 6;
    static constexpr int kThirtySecondRest = 7;
    static constexpr int kNoRestByNet = 15; // the rests net's answer "no rest"
    // A block the rests net names is refused when taller than this many spacings: whole and half rests are
    // about half a spacing high, and a missed filled note head (over a spacing high) is named a block too.
    static constexpr int kMaxNetBlockHeightSpacings = 1;

    // A flag ball (or the stem) of a flag rest: its box (right and bottom exclusive) and its measures.
    struct TPart {
        TPixelRect box;
        double height = 0; // spacings
        double width = 0;  // spacings
        double fill = 0;   // black / (height x width) in pixels
        bool IsEmpty() const { return box.IsEmpty(); }
    };
    // The measures one shape test keeps for its candidate.
    struct TShapeMeasures {
        double aspect = 0;
        double heightRatio = 0;
        double openColumns = 0;
        double openRows = 0;
        double score = 0;
    };
    // The quarter test's further measures.
    struct TQuarterMeasures {
        double lowerShelfOffset = 0, lowerShelfInk = 0;
        double thinRowOffset = 0, thinRowInk = 0;
        double upperShelfOffset = 0, upperShelfInk = 0;
        double lastPeakColumn = 0, peakHeight = 0;
        int peakSpread = 0; // columns between the first and the last peak column
        double peakDip = 0; // (P - the largest rising count below the peak) / P
        double verticalStroke = 0;
    };

    // hub, rleImage, staves: the page's hub, run-length page and stave table; scratch: the dispatcher's band
    // buffer (one entry per page column). None is owned.
    CRestRecognizer(CLocPageHub& hub, CRleImage& rleImage, const TStaveTable& staves,
                    std::span<int16_t> scratch);

    // True when rect (right and bottom exclusive) holds a rest of stave `stave`: code is the rest code 2 to 7
    // (0 when refused); rect becomes the fitted box for the shape tests. confidence is the last shape score
    // x 100, 0 when no shape test scored.
    bool Recognize(TPixelRect& rect, int stave, int& code, int& confidence);
    // The rests net's opinion of box on stave: the net's record with the candidate's box, or an all-zero
    // record when refused; code the rest code 2 to 7 or 15.
    sagacor::SymbolData ConfirmWithRestsNet(const TBox& box, const CLocStave& stave, int& code);
    // The second half of ConfirmWithRestsNet: turns the net's record for box into the answer (the record's
    // box becomes box; classes 194, 197 and 198 are settled on the page).
    sagacor::SymbolData InterpretRestsNetClass(sagacor::SymbolData record, const TBox& box,
                                               const CLocStave& stave, int& code);

    // ---- Steps, open for the dispatcher's tests and the shape tests
    bool Prepare(const TPixelRect& rect, int stave);
    bool IsColumnClear(int x, int ya, int yb) const;
    bool FitRows(TPixelRect& box, int xa, int xb);
    void ExtendToClearColumns(TPixelRect& box, int ya, int yb);
    void FitColumns(TPixelRect& box);
    void TrimBlankColumns(TPixelRect& box);
    bool TestBlockRest(TPixelRect box);
    // 2 (whole) or 3 (half) for a block rest box of the stave.
    int DecideWholeOrHalf(const TBox& box, const CLocStave& stave);
    // Classes 197 and 198: the quarter rest's box made a full quarter rest high; true when it was.
    bool StretchQuarterBox(TBox& box, int classId, int spacing) const;

    bool TestQuarterRest(TPixelRect& box, int& confidence);
    bool TestEighthRest(TPixelRect& box, int& confidence);
    bool TestSixteenthRest(TPixelRect& box, int& confidence);
    bool TestThirtySecondRest(TPixelRect& box, int& confidence);

    double MeasureSolidColumns(const TPixelRect& box);
    double MeasureSolidRows(const TPixelRect& box);
    bool IsProfileRough(const TPixelRect& box);
    void MeasureShelves(const TPixelRect& box);
    void MeasureColumnPeak(const TPixelRect& box);
    double MeasureVerticalStroke(const TPixelRect& box);
    void TraceStem(const TPixelRect& box);
    void FindEighthBall(const TPixelRect& box);
    void FindUpperBall16(const TPixelRect& box);
    void FindLowerBall16(const TPixelRect& box);
    void FindUpperBall32(const TPixelRect& box);
    void FindMiddleBall32(const TPixelRect& box);
    void FindLowerBall32(const TPixelRect& box);

    // What the last candidate left.
    bool Hangs() const { return m_hangs; }
    bool Sits() const { return m_sits; }
    double BlockScore() const { return m_blockScore; }
    int GetLimit() const { return m_limit; }
    const TPart& GetStem() const { return m_stem; }
    const TPart& GetUpperBall() const { return m_upperBall; }
    const TPart& GetMiddleBall() const { return m_middleBall; }
    const TPart& GetLowerBall() const { return m_lowerBall; }
    const TShapeMeasures& GetQuarterMeasures() const { return m_quarter; }
    const TShapeMeasures& GetEighthMeasures() const { return m_eighth; }
    const TShapeMeasures& GetSixteenthMeasures() const { return m_sixteenth; }
    const TShapeMeasures& GetThirtySecondMeasures() const { return m_thirtySecond; }
    const TQuarterMeasures& GetQuarterExtras() const { return m_quarterExtra; }
    // How many times the quarter test scored its last candidate (1, or 2 after a second look).
    int GetQuarterPasses() const { return m_quarterPasses; }

private:
    // Optional steps of the flag-ball finders.
    enum BallStep : unsigned {
        kLeftByColumns = 1u << 0, // step 4
        kBottomByWhite = 1u << 1, // step 5
        kShortBall = 1u << 2,     // step 9
        kBottomByRise = 1u << 3,  // step 10
        kBottomByGap = 1u << 4,   // step 11
        kGrowDown = 1u << 5,      // step 12
        kGrowUp = 1u << 6,        // step 13
    };

    // Clears every measure, part and flag: no candidate's result depends on an earlier one.
    void ResetMeasures();
    int Spacing() const { return m_stave.spacing; }
    int Thickness() const { return m_stave.lineBandLevel; }
    // The stave's lines at column x (five asked for).
    TStaveLines LinesAt(int x) const;
    int LastLineY(const TStaveLines& lines) const;
    // The run of row y holding x: start and end (exclusive); true when it is black. Rows outside the page
    // are white.
    bool RowRun(int y, int x, int& start, int& end) const;
    bool ColumnRun(int x, int y, int& start, int& end) const;
    // The first black run of row y starting at or right of x and left of limit; false when none.
    bool FirstBlackRun(int y, int x, int limit, int& start, int& end) const;
    // Black pixels of row y in [a, b) and of column x in [a, b), clipped to the page.
    int RowBlack(int y, int a, int b) const;
    int ColumnBlack(int x, int a, int b) const;
    // Row (column) counts of the box, clipped to the page: entry i for row top + i (column left + i).
    const std::vector<int>& ProjectRows(const TPixelRect& box);
    const std::vector<int>& ProjectColumns(const TPixelRect& box);
    int CountBlack(const TPixelRect& box) const;
    // The common measures of a shape test on box with height factor k.
    void MeasureCommon(const TPixelRect& box, double k, TShapeMeasures& m);
    // The flag rests' bottom trim.
    void TrimFlagBottom(TPixelRect& box);
    // The shared flag-ball finder.
    void FindBall(const TPixelRect& box, int offset, double bandHeight, const TPart* previous, unsigned steps,
                  TPart& ball);
    void StorePart(TPart& part, const TPixelRect& box);
    TPixelRect ClipToPage(TPixelRect rect) const;

    CLocPageHub& m_hub;
    CRleImage& m_rleImage;
    const TStaveTable& m_staves;
    std::span<int16_t> m_scratch;
    std::vector<int> m_profile;

    TStave m_stave;
    int m_height = 0;
    int m_width = 0;
    int m_limit = 0;

    bool m_hangs = false;
    bool m_sits = false;
    double m_blockScore = 0;
    double m_blockHeight = 0;
    double m_blockWidth = 0;
    double m_blockFill = 0;

    TShapeMeasures m_quarter;
    TQuarterMeasures m_quarterExtra;
    int m_quarterPasses = 0;
    TShapeMeasures m_eighth;
    TShapeMeasures m_sixteenth;
    TShapeMeasures m_thirtySecond;
    TPart m_stem; // height: length in spacings, width: mean width in spacings
    TPart m_upperBall;
    TPart m_middleBall;
    TPart m_lowerBall;
};
