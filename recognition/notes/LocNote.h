#pragma once

#include <cstdint>
#include <span>

#include "recognition/engine/Box.h"
#include "recognition/engine/ShortRect.h"

class CLocPageHub;
class CLocStaveParams;
class CRleImage;

// One note head of a stem (also an entry of the head-candidate list): its box and staff position, whether it
// is solid and on which side of the stem it sits, the accidental and dots found at it, and the switches of
// the head test. The staff position code is 132 at the middle of the stave, one step per half spacing,
// growing upward (on a five-line stave the bottom line is 128 and the top line 136).
class CLocNote {
public:
    // No accidental found at the head.
    static constexpr int kNoAccidental = -1;

    // Binds the note to the page's hub (or to none) and clears it.
    void Init(CLocPageHub* owner);
    // Zeroes the flags, score, position, dots and offset, empties the three boxes and sets no accidental.
    void Clear();
    // The accidental found before the head: its flag (8 natural, 32 flat, 48 double flat, 128 sharp, 192
    // double sharp), its box and a further value.
    void SetAccidental(int code, const TShortRect& box, int value);
    // Binds, clears and takes the box, position, the accidental's low byte (0xff: none) and the stave offset.
    void InitWithBox(CLocPageHub* hub, const TShortRect& box, int notePosition, int accidentalCode,
                     int offset);
    // Marks the head found at position with box: side, kind, score, accidental, dots and offset start over.
    void SetFound(int notePosition, const TShortRect& box);
    // Takes other's accidental and its box when other has one.
    void CopyAccidental(const CLocNote& other);
    void ClearAccidental();
    void SetDots(int count, const TShortRect& box);

    // ---- Head test beside a stem

    // Tests for a head of the given side and position in nominal, a box whose right edge (leftOfStem 1) or
    // left edge (0) lies at the stem: estimates three head widths from the ink beside the stem, tries the
    // outline scorer and the solid scorer on them and, with checkWithNet, lets the head classifier confirm
    // an outline head. Answers found; headBox keeps the last box tried even when nothing was found.
    int FindHeadBesideStem(int leftOfStem, int notePosition, const TShortRect& nominal,
                           CLocStaveParams& params);
    // Scores headBox as an outline head over its column projection (one count per column of the box):
    // width, fill, symmetry and leaks first, then the interior's closure and contours. Sets score; on
    // success solid becomes 0. high, when given, is set to 1 once the first score passes. Answers 0 or 1.
    int ScoreOutlineHead(std::span<const int16_t> columns, const CLocStaveParams& params, int* high);
    // Scores headBox as a solid head over its column projection; the score goes to result. Answers 0 or 1.
    int ScoreSolidHead(std::span<const int16_t> columns, double& result, const CLocStaveParams& params);
    // Asks the page's note-head classifier about the square around headBox: "solid" makes the head solid,
    // "none" clears found. Without a classifier, or with its net not loaded, nothing changes.
    void CheckWithNet(const CLocStaveParams& params);

    // The three head widths measured in a smoothed projection of count columns beside the stem (the stem
    // side is the last column for leftOfStem 1, the first for 0): w0 from the columns of one solid head
    // next to the stem, w1 from all columns (w2 when w1 is implausible for the nominal box) and w2, the
    // outline width. Widths that cannot be measured are 0.
    static void EstimateHeadWidths(const TShortRect& nominal, std::span<const int16_t> projection, int count,
                                   const CLocStaveParams& params, int leftOfStem, int& w0, int& w1, int& w2);
    // The width of the ink that starts at the stem side of values[0 .. count - 1], walked at a level below
    // levelHeight; a wide result is cut at a notch near the expected width. 0 for no columns.
    static int EstimateWidthFromStem(std::span<const int16_t> values, int count, int expected,
                                     int levelHeight, int leftOfStem);
    // The width of an outline head from the stem side: the falling edge nearest the expected width. 0 for
    // no columns.
    static int EstimateOutlineWidth(std::span<const int16_t> values, int count, int expected, int leftOfStem);
    // The column projection of box (clipped to the page) into buffer, each column after the first averaged
    // with the already smoothed one before it; answers the column count, 0 when nothing was projected.
    static int SmoothedColumnProjection(const CRleImage& image, const TShortRect& box,
                                        std::span<int16_t> buffer);
    // Scratch buffer n of the stave parameters, as long as the page's longer side (the length the symbol
    // pass allocates for the projection buffers).
    static std::span<int16_t> ProjectionBuffer(const CLocStaveParams& params, const CRleImage& image, int n);

    // ---- (end of the head test)

    int density = 0; // black density of a candidate's box, per mille; -1 while being dropped
    int byNet = 0;   // accepted by the solid-head classifier
    int found = 0;   // the head was found and stays
    TShortRect headBox;
    int leftOfStem = 0; // 1: left of the stem (right edge at the stem); 0: right of it
    int solid = 0;      // 1: filled head; 0: outline head
    double score = 0;   // last shape score of the head test, 0..1
    int position = 0;   // staff position code
    TShortRect accidentalBox;
    int accidental = kNoAccidental;
    int accidentalValue = 0;
    int dots = 0; // augmentation dots behind the head, 0..3
    TShortRect dotsBox;
    int staveOffset = 0;      // -1 / +1: the head belongs to the stave above / below the stem's own
    uint8_t checkWithNet = 0; // run the head classifier after a found head
    uint8_t netRetry = 0;     // companion switch of the head test, cleared on a retry
    int outlineHigh = 0;      // set by the outline-head scorer
    CLocPageHub* owner = nullptr;
};

// The square the note-head classifiers are asked about for a head box: side 2 * (3 * a / 2), centred on the
// box's centre ((2 x + width - 1) / 2, likewise y). a is the stave's line spacing.
TBox CentredSquareBox(const TBox& box, int a);
