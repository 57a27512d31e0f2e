#pragma once

#include "recognition/engine/ShortRect.h"

class CRleImage;

// The search for the stem of a small note (a grace note) just left of a chord. Both rectangles here hold
// their last column and row (right and bottom inclusive), as the run-length page's box growing reads them.
//
// The grace-note stage asks about every stem of a stave; the classifier training asks about the chords of
// its truth pages, so that the grace-note classifier learns the very pictures the search hands it.

// The measures of the stave that the search reads: the mean width of its outline heads and its line spacing.
struct TGraceSearchMeasures {
    int headWidth = 0;
    int spacing = 0;
};

// Where a grace note of the chord may stand: from 1.5 head widths left of the chord box's left edge (at the
// page's left edge at most) to 5 pixels left of it, and from the higher of the chord's top and the stave's
// top line to the lower of its bottom and the bottom line. chord: right and bottom exclusive. Empty
// (right < left) for a chord closer than 5 pixels to the page's left edge.
TShortRect GraceSearchRect(const TShortRect& chord, int topLineY, int bottomLineY,
                           const TGraceSearchMeasures& measures);

// Looks for a grace note's stem in rect (clipped to the page):
// 1. the black pixels of its columns are counted; a column's run that starts above the rectangle raises its
//    top to the run's start while the rectangle is less than 8 head widths tall;
// 2. fewer black pixels than a head width squared: no stem;
// 3. the tallest column must hold at least 1.6 spacings of ink;
// 4. the longest black run of the first tallest column becomes the rectangle, half a head width either side
//    of the column;
// 5. a run longer than 3.1 spacings or shorter than 1.5 spacings is no grace stem;
// 6. the rectangle's bottom grows along the ink below it (runs of at least a fifth of its width), and it must
//    stay at most 3.5 spacings tall.
// True with rect the stem's box, its head included; false (rect changed) when there is no grace stem.
bool FindGraceStem(const CRleImage& rleImage, TShortRect& rect, const TGraceSearchMeasures& measures);

// The size of a note head's ink on the page. The head box of a found head covers only the head's middle, so
// the head is measured from its centre outward.
struct THeadInk {
    int width = 0;
    int height = 0;
};

// The ink of the head whose centre is at (x, y): its height is the black run of column x holding row y, its
// width the shortest black run holding column x among the rows y - reach .. y + reach (a stave line through
// the head makes its own rows long; a row beside the line gives the head's width). {0, 0} when (x, y) is
// white or off the page.
THeadInk MeasureHeadInk(const CRleImage& rleImage, int x, int y, int reach);

// Whether a head stands in columns left .. right (inclusive) within rows centreY - reach .. centreY + reach:
// a column whose black run at one of those rows is between 2/3 and 3/2 of the median head's height. Stave
// lines, beams and dots are thinner than a head, stems taller; a hollow whole note's sides are as tall as
// the head.
bool HeadInkInColumns(const CRleImage& rleImage, int left, int right, int centreY, int reach,
                      const THeadInk& staveMedian);

// A grace note's head is drawn smaller than the ordinary heads of its stave: true when its width stays
// below 80% of the stave's median head and its height is no more than the median's. False when either
// measure is missing or below half the median's (the measure then missed the head).
bool IsSmallHead(const THeadInk& head, const THeadInk& staveMedian);
