#include <gtest/gtest.h>

#include "recognition/engine/LocStave.h"
#include "tests/recognition/symbols/LongSymbolPage.h"

namespace {

// The localiser with the page's staves counted and its arcs open to the tests. The tuplet search is off, so
// that an arc's curved-bracket test reads no text.
class TArcLocalizer : public CLocLongLocalizer {
public:
    explicit TArcLocalizer(TLongSymbolPage& page) : CLocLongLocalizer(page.hub.GetRleImage(), &page.hub) {
        m_staveCount = page.table.staveCount;
        SetTupletSearch(false);
        if (m_staveCount > 0)
            SelectStave(0);
        m_minArcGap = m_geometry.W / 2;
    }
    CArcheInfo& Add(const CArcheInfo& arc) {
        m_arcs.push_back(std::make_unique<CArcheInfo>(arc));
        return *m_arcs.back();
    }
};

// An arc with its crown box, ends and shape; kind a tie, body box derived.
CArcheInfo MakeArc(TPixelRect box, CArcheInfo::SPoint left, CArcheInfo::SPoint right, bool sagging,
                   int stave = 0) {
    CArcheInfo arc;
    arc.box = box;
    arc.leftEnd = left;
    arc.rightEnd = right;
    arc.sagging = sagging;
    arc.stave = stave;
    arc.UpdateBodyBox();
    return arc;
}

TPixelRect Rect(int left, int top, int right, int bottom) {
    TPixelRect r;
    r.Set(left, top, right, bottom);
    return r;
}

// An 800 x 600 page with one stave whose top line is at row 300 (S 20, H 80), W 16 and B 8; the row scan's
// segments above it lie outside the stave.
struct TOneStavePage : TLongSymbolPage {
    TOneStavePage() : TLongSymbolPage(800, 600) { AddStave(300); }
};

constexpr int kW = 16;
constexpr int kB = 8;

} // namespace

TEST(LongArcs, TracedArcKindFollowsTheEndHeights) {
    // An arched arc above the stave from a segment 200 .. 299 of row 150; the left end rises 24 rows.
    struct TCase {
        int rightDrop; // the right end's row below the left end's
        int kind;
    };
    const TCase cases[] = {
        {kB - 1, CArcheInfo::kKindTie},
        {kB, CArcheInfo::kKindLegato},
        {-kB, CArcheInfo::kKindLegato},
        {-(kB - 1), CArcheInfo::kKindTie},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rightDrop);
        TOneStavePage page;
        page.Fill(200, 150, 300, 151);
        page.Build(kW, kB);
        TArcLocalizer loc(page);
        ASSERT_EQ(loc.Geometry().B, kB);
        ASSERT_EQ(loc.Geometry().W, kW);
        const TArcSegment segment{200, 150, 300};
        CArcheInfo arc(page.hub.GetRleImage(), &page.hub);
        arc.leftEnd = {150, 174 + kB};
        arc.rightEnd = {350, 174 + kB + c.rightDrop};
        ASSERT_TRUE(loc.KeepTracedArc(segment, false, false, arc));
        ASSERT_EQ(loc.GetArcs().size(), 1u);
        const CArcheInfo& kept = *loc.GetArcs().back();
        EXPECT_EQ(kept.kind, c.kind);
        EXPECT_FALSE(kept.sagging);
        EXPECT_EQ(kept.stave, 0);
        // The box is the segment's crown; the body reaches from end to end.
        EXPECT_EQ(kept.box.left, 200);
        EXPECT_EQ(kept.box.right, 300);
        EXPECT_EQ(kept.body.left, 150);
        EXPECT_EQ(kept.body.right, 350);
    }
}

TEST(LongArcs, ArcWiderThanHalfThePageNeedsBothEndsRisingAtLeastB) {
    // Page width 800: ends more than 400 apart are a wide arc. The left end overhangs the segment by 30.
    struct TCase {
        int segmentEnd; // x1 of the segment from x 100 on row 150
        int rightX;
        int riseLeft;
        int riseRight;
        bool kept;
    };
    const TCase cases[] = {
        {500, 600, kB, 3 * kB, true},      // 530 wide, both ends rise B
        {500, 600, kB - 1, 3 * kB, false}, // 530 wide, the left end rises B - 1
        {500, 600, 3 * kB, kB - 1, false}, // the same on the right
        {300, 400, kB - 1, 3 * kB, true},  // 330 wide: half the page or less needs no rise
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.segmentEnd << " " << c.riseLeft << " " << c.riseRight);
        TOneStavePage page;
        page.Fill(100, 150, c.segmentEnd, 151);
        page.Build(kW, kB);
        TArcLocalizer loc(page);
        CArcheInfo arc(page.hub.GetRleImage(), &page.hub);
        arc.leftEnd = {70, 150 + c.riseLeft};
        arc.rightEnd = {c.rightX, 150 + c.riseRight};
        EXPECT_EQ(loc.KeepTracedArc(TArcSegment{100, 150, c.segmentEnd}, false, false, arc), c.kept);
        EXPECT_EQ(loc.GetArcs().size(), c.kept ? 1u : 0u);
    }
}

TEST(LongArcs, FlatCandidatesNeverBecomeArcs) {
    // trunc(0.6 B) = 4: ends rising 3 rows are flat in both directions, 4 rows make an arc.
    struct TCase {
        bool sagging;
        int rise;
        bool kept;
    };
    const TCase cases[] = {{false, 3, false}, {true, 3, false}, {false, 4, true}, {true, 4, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sagging << " " << c.rise);
        TOneStavePage page;
        page.Fill(200, 150, 300, 151);
        page.Build(kW, kB);
        TArcLocalizer loc(page);
        CArcheInfo arc(page.hub.GetRleImage(), &page.hub);
        const int endRow = c.sagging ? 150 - c.rise : 150 + c.rise;
        arc.leftEnd = {180, endRow};
        arc.rightEnd = {320, endRow};
        EXPECT_EQ(loc.KeepTracedArc(TArcSegment{200, 150, 300}, c.sagging, false, arc), c.kept);
        EXPECT_EQ(loc.GetArcs().size(), c.kept ? 1u : 0u);
    }
}

TEST(LongArcs, ThickSegmentIsMoreThanFortyPercentOfColumnsTallerThanFourFifthsB) {
    // A segment of 20 columns on row 150; its first columns carry a block below it. trunc(0.8 B) = 6.
    struct TCase {
        int tallColumns;
        int rows; // the block's height from row 150
        bool thick;
    };
    const TCase cases[] = {
        {8, 7, false},  // exactly 0.4
        {9, 7, true},   // 0.45
        {20, 6, false}, // every column exactly trunc(0.8 B) tall
        {0, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tallColumns << " x " << c.rows);
        TOneStavePage page;
        page.Fill(100, 150, 120, 151);
        page.Fill(100, 150, 100 + c.tallColumns, 150 + c.rows);
        page.Build(kW, kB);
        TArcLocalizer loc(page);
        EXPECT_EQ(loc.IsThickSegment(TArcSegment{100, 150, 120}), c.thick);
    }
}

TEST(LongArcs, OutsideShapeTestRejectsFlatLopsidedAndFilledShapes) {
    struct TCase {
        const char* what;
        CArcheInfo arc;
        bool fillEnds; // ink the regions between the ends and the crown
        bool rejected;
    };
    const TPixelRect crown = Rect(200, 150, 300, 151);
    const TCase cases[] = {
        {"arched arc", MakeArc(crown, {150, 174}, {350, 176}, false), false, false},
        {"flat wide body", MakeArc(crown, {150, 156}, {350, 156}, false), false, true},
        {"short ends, empty regions", MakeArc(crown, {170, 170}, {330, 170}, false), false, false},
        {"short ends, filled regions", MakeArc(crown, {170, 170}, {330, 170}, false), true, true},
        {"one end overhanging 40, rising 10", MakeArc(crown, {160, 160}, {299, 151}, false), false, true},
        {"one end overhanging 40, rising 20", MakeArc(crown, {160, 170}, {299, 151}, false), false, false},
        {"right end inside the crown", MakeArc(crown, {200, 151}, {290, 170}, false), false, true},
        {"sagging arc", MakeArc(Rect(200, 250, 300, 251), {150, 226}, {350, 226}, true), false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TOneStavePage page;
        const CArcheInfo& a = c.arc;
        const int edge = a.sagging ? a.box.bottom - 1 : a.box.top;
        page.Fill(a.box.left, a.box.top, a.box.right, a.box.bottom);
        if (c.fillEnds) {
            page.Fill(a.leftEnd.x, std::min(edge, a.leftEnd.y), a.box.left, std::max(edge, a.leftEnd.y) + 1);
            page.Fill(a.box.right, std::min(edge, a.rightEnd.y), a.rightEnd.x + 1,
                      std::max(edge, a.rightEnd.y) + 1);
        }
        page.Build(kW, kB);
        TArcLocalizer loc(page);
        CArcheInfo arc = c.arc;
        arc.image = page.hub.GetRleImage();
        arc.hub = &page.hub;
        EXPECT_EQ(loc.RejectsOutsideShape(arc), c.rejected);
    }
}

TEST(LongArcs, InStaveShapeTestKeepsAFlatTieOnlyBetweenTwoHeadsOfOnePosition) {
    // A flat sagging tie inside the stave (lines at 300 .. 380), 170 columns wide and 7 rows high.
    struct TCase {
        const char* what;
        bool heads;
        int rightPosition;
        bool rejected;
    };
    const TCase cases[] = {
        {"no heads", false, 0, true},
        {"heads of one position", true, 137, false},
        {"heads of two positions", true, 138, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TOneStavePage page;
        page.Fill(200, 346, 300, 347);
        page.Build(kW, kB);
        if (c.heads) {
            CLocStave& stave = page.Stave(0);
            const auto addHead = [&](int16_t stemX, TShortRect head, int position) {
                CLocStem& stem =
                    stave.GetStem(stave.InsertStemBox(TShortRect{stemX, 250, int16_t(stemX + 2), 342}));
                stem.accepted = 1;
                stem.notes[0].Init(&page.hub);
                stem.notes[0].headBox = head;
                stem.notes[0].position = position;
                stem.noteCount = 1;
            };
            addHead(178, TShortRect{162, 330, 178, 342}, 137);
            addHead(348, TShortRect{332, 330, 348, 342}, c.rightPosition);
        }
        TArcLocalizer loc(page);
        CArcheInfo arc = MakeArc(Rect(200, 346, 300, 347), {170, 340}, {340, 340}, true);
        arc.image = page.hub.GetRleImage();
        arc.hub = &page.hub;
        EXPECT_EQ(loc.RejectsInStaveShape(arc), c.rejected);
    }
}

TEST(LongArcs, MergingDropsDuplicatesAndGrowsKnownArcs) {
    TOneStavePage page;
    page.Build(kW, kB);
    const CArcheInfo known = MakeArc(Rect(200, 150, 260, 160), {150, 180}, {300, 180}, false);

    struct TCase {
        const char* what;
        CArcheInfo arc;
        bool dropped;
        CArcheInfo expected; // the known arc afterwards
    };
    CArcheInfo grown = known;
    grown.box.right = 300;
    grown.rightEnd = {340, 185};
    grown.UpdateBodyBox();
    const CArcheInfo degenerate = MakeArc(Rect(200, 150, 260, 160), {200, 180}, {300, 180}, false);
    const TCase cases[] = {
        {"equal left end", MakeArc(Rect(210, 150, 250, 158), {150, 180}, {320, 182}, false), true, known},
        {"equal right end", MakeArc(Rect(210, 150, 250, 158), {140, 178}, {300, 180}, false), true, known},
        {"new end at its own crown", MakeArc(Rect(180, 150, 250, 158), {180, 178}, {320, 182}, false), true,
         known},
        {"second crown of one curve", MakeArc(Rect(261, 150, 300, 160), {200, 180}, {340, 185}, false), true,
         grown},
        {"crowns too far apart", MakeArc(Rect(262, 150, 300, 160), {200, 180}, {340, 185}, false), false,
         known},
        {"bodies apart", MakeArc(Rect(420, 150, 480, 160), {380, 180}, {520, 180}, false), false, known},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TArcLocalizer loc(page);
        loc.Add(known);
        CArcheInfo arc = c.arc;
        EXPECT_EQ(loc.MergeWithKnownArcs(arc, false), c.dropped);
        ASSERT_EQ(loc.GetArcs().size(), 1u);
        const CArcheInfo& after = *loc.GetArcs()[0];
        EXPECT_EQ(after.box, c.expected.box);
        EXPECT_EQ(after.leftEnd, c.expected.leftEnd);
        EXPECT_EQ(after.rightEnd, c.expected.rightEnd);
        EXPECT_EQ(after.body, c.expected.body);
    }
    // A known arc that never grew past its crown takes the new arc whole.
    TArcLocalizer loc(page);
    loc.Add(degenerate);
    CArcheInfo arc = MakeArc(Rect(210, 150, 250, 158), {140, 178}, {320, 182}, false);
    arc.kind = CArcheInfo::kKindLegato;
    EXPECT_TRUE(loc.MergeWithKnownArcs(arc, false));
    EXPECT_EQ(loc.GetArcs()[0]->leftEnd, arc.leftEnd);
    EXPECT_EQ(loc.GetArcs()[0]->box, arc.box);
    EXPECT_EQ(loc.GetArcs()[0]->kind, CArcheInfo::kKindLegato);
}

TEST(LongArcs, InStavePieceJoinsAKnownArcByItsEnds) {
    // A piece that stopped at its crown's right column (296) next to a known arc's left end (300).
    for (const bool inStave : {true, false}) {
        SCOPED_TRACE(inStave);
        TOneStavePage page;
        page.Build(kW, kB);
        TArcLocalizer loc(page);
        const CArcheInfo known = MakeArc(Rect(320, 346, 380, 348), {300, 340}, {400, 341}, true);
        loc.Add(known);
        CArcheInfo piece = MakeArc(Rect(210, 346, 297, 348), {200, 342}, {296, 341}, true);
        EXPECT_EQ(loc.MergeWithKnownArcs(piece, inStave), inStave);
        const CArcheInfo& after = *loc.GetArcs()[0];
        EXPECT_EQ(after.leftEnd, inStave ? piece.leftEnd : known.leftEnd);
        EXPECT_EQ(after.body.left, inStave ? 200 : 300);
    }
}

TEST(LongArcs, CleanUpRemovesOppositeArcsSharingAnEnd) {
    TOneStavePage page;
    page.Build(kW, kB);
    // Below the stave (top line 300, bottom line 380).
    const CArcheInfo first = MakeArc(Rect(150, 440, 250, 442), {100, 420}, {300, 420}, true);
    struct TCase {
        const char* what;
        bool sagging;
        CArcheInfo::SPoint left;
        CArcheInfo::SPoint right;
        bool removed;
    };
    const TCase cases[] = {
        {"left ends 9 apart", false, {109, 420}, {400, 410}, true},
        {"left ends 10 apart (6, 8)", false, {106, 428}, {400, 410}, false},
        {"left ends 9.4 apart (5, 8)", false, {105, 428}, {400, 410}, true},
        {"right ends 9 apart", false, {20, 410}, {300, 429}, true},
        {"right ends 10 apart", false, {20, 410}, {300, 430}, false},
        {"same shape, equal ends", true, {100, 420}, {300, 420}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TArcLocalizer loc(page);
        loc.Add(first);
        const CArcheInfo& unrelated =
            loc.Add(MakeArc(Rect(550, 440, 600, 442), {500, 420}, {650, 420}, true));
        loc.Add(MakeArc(Rect(c.left.x + 10, 400, c.right.x - 10, 402), c.left, c.right, c.sagging));
        CArcheInfo hairpin = MakeArc(Rect(100, 420, 300, 440), {100, 420}, {300, 420}, false);
        hairpin.kind = CArcheInfo::kKindCrescendo;
        loc.Add(hairpin);
        loc.CleanUpArcs();
        ASSERT_EQ(loc.GetArcs().size(), c.removed ? 2u : 4u);
        EXPECT_EQ(loc.GetArcs()[c.removed ? 0 : 1].get(), &unrelated);
        EXPECT_TRUE(loc.GetArcs().back()->IsHairpin());
    }
}

TEST(LongArcs, CleanUpDropsSaggingArcAboveFirstStaveWithTheArchedArcsInside) {
    TOneStavePage page;
    page.Build(kW, kB);
    TArcLocalizer loc(page);
    // A sagging arc whose crown ends at row 259, above the top line at 300.
    loc.Add(MakeArc(Rect(200, 255, 300, 260), {150, 230}, {350, 230}, true));
    loc.Add(MakeArc(Rect(200, 240, 300, 245), {170, 250}, {330, 250}, false)); // inside: goes
    const CArcheInfo& outside = loc.Add(MakeArc(Rect(100, 240, 200, 245), {60, 250}, {220, 250}, false));
    const CArcheInfo& below = loc.Add(MakeArc(Rect(200, 262, 300, 266), {170, 270}, {330, 270}, false));
    loc.CleanUpArcs();
    ASSERT_EQ(loc.GetArcs().size(), 2u);
    EXPECT_EQ(loc.GetArcs()[0].get(), &outside);
    EXPECT_EQ(loc.GetArcs()[1].get(), &below);
}

TEST(LongArcs, FindStaveOfPointMovesAtAQuarterOfTheDistanceAndClamps) {
    // Three staves of one system, top lines at 100, 300 and 500, H 80.
    TLongSymbolPage page(800, 700);
    page.AddStave(100);
    page.AddStave(300);
    page.AddStave(500);
    page.Build(kW, kB);
    TArcLocalizer loc(page);
    ASSERT_EQ(loc.GetStaveCount(), 3);
    ASSERT_EQ(loc.GeometryOfStave(1).H, 80);
    struct TCase {
        int stave;
        int direction;
        int y;
        int expected;
    };
    const TCase cases[] = {
        {1, 1, 276, 1},                 // 24 above stave 1, (276 - 180) / 4 = 24: stays
        {1, 1, 275, 0},                 // 25 above, 95 / 4 = 23 < 25: moves up
        {1, 1, 150, 0},                 // inside stave 0
        {1, 1, 350, 1},                 // inside its own stave
        {1, -1, 404, 1},                // 24 below stave 1, (500 - 404) / 4 = 24: stays
        {1, -1, 405, 2},                // 25 below, 95 / 4 = 23: moves down
        {1, -1, 275, 1},                // above its stave: direction -1 looks down only
        {1, 0, 275, 1},  {0, 1, 20, 0}, // no stave above the first
        {2, -1, 690, 2},                // no stave below the last
        {5, -1, 200, 2},                // clamped to the page's staves
        {-2, 1, 200, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(loc.FindStaveOfPoint(c.stave, c.direction, 300, c.y), c.expected)
            << c.stave << " " << c.direction << " " << c.y;
}
