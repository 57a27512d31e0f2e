#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "recognition/engine/Box.h"
#include "tools/classifiers/TruthPage.h"

namespace sagacor {
class Image;
}

// The notes of a truth page as the note nets' box makers read them: the staves with the sizes the recognisers
// measure, the note heads of the truth on their staves, and the stems, which the truth does not hold: they
// are found in the page's ink beside the heads and beside the flags.

// Class ids of the note heads (the system's symbol code list).
constexpr int kWholeNoteClass = 97;
constexpr int kOutlineHeadClass = 169;
constexpr int kSolidHeadClass = 170;

// The middle of a box: (x + (width - 1) / 2, likewise y).
double BoxCentreX(const TBox& box);
double BoxCentreY(const TBox& box);
// The nearest whole pixel, clamped to the 32-bit range.
int RoundToPixel(double value);
// A box of the given size centred on a point.
TBox BoxAroundPoint(double cx, double cy, int width, int height);

// The page's ink as the grey page the nets read shows it (dark ink on bright paper); outside the page there
// is none.
class CPageInk {
public:
    explicit CPageInk(const sagacor::Image& grey);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool At(int x, int y) const;
    // The last ink row reached from row y of column x stepping by dy (+1 down, -1 up), bridging white gaps
    // of a couple of rows (the noise of degraded pages); y itself when the walk does not start on ink.
    int FollowColumn(int x, int y, int dy) const;
    // The ink run of column x through row y: its first and last row; nullopt on white.
    std::optional<std::pair<int, int>> ColumnRun(int x, int y) const;

private:
    const sagacor::Image& m_grey;
    int m_width = 0;
    int m_height = 0;
};

// One staff with the sizes the recognisers measure in whole pixels.
struct SStaff {
    const STruthStaff* lines = nullptr;
    int spacing = 0; // line spacing d
    int height = 0;  // top line to bottom line, H
    double exactSpacing = 0.0;

    // The y of staff position p at column x: 0 is the top line, 2k line k, odd positions the spaces,
    // negative positions above the staff and positions beyond 8 below it (ledger lines and their spaces).
    double PositionY(int p, double x) const;
    // The staff position nearest to row y at column x.
    int PositionAt(double y, double x) const;
    // True when row y at column x lies within slack rows of one of the five lines.
    bool IsOnLine(double y, double x, double slack) const;
};

// A note head of the truth on its staff.
struct SHead {
    TBox box;
    int classId = 0; // kOutlineHeadClass, kSolidHeadClass or kWholeNoteClass
    int staff = -1;
    int position = 0; // SStaff::PositionY's numbering
    int stem = -1;    // index into SPageNotes::stems; -1 when none was found
};

// A stem found in the ink: its columns and rows (right and bottom exclusive), whether its heads sit at its
// lower end (an up stem, free end at the top), and the flag that hangs from its free end.
struct SStem {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool up = true;
    int staff = -1;
    int flag = -1; // index into the truth's symbols; -1 without a flag

    int FreeEnd() const { return up ? top : bottom - 1; }
    int HeadEnd() const { return up ? bottom - 1 : top; }
    double CentreX() const { return (left + right - 1) / 2.0; }
    TBox Box() const { return TBox{left, top, right - left, bottom - top}; }
};

// What the note nets need of one page.
struct SPageNotes {
    std::vector<SStaff> staves;
    std::vector<SHead> heads;
    std::vector<SStem> stems;
    int headWidthPerMille = 1300;  // median head width per spacing, of the solid heads
    int headHeightPerMille = 1000; // median head height per spacing
    int flagHeightPerMille = 3000; // median flag height per spacing
};

// The staff a box belongs to: among the staves whose ends lie around its centre column, the one nearest to
// its centre row; -1 when none lies within eight spacings. (The truth's own staff index counts within a
// system, so it does not name a staff of the page.)
int NearestStaff(const std::vector<SStaff>& staves, const TBox& box);

// Gathers the page's staves (those of a sensible spacing), its solid, outline and whole heads, the stems of
// its heads and flags, and the flags on their stems.
SPageNotes ReadPageNotes(const STruthPage& truth, const CPageInk& ink);
