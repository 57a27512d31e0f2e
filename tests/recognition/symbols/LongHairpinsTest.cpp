#include <functional>

#include <gtest/gtest.h>

#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

// A localiser over the drawn page that knows the page's staves, with its arcs open to the tests.
class THairpinLocalizer : public CLocLongLocalizer {
public:
    explicit THairpinLocalizer(TLongSymbolPage& page) : CLocLongLocalizer(page.hub.GetRleImage(), &page.hub) {
        m_staveTable = &page.table;
        m_staveCount = page.table.staveCount;
    }
    using CLocLongLocalizer::m_arcs;
};

// The row scan's first segment of a hairpin's upper leg: the run at the leg's top row.
TArcSegment TopRun(const TLongSymbolPage& page, int y, int xInside) {
    int x = xInside, end = 0;
    page.Rle().GetRowRun(x, end, y);
    return TArcSegment{x, y, end};
}

// One stave (top line 100, spacing 20: bottom line 180) and below it a hairpin whose upper leg runs from
// the open end (x 450 for a crescendo, 150 for a decrescendo) at row 225 to the apex at row 240, and whose
// lower leg runs from the apex back to lowerEnd at the same slope. W = 16, B = 8, T = 10.
struct THairpinPage {
    explicit THairpinPage(bool crescendo, int lowerEnd = -1,
                          const std::function<void(TLongSymbolPage&)>& wear = nullptr)
        : crescendo(crescendo) {
        page.AddStave(100);
        const int apex = crescendo ? 150 : 450, open = crescendo ? 450 : 150;
        if (lowerEnd < 0)
            lowerEnd = open;
        page.Line(open, 225, apex, 240);
        page.Line(apex, 240, lowerEnd, 240 + 15 * std::abs(lowerEnd - apex) / 300);
        if (wear)
            wear(page);
        page.Build();
        localizer = std::make_unique<THairpinLocalizer>(page);
        localizer->SelectStave(0);
    }
    bool Find() {
        TArcSegment segment = TopRun(page, 225, crescendo ? 449 : 151);
        return crescendo ? localizer->FindCrescendo(segment) : localizer->FindDecrescendo(segment);
    }

    bool crescendo;
    TLongSymbolPage page{600, 320};
    std::unique_ptr<THairpinLocalizer> localizer;
};

TEST(LongHairpins, DrawnHairpinsAreFoundWithTheirLegsAndBox) {
    for (const bool crescendo : {true, false}) {
        SCOPED_TRACE(crescendo ? "crescendo" : "decrescendo");
        THairpinPage hairpin(crescendo);
        TArcSegment segment = TopRun(hairpin.page, 225, crescendo ? 449 : 151);
        const bool found = crescendo ? hairpin.localizer->FindCrescendo(segment)
                                     : hairpin.localizer->FindDecrescendo(segment);
        ASSERT_TRUE(found);
        ASSERT_EQ(hairpin.localizer->m_arcs.size(), 1u);
        const CArcheInfo& arc = *hairpin.localizer->m_arcs[0];
        EXPECT_EQ(arc.kind, crescendo ? CArcheInfo::kKindCrescendo : CArcheInfo::kKindDecrescendo);
        EXPECT_EQ(arc.stave, 0);
        // The box runs from the apex to the open end and between the legs there.
        EXPECT_EQ(arc.box.left, 150);
        EXPECT_EQ(arc.box.right, 451);
        EXPECT_EQ(arc.box.top, 225);
        EXPECT_NEAR(arc.box.bottom, 256, 1);
        EXPECT_NEAR(arc.lengthA, 300, 2);
        EXPECT_NEAR(arc.lengthB, 300, 2);
        // The segment now covers the hairpin.
        EXPECT_EQ(segment.x0, arc.box.left);
        EXPECT_EQ(segment.x1, arc.box.right);
        // The other kind's search does not take the same segment.
        segment = TopRun(hairpin.page, 225, crescendo ? 449 : 151);
        EXPECT_FALSE(crescendo ? hairpin.localizer->FindDecrescendo(segment)
                               : hairpin.localizer->FindCrescendo(segment));
    }
}

// On a worn page pores and salt break a thin leg's rows into pieces: white nicks narrower than W / 5 = 3
// columns, cut through both legs every 17 columns, leave the hairpin whole, box and all.
TEST(LongHairpins, LegsBrokenByNarrowNicksAreWalkedToTheirEnds) {
    for (const bool crescendo : {true, false}) {
        for (const int nick : {1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << (crescendo ? "crescendo, nick " : "decrescendo, nick ") << nick);
            THairpinPage hairpin(crescendo, -1, [&](TLongSymbolPage& page) {
                for (int x = 165; x < 440; x += 17)
                    for (int y = 220; y < 260; ++y)
                        for (int i = 0; i < nick; ++i)
                            page.ink.ink[size_t(y) * size_t(page.ink.width) + size_t(x + i)] = 0;
            });
            ASSERT_TRUE(hairpin.Find());
            ASSERT_EQ(hairpin.localizer->m_arcs.size(), 1u);
            const CArcheInfo& arc = *hairpin.localizer->m_arcs[0];
            EXPECT_NEAR(arc.box.left, 150, 2);
            EXPECT_NEAR(arc.box.right, 451, 2);
            EXPECT_NEAR(arc.lengthA, 300, 3);
            EXPECT_NEAR(arc.lengthB, 300, 3);
        }
    }
}

// The lower leg may begin a column or two beside the apex the upper leg's walk reached (a pore or a speck
// at the apex): a run beginning less than W / 5 = 3 columns on the open side starts the second walk; one 4
// columns off does not.
TEST(LongHairpins, LowerLegBeginningBesideTheApexIsFound) {
    for (const bool crescendo : {true, false}) {
        for (const int offset : {0, 2, 4}) {
            SCOPED_TRACE(testing::Message()
                         << (crescendo ? "crescendo, offset " : "decrescendo, offset ") << offset);
            auto X = [&](int x) { return crescendo ? x : 600 - x; };
            TLongSymbolPage page(600, 320);
            page.AddStave(100);
            page.Line(X(450), 225, X(150), 240);
            page.Line(X(150 + offset), 243, X(450), 258);
            page.Build();
            THairpinLocalizer localizer(page);
            localizer.SelectStave(0);
            TArcSegment segment = TopRun(page, 225, X(449));
            const bool found =
                crescendo ? localizer.FindCrescendo(segment) : localizer.FindDecrescendo(segment);
            EXPECT_EQ(found, offset < 3);
        }
    }
}

// A hairpin broken over a line end leaves a piece cut off open at its narrow end (a crescendo's
// continuation, a decrescendo's first piece): legs 12 rows apart there, more than the 0.8 B = 6 rows the
// apex search reaches. A lower leg ending in the upper leg's end column (less than W / 5 = 3 columns off)
// makes a blunt piece; one ending 4 columns off, or running on past that column, makes none. The narrow end
// must lie at the line's edge: a decrescendo's within S = 20 of the stave's right end (460 here; 580 is too
// far), a crescendo's within 14 S of its left end (20).
TEST(LongHairpins, PieceCutOffOpenAtItsNarrowEndIsFoundBlunt) {
    struct TCase {
        int lowerFrom; // where the lower leg's narrow end lies, seen from the upper leg's end column
        int staveRight;
        bool found; // for a crescendo; a decrescendo is found only beside a stave ending at 460
    };
    const TCase cases[] = {
        {0, 460, true}, {2, 460, true}, {4, 460, false}, {-40, 460, false}, {0, 580, true}};
    for (const bool crescendo : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (crescendo ? "crescendo, " : "decrescendo, ") << c.lowerFrom
                                            << ", stave to " << c.staveRight);
            auto X = [&](int x) { return crescendo ? x : 600 - x; };
            TLongSymbolPage page(600, 320);
            page.AddStave(100, 20, 20, c.staveRight);
            page.Line(X(450), 225, X(150), 240);
            page.Line(X(150 + c.lowerFrom), 252, X(450), 267);
            page.Build();
            THairpinLocalizer localizer(page);
            localizer.SelectStave(0);
            TArcSegment segment = TopRun(page, 225, X(449));
            const bool found =
                crescendo ? localizer.FindCrescendo(segment) : localizer.FindDecrescendo(segment);
            ASSERT_EQ(found, c.found && (crescendo || c.staveRight == 460));
            if (!found)
                continue;
            const CArcheInfo& arc = *localizer.m_arcs[0];
            EXPECT_TRUE(arc.blunt);
            EXPECT_NEAR(crescendo ? arc.box.left : arc.box.right, X(150) + (crescendo ? 0 : 1), 3);
        }
    }
    // A hairpin closed at its apex is not blunt.
    THairpinPage closed(true);
    ASSERT_TRUE(closed.Find());
    EXPECT_FALSE(closed.localizer->m_arcs[0]->blunt);
}

// The legs may differ in length by max(W, 0.4 x the shorter leg); the upper leg is 300 long.
TEST(LongHairpins, LegsOfUnlikeLengthAreRefused) {
    struct TCase {
        int lowerEnd; // x where the lower leg ends
        bool found;
    };
    // lower leg 250 long (difference 50 <= 100), 220 (80 <= 88), 205 (95 > 82), 140 (160 > 56)
    for (const TCase c : {TCase{400, true}, TCase{370, true}, TCase{355, false}, TCase{290, false}}) {
        SCOPED_TRACE(c.lowerEnd);
        THairpinPage hairpin(true, c.lowerEnd);
        EXPECT_EQ(hairpin.Find(), c.found);
    }
}

// The shape test walks the columns from the open end to the apex; a column whose middle is black is a
// fault. The crescendo bears faults up to 45 % of the columns walked, the decrescendo up to 25 %; a run of
// faults longer than W refuses either.
TEST(LongHairpins, ShapeTestToleratesItsShareOfFaults) {
    struct TCase {
        bool crescendo;
        int faultsInTen; // faulty columns in every ten from 50 columns off the apex to the open end
        bool accepted;
    };
    // About 290 columns are walked; k faults in ten give about 0.09 k of them.
    const TCase cases[] = {
        {true, 0, true},  {true, 4, true},  {true, 6, false},  {true, 10, false},
        {false, 0, true}, {false, 2, true}, {false, 4, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.crescendo ? "crescendo " : "decrescendo ") << c.faultsInTen);
        TLongSymbolPage page(600, 400);
        page.AddStave(100);
        // Legs from the apex (x 100 for a crescendo, 400 for a decrescendo) at row 300, 20 rows apart
        // per 300 columns; faults are short black ticks on the middle row.
        auto X = [&](int x) { return c.crescendo ? x : 500 - x; };
        page.Line(X(400), 280, X(100), 300);
        page.Line(X(100), 300, X(400), 320);
        for (int x = 150; x <= 400; ++x)
            if (x % 10 < c.faultsInTen)
                page.Fill(X(x), 297, X(x) + 1, 304);
        page.Build();
        THairpinLocalizer localizer(page);
        localizer.SelectStave(0);
        CArcheInfo hairpin;
        hairpin.kind = c.crescendo ? CArcheInfo::kKindCrescendo : CArcheInfo::kKindDecrescendo;
        hairpin.lineA = CArcheInfo::SLine{X(400), 280, X(100), 300};
        hairpin.lineB = CArcheInfo::SLine{X(400), 320, X(100), 300};
        hairpin.box = TPixelRect{100, 280, 401, 321};
        EXPECT_EQ(c.crescendo ? localizer.CheckCrescendoShape(hairpin)
                              : localizer.CheckDecrescendoShape(hairpin),
                  c.accepted);
    }
}

// Two staves of one system: stave 0's lines at rows 100 .. 180, stave 1's at 300 .. 380; stave 2 at
// 500 .. 580 starts the next system. The clearance trunc(0.1 S) is 2. A hairpin between two staves of a
// system belongs to the upper one, however near the lower one it lies; between systems, to the nearer one.
TEST(LongHairpins, StaveAssignmentKeepsHairpinsClearOfTheStaves) {
    TLongSymbolPage page(600, 680);
    page.AddStave(100);
    page.AddStave(300);
    page.AddStave(500, 20, 20, -1, true);
    page.Build();
    THairpinLocalizer localizer(page);
    struct TCase {
        int stave; // stave searched
        int top;   // box rows top .. bottom - 1
        int bottom;
        int result; // stave assigned, -1 refused
    };
    const TCase cases[] = {
        {0, 182, 200, 0},  // below stave 0, 2 rows clear of its bottom line
        {0, 181, 200, -1}, // 1 row clear
        {0, 250, 299, 0},  // last row 298 = next top line - 2; its middle is nearer stave 1
        {0, 250, 300, -1}, // reaches into stave 1's top region
        {0, 190, 230, 0},  // middle nearer stave 0
        {0, 60, 99, 0},    // above stave 0, last row 98 = top line - 2
        {0, 60, 100, -1},  // last row 99
        {1, 182, 230, 0},  // above stave 1, its middle nearer stave 0's bottom line
        {1, 181, 230, -1}, // too close to stave 0's bottom line
        {1, 250, 298, 0},  // above stave 1, middle nearer it
        {2, 390, 430, 1},  // above the next system's stave, middle nearer stave 1
        {2, 450, 498, 2},  // above the next system's stave, middle nearer it
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stave " << c.stave << " rows " << c.top << ".." << c.bottom);
        localizer.SelectStave(c.stave);
        ASSERT_EQ(localizer.Geometry().BottomLineY(300), 100 + 200 * c.stave + 80);
        ASSERT_EQ(localizer.HasStaveAboveInSystem(c.stave), c.stave == 1);
        CArcheInfo hairpin;
        hairpin.kind = CArcheInfo::kKindCrescendo;
        hairpin.box = TPixelRect{200, c.top, 400, c.bottom};
        const bool refused = localizer.AssignHairpinStave(hairpin);
        EXPECT_EQ(refused, c.result < 0);
        if (!refused) {
            EXPECT_EQ(hairpin.stave, c.result);
        }
    }
}

// The same decrescendo met twice is recorded once; the crescendo search records both, and of two
// crescendos with equal boxes only the later is the duplicate.
TEST(LongHairpins, EqualHairpinsAreRecordedOrAppliedOnce) {
    THairpinPage decrescendo(false);
    EXPECT_TRUE(decrescendo.Find());
    EXPECT_TRUE(decrescendo.Find());
    EXPECT_EQ(decrescendo.localizer->m_arcs.size(), 1u);
    EXPECT_FALSE(decrescendo.localizer->IsDuplicateHairpin(0));

    THairpinPage crescendo(true);
    EXPECT_TRUE(crescendo.Find());
    EXPECT_TRUE(crescendo.Find());
    ASSERT_EQ(crescendo.localizer->m_arcs.size(), 2u);
    EXPECT_FALSE(crescendo.localizer->IsDuplicateHairpin(0));
    EXPECT_TRUE(crescendo.localizer->IsDuplicateHairpin(1));
}

TEST(LongHairpins, DuplicateIsTheSmallerOfTwoHairpinsOfOneKindCoveringHalfOfEach) {
    struct TCase {
        TPixelRect first, second;
        int secondKind;
        bool firstDuplicate, secondDuplicate;
    };
    const int cresc = CArcheInfo::kKindCrescendo, decresc = CArcheInfo::kKindDecrescendo;
    const TCase cases[] = {
        {{100, 100, 300, 140}, {100, 100, 320, 140}, cresc, true, false},    // the larger stays
        {{100, 100, 320, 140}, {100, 100, 300, 140}, cresc, false, true},    // in either order
        {{100, 100, 300, 140}, {100, 100, 300, 140}, decresc, false, false}, // kinds differ
        {{100, 100, 300, 140}, {210, 100, 400, 140}, cresc, false, false},   // less than half shared
        {{100, 100, 300, 140}, {100, 100, 300, 140}, cresc, false, true},    // equal: the later goes
    };
    TLongSymbolPage page(600, 320);
    page.AddStave(100);
    page.Build();
    for (const TCase& c : cases) {
        THairpinLocalizer localizer(page);
        CArcheInfo first, second;
        first.kind = cresc;
        first.box = c.first;
        second.kind = c.secondKind;
        second.box = c.second;
        localizer.m_arcs.push_back(std::make_unique<CArcheInfo>(first));
        localizer.m_arcs.push_back(std::make_unique<CArcheInfo>(second));
        EXPECT_EQ(localizer.IsDuplicateHairpin(0), c.firstDuplicate);
        EXPECT_EQ(localizer.IsDuplicateHairpin(1), c.secondDuplicate);
    }
}

// A dynamic mark just before a hairpin's start (its right edge within S = 20 left of the start, reaching at
// most W / 2 = 8 into it, on the hairpin's rows) moves the start to half a spacing left of the mark's middle,
// so that the hairpin starts at the mark's chord; any other mark leaves the start at the box's left.
TEST(LongHairpins, AHairpinAfterADynamicStartsAtTheDynamicsChord) {
    struct Case {
        const char* name;
        TPixelRect mark; // empty: no mark
        int startX;
    };
    const Case cases[] = {
        {"no mark", TPixelRect{}, 150},
        {"just before the start", TPixelRect{110, 222, 146, 252}, 118},
        {"touching the start's reach", TPixelRect{100, 222, 130, 252}, 105},
        {"too far left", TPixelRect{90, 222, 125, 252}, 150},
        {"over the start", TPixelRect{140, 222, 170, 252}, 150},
        {"above the hairpin's rows", TPixelRect{110, 190, 146, 220}, 150},
    };
    for (const bool crescendo : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(crescendo ? "crescendo, " : "decrescendo, ") + c.name);
            THairpinPage hairpin(crescendo);
            if (!c.mark.IsEmpty())
                hairpin.page.hub.GetDynamic(3).AddItem(0, c.mark, 0);
            ASSERT_TRUE(hairpin.Find());
            hairpin.localizer->AnchorHairpinsAfterDynamics();
            EXPECT_EQ(hairpin.localizer->m_arcs[0]->StartX(), c.startX);
        }
    }
}

// Segments inside the stave, and strokes that are no hairpin, are refused.
TEST(LongHairpins, SegmentsInsideTheStaveOrWithoutLegsAreRefused) {
    TLongSymbolPage page(600, 320);
    page.AddStave(100);
    page.Fill(200, 130, 300, 132); // a dash between the lines
    page.Fill(200, 230, 300, 232); // a dash below the stave
    page.Line(200, 260, 300, 300); // a steep single stroke
    page.Build();
    THairpinLocalizer localizer(page);
    localizer.SelectStave(0);
    for (const int y : {130, 230, 260}) {
        SCOPED_TRACE(y);
        TArcSegment segment = TopRun(page, y, 200);
        EXPECT_FALSE(localizer.FindCrescendo(segment));
        EXPECT_FALSE(localizer.FindDecrescendo(segment));
    }
    EXPECT_TRUE(localizer.m_arcs.empty());
}

} // namespace
