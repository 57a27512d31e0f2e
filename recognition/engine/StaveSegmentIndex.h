#pragma once

#include <span>
#include <utility>
#include <vector>

#include "recognition/engine/Box.h"

class CRleImage;
struct TStave;

// A run of consecutive bare line pieces of one line list: pieces first .. end - 1.
struct TPieceRun {
    const std::vector<TBox>* line = nullptr;
    int first = 0;
    int end = 0;
};

// Where the staff lines of the page are bare: for every stave and every line of it, top line first, the
// columns where the vertical black run through the line is no longer than half a line spacing, each as a
// piece (x, run top, 1, run length) in increasing x. A recogniser asks which staves a box lies between and
// which bare pieces it overlaps, to tell ink of the staff lines from ink of a symbol.
class CStaveSegmentIndex {
public:
    // Fills the index for the staves, one entry per stave, one list per line of its first section.
    void Build(const CRleImage& page, std::span<const TStave> staves);
    void Clear() { m_staves.clear(); }

    int GetStaveCount() const { return int(m_staves.size()); }
    // The pieces of line k of stave n; an empty list outside the index.
    const std::vector<TBox>& GetLine(int n, int k) const;

    // (first stave, last stave) between which the box lies vertically; (-1, -2) when either is missing.
    std::pair<int, int> FindStaveRange(const TBox& box) const;
    // Appends, for every line of every stave of the box's range, each run of consecutive pieces that
    // overlap the box.
    void CollectPieces(const TBox& box, std::vector<TPieceRun>& out) const;

    // (first index, last index) of the pieces with x in x0 .. x1; (0, -1) when none.
    static std::pair<int, int> FindPiecesInColumns(const std::vector<TBox>& line, int x0, int x1);
    // Index of the piece of line[first .. last] with the largest bottom (y + length - 1), the first of
    // equals; -1 for an empty range.
    static int FindLowestPiece(const std::vector<TBox>& line, int first, int last);

private:
    std::vector<std::vector<std::vector<TBox>>> m_staves;
};
