// The arc end tracers, the anchoring of arc ends on note heads and the refinement of an arc's box, on small
// drawn pages: one five-line stave with its top line at row 100 (spacing 20, stave height 80), head width
// W = 16 and beam thickness B = 8.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

// The localiser with the page's stave count set, as Localize sets it before the searches run.
struct TTraceLocalizer : CLocLongLocalizer {
    TTraceLocalizer(TLongSymbolPage& page)
        : CLocLongLocalizer(const_cast<CRleImage*>(&page.Rle()), &page.hub) {
        m_staveCount = page.table.staveCount;
        SelectStave(0);
    }
    int EndTolerance() const { return m_endTolerance; }
};

constexpr int kStaveTop = 100;

// The row segment through (x, y): the black run of row y holding x.
TArcSegment SegmentAt(const TLongSymbolPage& page, int x, int y) {
    int first = x, end = 0;
    EXPECT_EQ(page.Rle().GetRowRun(first, end, y), 0) << "no black run at " << x << "," << y;
    return TArcSegment{first, y, end};
}

// The first black row of column x among the rows [lo, hi), from the top (fromTop) or from the bottom; -1
// when there is none.
int FirstBlackRow(const TLongSymbolPage& page, int x, bool fromTop, int lo, int hi) {
    for (int i = 0; i < hi - lo; ++i) {
        const int y = fromTop ? lo + i : hi - 1 - i;
        if (page.ink.ink[size_t(y) * size_t(page.ink.width) + size_t(x)] != 0)
            return y;
    }
    return -1;
}

// Rows clear of the stave (lines at 100 .. 181): above it, in its space 142 .. 159, and below it.
constexpr int kAbove[2] = {0, 98};
constexpr int kSpace[2] = {142, 159};
constexpr int kBelow[2] = {183, 300};

// The segment the row scan hands over for an arc whose middle column is x, among the rows [rows[0], rows[1]):
// the apex row of an arched arc (the first from the top), the bottom row of a sagging one.
TArcSegment ApexSegment(const TLongSymbolPage& page, int x, bool sagging, const int (&rows)[2]) {
    const int y = FirstBlackRow(page, x, !sagging, rows[0], rows[1]);
    EXPECT_GE(y, 0);
    return SegmentAt(page, x, y);
}

std::unique_ptr<TLongSymbolPage> NewPage(int width = 400, int height = 300) {
    auto page = std::make_unique<TLongSymbolPage>(width, height);
    page->AddStave(kStaveTop);
    return page;
}

} // namespace

TEST(LongArcTrace, EndsOfArcsOutsideAndInsideTheStave) {
    struct Case {
        const char* name;
        int x0, x1, y, rise, thick;
        bool inStave;
        const int (&rows)[2]; // where the segment lies
    };
    // Lines at rows 100, 120, 140, 160, 180 (2 rows thick); the in-stave tie lies in the space 142..159.
    const Case cases[] = {
        {"arched above the stave", 100, 300, 70, 20, 4, false, kAbove},
        {"sagging below the stave", 100, 300, 230, -20, 4, false, kBelow},
        {"short steep arched arc above", 150, 250, 80, 25, 3, false, kAbove},
        {"sagging tie inside the stave", 120, 220, 146, -8, 3, true, kSpace},
        {"arched tie inside the stave", 120, 220, 156, 8, 3, true, kSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = NewPage();
        page->Arc(c.x0, c.x1, c.y, c.rise, c.thick);
        // The in-stave walkers step over no gap: their ties are two rows thick at the ends, as scanned ones
        // are, so that each row's run overlaps the next.
        if (c.inStave)
            page->Arc(c.x0, c.x1, c.y + 1, c.rise, c.thick);
        page->Build();
        TTraceLocalizer localizer(*page);
        const bool sagging = c.rise < 0;
        const TArcSegment segment = ApexSegment(*page, (c.x0 + c.x1) / 2, sagging, c.rows);
        CArcheInfo arc;
        ASSERT_TRUE(localizer.TraceArcEnds(segment, sagging, c.inStave, arc));
        EXPECT_LE(std::abs(arc.leftEnd.x - c.x0), 2) << arc.leftEnd.x;
        EXPECT_LE(std::abs(arc.leftEnd.y - c.y), 2) << arc.leftEnd.y;
        EXPECT_LE(std::abs(arc.rightEnd.x - c.x1), 2) << arc.rightEnd.x;
        EXPECT_LE(std::abs(arc.rightEnd.y - c.y), 2) << arc.rightEnd.y;
        EXPECT_LE(arc.leftEnd.x, segment.x0);
        EXPECT_GE(arc.rightEnd.x, segment.x1 - 1);
        if (!c.inStave) {
            EXPECT_EQ(localizer.EndTolerance(), 32) << "2W for the outside tracers";
        }
    }
}

TEST(LongArcTrace, EndTurningVerticalStopsWhereItTurned) {
    // The left end of an arched arc runs on into a 2-pixel vertical stroke 24 rows long: the walker stops at
    // the row where the curve turned, not at the stroke's foot.
    auto page = NewPage();
    page->Arc(100, 300, 70, 20, 4);
    page->Fill(100, 70, 102, 95);
    page->Build();
    TTraceLocalizer localizer(*page);
    CArcheInfo arc;
    ASSERT_TRUE(localizer.TraceArcEnds(ApexSegment(*page, 200, false, kAbove), false, false, arc));
    EXPECT_LE(std::abs(arc.leftEnd.x - 100), 2);
    EXPECT_LE(arc.leftEnd.y, 73) << "the end stays at the remembered position";
    EXPECT_LE(std::abs(arc.rightEnd.y - 70), 2) << "the other end is untouched";
}

TEST(LongArcTrace, WalkersStayInTheirCorridor) {
    // A sagging arc below the stave whose ends rise into the stave: the walkers stop a tenth of a spacing
    // below the bottom line (row 180 + 2), the corridor's limit, instead of climbing the stave.
    auto page = NewPage();
    page->Arc(100, 300, 150, -90, 4);
    page->Build();
    TTraceLocalizer localizer(*page);
    CArcheInfo arc;
    ASSERT_TRUE(localizer.TraceArcEnds(ApexSegment(*page, 200, true, kBelow), true, false, arc));
    EXPECT_GE(arc.leftEnd.y, 182);
    EXPECT_GE(arc.rightEnd.y, 182);
    EXPECT_LE(arc.leftEnd.y, 186);
}

TEST(LongArcTrace, UntraceableSegmentsFail) {
    auto page = NewPage();
    page->Arc(100, 300, 70, 20, 4);
    page->Build();
    TTraceLocalizer localizer(*page);
    CArcheInfo arc;
    arc.leftEnd = CArcheInfo::SPoint{7, 7};
    // A segment on a white row, and an empty one.
    EXPECT_FALSE(localizer.TraceArcEnds(TArcSegment{150, 20, 250}, false, false, arc));
    EXPECT_FALSE(localizer.TraceArcEnds(TArcSegment{250, 48, 250}, false, false, arc));
    EXPECT_FALSE(localizer.TraceArcEnds(TArcSegment{150, 20, 250}, true, true, arc));
    EXPECT_EQ(arc.leftEnd, (CArcheInfo::SPoint{7, 7})) << "a failed trace leaves the arc alone";
}

TEST(LongArcTrace, ArcsRunningOffThePageStayInside) {
    // Arcs cut by the left, right and top edges and one reaching the bottom edge: the ends stay on the page
    // (the sanitizers catch any read outside the run tables).
    struct Case {
        int x0, x1, y, rise;
        int middle;
    };
    for (const Case c : {Case{-60, 140, 40, 20, 40}, Case{260, 460, 40, 20, 360}, Case{100, 300, 12, 20, 110},
                         Case{100, 300, 305, 20, 200}, Case{-80, 480, 280, -10, 200}}) {
        SCOPED_TRACE(c.x0);
        auto page = NewPage();
        page->Arc(c.x0, c.x1, c.y, c.rise, 4);
        page->Build();
        TTraceLocalizer localizer(*page);
        const bool sagging = c.rise < 0;
        const int row = FirstBlackRow(*page, std::clamp(c.middle, 0, 399), !sagging,
                                      c.y < kStaveTop ? 0 : 183, c.y < kStaveTop ? 98 : 300);
        ASSERT_GE(row, 0);
        CArcheInfo arc;
        if (localizer.TraceArcEnds(SegmentAt(*page, std::clamp(c.middle, 0, 399), row), sagging, false,
                                   arc)) {
            for (const CArcheInfo::SPoint& p : {arc.leftEnd, arc.rightEnd}) {
                EXPECT_GE(p.x, 0);
                EXPECT_LT(p.x, 400);
                EXPECT_GE(p.y, 0);
                EXPECT_LT(p.y, 300);
            }
        }
    }
}

namespace {

// Two filled heads above the stave (rows 40 .. 57, columns 100 .. 115 and 284 .. 299) on two stems of the
// stave's table at one staff position (the second's position given), and a tie below them from head to head.
struct THeadPair {
    THeadPair(int secondPosition = 140, bool gapNearLeftHead = false, bool strayStroke = false)
        : page(NewPage()) {
        page->Fill(100, 40, 116, 58);
        page->Fill(284, 40, 300, 58);
        page->Arc(112, 288, 57, -12, 3);
        if (gapNearLeftHead) // a white gap cuts the tie's piece at the left head off
            for (int y = 0; y < page->ink.height; ++y)
                for (int x = 122; x < 126; ++x)
                    page->ink.ink[size_t(y) * size_t(page->ink.width) + size_t(x)] = 0;
        if (strayStroke) // a short stroke below the tie that touches nothing
            page->Fill(130, 80, 150, 82);
        page->Build();
        AddHead(116, 100, 140);
        AddHead(300, 284, secondPosition);
    }
    void AddHead(int16_t stemLeft, int16_t headLeft, int position) {
        CLocStave& stave = page->Stave(0);
        CLocStem& stem =
            stave.GetStem(stave.InsertStemBox(TShortRect{stemLeft, 0, int16_t(stemLeft + 2), 58}));
        CLocNote& note = stem.notes[0];
        note.Init(&page->hub);
        note.headBox = TShortRect{headLeft, 40, int16_t(headLeft + 16), 58};
        note.position = position;
        stem.noteCount = 1;
    }
    // The tie's middle row at column x.
    int TieRow(int x) const { return FirstBlackRow(*page, x, false, kAbove[0], kAbove[1]) - 1; }
    std::unique_ptr<TLongSymbolPage> page;
};

} // namespace

TEST(LongArcTrace, AnchoringMovesEndsOntoTheStrokesLeavingTheHeads) {
    THeadPair pair;
    TTraceLocalizer localizer(*pair.page);
    CArcheInfo arc;
    arc.sagging = true;
    // Ends found somewhere along the tie, short of the heads.
    arc.leftEnd = CArcheInfo::SPoint{140, pair.TieRow(140)};
    arc.rightEnd = CArcheInfo::SPoint{262, pair.TieRow(262)};
    const TArcSegment segment = ApexSegment(*pair.page, 200, true, kAbove);
    localizer.AnchorEndsOnHeads(segment, arc);
    EXPECT_GE(arc.leftEnd.x, 116) << "onto the tie, not into the head";
    EXPECT_LE(arc.leftEnd.x, 119);
    EXPECT_LE(std::abs(arc.leftEnd.y - pair.TieRow(arc.leftEnd.x)), 2);
    EXPECT_LE(arc.rightEnd.x, 283);
    EXPECT_GE(arc.rightEnd.x, 280);
    EXPECT_LE(std::abs(arc.rightEnd.y - pair.TieRow(arc.rightEnd.x)), 2);
}

TEST(LongArcTrace, AnchoringMovesEndsOnlyAlongABlackPath) {
    const CArcheInfo::SPoint right{262, 0};
    {
        SCOPED_TRACE("a cut-off piece of stroke at the head does not take the end");
        THeadPair pair(140, true);
        TTraceLocalizer localizer(*pair.page);
        CArcheInfo arc;
        arc.sagging = true;
        arc.leftEnd = CArcheInfo::SPoint{140, pair.TieRow(140)};
        arc.rightEnd = CArcheInfo::SPoint{right.x, pair.TieRow(right.x)};
        localizer.AnchorEndsOnHeads(ApexSegment(*pair.page, 200, true, kAbove), arc);
        EXPECT_GE(arc.leftEnd.x, 126) << "the end may move only along the stroke it lies on";
        EXPECT_LE(arc.leftEnd.x, 140);
    }
    {
        SCOPED_TRACE("an end on a stroke of its own stays");
        THeadPair pair(140, false, true);
        TTraceLocalizer localizer(*pair.page);
        CArcheInfo arc;
        arc.sagging = true;
        arc.leftEnd = CArcheInfo::SPoint{140, 80};
        arc.rightEnd = CArcheInfo::SPoint{right.x, pair.TieRow(right.x)};
        localizer.AnchorEndsOnHeads(ApexSegment(*pair.page, 200, true, kAbove), arc);
        EXPECT_EQ(arc.leftEnd, (CArcheInfo::SPoint{140, 80}));
        EXPECT_LE(arc.rightEnd.x, 283);
    }
    {
        SCOPED_TRACE("heads of different staff positions are no pair");
        THeadPair pair(138);
        TTraceLocalizer localizer(*pair.page);
        CArcheInfo arc;
        arc.sagging = true;
        arc.leftEnd = CArcheInfo::SPoint{140, pair.TieRow(140)};
        arc.rightEnd = CArcheInfo::SPoint{right.x, pair.TieRow(right.x)};
        const CArcheInfo before = arc;
        localizer.AnchorEndsOnHeads(ApexSegment(*pair.page, 200, true, kAbove), arc);
        EXPECT_EQ(arc.leftEnd, before.leftEnd);
        EXPECT_EQ(arc.rightEnd, before.rightEnd);
    }
}

TEST(LongArcTrace, RefinedBoxFollowsTheCurvesThickness) {
    struct Case {
        const char* name;
        bool sagging;
        bool blockAtLeft; // a block taller than B over the segment's first columns is skipped
    };
    for (const Case c : {Case{"arched", false, false}, Case{"sagging", true, false},
                         Case{"arched with a block", false, true}}) {
        SCOPED_TRACE(c.name);
        auto page = NewPage();
        // Arched: apex rows 48 .. 51 at the middle; sagging: bottom rows 247 .. 250.
        page->Arc(100, 300, c.sagging ? 230 : 70, c.sagging ? -20 : 20, 4);
        page->Build();
        const TArcSegment segment = ApexSegment(*page, 200, c.sagging, c.sagging ? kBelow : kAbove);
        if (c.blockAtLeft) {
            page->Fill(segment.x0, segment.y - 1, segment.x0 + 3, segment.y + 12);
            page->Build();
        }
        TTraceLocalizer localizer(*page);
        CArcheInfo arc;
        arc.sagging = c.sagging;
        arc.box.Set(segment.x0, segment.y, segment.x1, segment.y + 1);
        localizer.RefineBox(arc);
        EXPECT_EQ(arc.box.left, segment.x0);
        EXPECT_EQ(arc.box.right, segment.x1);
        // The curve at the segment's outer columns is 2 to 4 rows thick.
        if (c.sagging) {
            EXPECT_EQ(arc.box.bottom, segment.y + 1);
            EXPECT_LE(arc.box.top, segment.y - 1);
            EXPECT_GE(arc.box.top, segment.y - 3);
        } else {
            EXPECT_EQ(arc.box.top, segment.y);
            EXPECT_GE(arc.box.bottom, segment.y + 2);
            EXPECT_LE(arc.box.bottom, segment.y + 4);
        }
    }
    // A box off the page, and one on white rows, stay as they were.
    auto page = NewPage();
    page->Build();
    TTraceLocalizer localizer(*page);
    for (const TPixelRect box : {TPixelRect{500, 10, 600, 11}, TPixelRect{100, 20, 200, 21}, TPixelRect{}}) {
        CArcheInfo arc;
        arc.box = box;
        localizer.RefineBox(arc);
        EXPECT_EQ(arc.box, box);
    }
}
