#pragma once

struct TPixelRect;
struct TStaveTable;
class CProgressDlg;
class CRecogPageResult;

// Finds the octave lines ("8va" and its dashed line) above and below the staves of a page and puts them into
// the page result. The localiser hub owns one and resets it after every page.
//
// Today it finds none: the search comes with the octave-line recognition, and until then the page and the
// page result stay as they are.
class COctaveLineFinder {
public:
    // Searches the page's staves for octave lines. Today it finds none.
    void FindOctaveLines(const TStaveTable& staveTable, CProgressDlg* progress);
    // True when the rectangle intersects a found octave line; false while none is found.
    bool IntersectsAny(const TPixelRect& rect) const;
    // Creates the found octave lines in the page result. Today there are none.
    void Apply(CRecogPageResult& pageResult, int cursor);
    // Forgets the page's lines.
    void Reset();
};
