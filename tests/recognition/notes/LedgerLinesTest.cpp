// The ledger-line finder: dark bands in scan boxes, the first row beyond the stave, the further rows and
// where they stop, and the grouping of the segments into columns.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/notes/LedgerLineFinder.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

// TDrawnStavePage: spacing 20, so scan boxes are 30 wide and 11 high, and a further row must lie at least 10
// rows beyond its reference line.
constexpr int kSpacing = 20;

// A ledger line 2 rows thick from column left up to right at row y.
void Ledger(TDrawnStavePage& page, int left, int right, int y) {
    page.Fill(left, y, right, y + 2);
}

std::vector<TLedgerColumn> Find(TDrawnStavePage& page, int xStart, int xEnd, bool above) {
    LedgerLineFinder finder(page.hub);
    std::vector<TLedgerColumn> columns;
    finder.FindLedgerLines(xStart, xEnd, above, page.Params(), columns);
    return columns;
}

// The band rows of a column, outward from the stave.
std::vector<int> Rows(const TLedgerColumn& column) {
    std::vector<int> rows;
    for (const TBox& box : column)
        rows.push_back(box.y);
    return rows;
}

TLedgerSegment Segment(int x, int width, int bandY, int referenceY) {
    TLedgerSegment s;
    s.x = x, s.y = bandY, s.width = width, s.height = 2, s.bandY = bandY, s.referenceY = referenceY;
    return s;
}

} // namespace

TEST(LedgerLines, ScanBandsMeasuresTheDarkRowsOfABox) {
    TDrawnStavePage page(300, 300);
    Ledger(page, 100, 140, 40);
    page.Fill(100, 60, 140, 64); // a line 4 rows thick
    page.Fill(100, 80, 120, 82); // a line too short for the box
    page.Build();
    LedgerLineFinder finder(page.hub);
    struct Case {
        TBox box;
        TBox expected;
        int bandY;
    };
    for (const Case& c : {
             Case{TBox{105, 35, 30, 11}, TBox{105, 40, 30, 2}, 40},
             Case{TBox{105, 55, 30, 11}, TBox{105, 60, 30, 4}, 61}, // bands at 60, 61 and 62
             Case{TBox{105, 75, 30, 11}, TBox{}, 0},                // 15 columns of 30: 500 per mille
             Case{TBox{105, -5, 30, 11}, TBox{}, 0},                // clipped, nothing there
             Case{TBox{105, 40, 30, 1}, TBox{}, 0},                 // one row holds no band
         }) {
        SCOPED_TRACE(c.box.y);
        const TLedgerSegment s = finder.ScanBands(c.box, page.Params());
        EXPECT_EQ(s.Box(), c.expected);
        EXPECT_EQ(s.bandY, c.bandY);
    }
}

TEST(LedgerLines, ColumnsOfLinesAboveAndBelowTheStave) {
    // Stave lines at rows 120 .. 200. Two notes above with two and three ledger lines, one below with one.
    TDrawnStavePage page(400, 400, 120);
    for (int y : {100, 80})
        Ledger(page, 60, 100, y);
    for (int y : {100, 80, 60})
        Ledger(page, 200, 240, y);
    Ledger(page, 300, 340, 220);
    page.Build();

    const std::vector<TLedgerColumn> above = Find(page, 20, 380, true);
    ASSERT_EQ(above.size(), 2u);
    EXPECT_EQ(Rows(above[0]), (std::vector<int>{100, 80}));
    EXPECT_EQ(Rows(above[1]), (std::vector<int>{100, 80, 60}));
    // A box covers 22 or more of the line's 40 columns from x 52 to 78: the segment spans 52 .. 108.
    EXPECT_EQ(above[0][0].x, 52);
    EXPECT_EQ(above[0][0].width, 56);
    EXPECT_EQ(above[0][0].height, 1);

    const std::vector<TLedgerColumn> below = Find(page, 20, 380, false);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(Rows(below[0]), (std::vector<int>{220}));
}

TEST(LedgerLines, TheRangeMustHoldOneScanBox) {
    TDrawnStavePage page(300, 300, 120);
    Ledger(page, 100, 130, 100);
    page.Build();
    // One and a half spacings (30 columns) from x 100: up to 130 holds one box, up to 129 none.
    EXPECT_EQ(Find(page, 100, 130, true).size(), 1u);
    EXPECT_TRUE(Find(page, 100, 129, true).empty());
}

TEST(LedgerLines, OneLongLineIsOneSegment) {
    TDrawnStavePage page(400, 300, 120);
    Ledger(page, 40, 360, 100); // the ledger lines of several notes in a row, drawn as one
    Ledger(page, 60, 90, 80);   // two short lines further out at both ends
    Ledger(page, 320, 350, 80);
    page.Build();
    LedgerLineFinder finder(page.hub);
    std::vector<TLedgerSegment> segments;
    finder.ScanFirstRow(20, 380, true, page.Params(), segments);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].bandY, 100);
    EXPECT_EQ(segments[0].referenceY, 120);
    // Both lines above it are followed from the one segment, and all three share a column.
    const std::vector<TLedgerColumn> columns = Find(page, 20, 380, true);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(Rows(columns[0]), (std::vector<int>{100, 80, 80}));
}

TEST(LedgerLines, PageEdgesClipTheFirstRowAndStopFurtherRows) {
    // Stave lines at rows 100 .. 180, ledger lines below at 200 and 220.
    struct Case {
        int pageHeight;
        std::vector<int> rows;
    };
    for (const Case& c : {
             Case{226, {200, 220}}, // the second row's box (rows 215 .. 225) lies inside the page
             Case{224, {200}},      // it reaches past the edge: not measured
             Case{203, {200}},      // the first row's box (rows 195 .. 205) is clipped and still measured
         }) {
        SCOPED_TRACE(c.pageHeight);
        TDrawnStavePage page(300, c.pageHeight, 100);
        Ledger(page, 100, 140, 200);
        Ledger(page, 100, 140, 220);
        page.Build();
        const std::vector<TLedgerColumn> columns = Find(page, 80, 160, false);
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(Rows(columns[0]), c.rows);
    }
    // Above the page's top stave the rows go on while their boxes stay on the page: the line at row 2
    // is measured in a clipped first-row box.
    TDrawnStavePage top(300, 200, 22);
    Ledger(top, 100, 140, 2);
    top.Build();
    const std::vector<TLedgerColumn> columns = Find(top, 80, 160, true);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(Rows(columns[0]), (std::vector<int>{2}));
}

TEST(LedgerLines, RowsGoOnUntilTheInkOrThePageEnds) {
    // Below the last stave: ledger lines every spacing down to the page's bottom rows.
    TDrawnStavePage page(300, 400, 100);
    std::vector<int> expected;
    for (int y = 200; y <= 380; y += kSpacing) {
        Ledger(page, 100, 140, y);
        expected.push_back(y);
    }
    page.Build();
    const std::vector<TLedgerColumn> columns = Find(page, 80, 160, false);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(Rows(columns[0]), expected);
}

TEST(LedgerLines, FurtherRowsStopBeforeTheNeighbouringStave) {
    // Stave 0 at rows 100 .. 180, stave 1 at rows 260 .. 340; ledger lines between them at 200, 220, 240.
    TDrawnStavePage page(300, 420, 100);
    TStave lower = page.stave;
    for (TStaveLines& section : lower.sections)
        for (int i = 0; i < 5; ++i)
            section.y[size_t(i)] = 260 + kSpacing * i;
    for (int i = 0; i < 5; ++i)
        page.Fill(lower.leftEnd, 260 + kSpacing * i, lower.rightEnd, 262 + kSpacing * i);
    for (int y : {200, 220, 240})
        Ledger(page, 100, 140, y);
    page.Build();
    page.hub.InitStaveParams(1, lower, 16, 18, 7);
    ASSERT_EQ(page.hub.GetStaveCount(), 2);

    // Below stave 0 the next row would be stave 1's top line.
    std::vector<TLedgerColumn> columns = Find(page, 80, 160, false);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(Rows(columns[0]), (std::vector<int>{200, 220, 240}));

    LedgerLineFinder finder(page.hub);
    struct Case {
        int stave, bandY, referenceY;
        bool accepted;
    };
    for (const Case& c : {
             Case{0, 230, 220, true},  // half a spacing (10 rows) beyond its reference
             Case{0, 229, 220, false}, // 9 rows: too close
             Case{0, 211, 220, false}, // the same upward
             Case{0, 259, 240, true},  // just before stave 1's top line (row 260)
             Case{0, 260, 240, false}, // on it
             Case{0, 280, 240, false}, // beyond it
             Case{1, 201, 220, true},  // upward from stave 1: below stave 0's bottom line (row 180)
             Case{1, 180, 200, false}, // on it
             Case{0, 60, 80, true},    // upward from stave 0: no stave above
             Case{0, -1, 20, false},   // above the page
             Case{1, 420, 400, false}, // at the page height
             Case{-1, 300, 240, true}, // stave not known: no neighbour to ask
         }) {
        SCOPED_TRACE(testing::Message() << c.stave << ": " << c.bandY << " from " << c.referenceY);
        TLedgerSegment s = Segment(100, 40, c.bandY, c.referenceY);
        EXPECT_EQ(finder.IsBeforeNeighbourStave(s, c.stave, kSpacing), c.accepted);
    }
}

TEST(LedgerLines, SegmentsGroupIntoColumnsByOverlappingColumns) {
    const std::vector<TLedgerSegment> segments = {
        Segment(100, 30, 80, 100), // first row, left
        Segment(300, 30, 80, 100), // first row, right
        Segment(90, 60, 60, 80),   // a wider line above the left one: same column
        Segment(150, 20, 60, 80),  // only touches the wider line's last column: a column of its own
        Segment(140, 20, 40, 60),  // meets the first and the third column: the first takes it
        Segment(200, 20, 40, 60),  // meets no column
    };
    std::vector<TLedgerColumn> columns = {TLedgerColumn{TBox{0, 0, 5, 1}}}; // the caller's own
    LedgerLineFinder::GroupIntoColumns(segments, columns);
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns[0], (TLedgerColumn{TBox{0, 0, 5, 1}})); // untouched, still first
    EXPECT_EQ(columns[1], (TLedgerColumn{TBox{100, 80, 30, 1}, TBox{90, 60, 60, 1}, TBox{140, 40, 20, 1}}));
    EXPECT_EQ(columns[2], (TLedgerColumn{TBox{300, 80, 30, 1}}));
    EXPECT_EQ(columns[3], (TLedgerColumn{TBox{150, 60, 20, 1}}));
    EXPECT_EQ(columns[4], (TLedgerColumn{TBox{200, 40, 20, 1}}));
}

TEST(LedgerLines, NoDarkBandLeavesTheCallersListAsItWas) {
    TDrawnStavePage page(300, 300, 100);
    page.Build();
    LedgerLineFinder finder(page.hub);
    std::vector<TLedgerColumn> columns = {TLedgerColumn{TBox{1, 2, 3, 1}}};
    const std::vector<TLedgerColumn> before = columns;
    finder.FindLedgerLines(20, 280, true, page.Params(), columns);
    finder.FindLedgerLines(20, 280, false, page.Params(), columns);
    finder.FindLedgerLines(-100000, 100000, false, page.Params(), columns); // a range far past both edges
    EXPECT_EQ(columns, before);
}

TEST(LedgerLines, MoreCandidateSegmentsThanTheCapStopAtTheCap) {
    // Fifty columns of short ledger lines, far enough apart to stay separate segments, in fifty rows
    // above the stave: 2500 candidates.
    TDrawnStavePage page(2500, 1200, 1000);
    for (int x = 10; x + 30 <= 2500; x += 50)
        for (int y = 980; y >= 0; y -= kSpacing)
            Ledger(page, x, x + 30, y);
    page.Build();
    LedgerLineFinder finder(page.hub);
    std::vector<TLedgerSegment> segments;
    finder.ScanFirstRow(0, 2500, true, page.Params(), segments);
    EXPECT_EQ(segments.size(), 50u);
    finder.ExtendRows(segments, page.Params());
    EXPECT_EQ(int(segments.size()), LedgerLineFinder::kMaxSegments);

    std::vector<TLedgerColumn> columns;
    finder.FindLedgerLines(0, 2500, true, page.Params(), columns);
    ASSERT_EQ(columns.size(), 50u);
    size_t boxes = 0;
    for (const TLedgerColumn& column : columns)
        boxes += column.size();
    EXPECT_EQ(int(boxes), LedgerLineFinder::kMaxSegments);
    EXPECT_EQ(Rows(columns[0]).front(), 980);
}
