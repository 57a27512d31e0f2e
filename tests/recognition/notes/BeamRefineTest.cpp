#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocMgrBeam.h"
#include "recognition/notes/LocStem.h"
#include "tests/recognition/notes/DrawnRlePage.h"
#include "tests/recognition/notes/DrawnStavePage.h"

// A drawn stave page (stave 0 from row 100 to 180, spacing 20, H = 80) that can take a second stave from
// row 300 down, so that the boundary between the two lies at row 240.
struct TTwoStavePage : TDrawnStavePage {
    static constexpr int kSecondTop = 300;

    TTwoStavePage() : TDrawnStavePage(500, 700) {}
    // Draws the second stave's lines; call before Build.
    void DrawSecondStave(int spacing = 20) {
        second = stave;
        second.spacing = spacing;
        for (TStaveLines& section : second.sections)
            for (int i = 0; i < 5; ++i)
                section.y[size_t(i)] = kSecondTop + spacing * i;
        for (int i = 0; i < 5; ++i)
            Fill(second.leftEnd, kSecondTop + spacing * i, second.rightEnd, kSecondTop + spacing * i + 2);
        twoStaves = true;
    }
    void Build() {
        TDrawnStavePage::Build();
        if (twoStaves)
            hub.InitStaveParams(1, second, 16, 18, 7);
    }

    TStave second;
    bool twoStaves = false;
};

// A solid head 18 wide and tall, tilted like an engraved one, centred at (cx, cy).
void DrawSolidHead(TDrawnStavePage& drawn, double cx, double cy) {
    constexpr double a = 9, b = 9, angle = 0.35;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int y = int(cy) - 12; y <= int(cy) + 12; ++y)
        for (int x = int(cx) - 12; x <= int(cx) + 12; ++x) {
            const double dx = x + 0.5 - cx, dy = cy - (y + 0.5);
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            if ((u * u) / (a * a) + (v * v) / (b * b) <= 1.0)
                drawn.Fill(x, y, x + 1, y + 1);
        }
}

// The beam manager's groups filled by hand and refined stage by stage.
class BeamRefineTest : public ::testing::Test {
protected:
    CLocMgrBeam& Mgr() { return page.hub.GetBeamManager(); }
    CLocStave& Stave(int n = 0) { return *page.hub.GetStave(n); }
    CLocStaveParams& Params(int n = 0) { return Stave(n).GetParams(); }

    // A stem of stave 0: columns left .. left + 1, rows top .. bottom - 1.
    void AddStem(int left, int top, int bottom) { Stave().InsertStemBox(Rect(left, top, left + 2, bottom)); }
    // The index of the stem of stave 0 whose box starts at column left (the table runs right to left, so
    // indexes move as stems are inserted).
    int StemAt(int left) {
        for (int k = 0; k < Stave().GetStemCount(); ++k) {
            if (Stave().GetStem(k).stemBox.left == left)
                return k;
        }
        ADD_FAILURE() << "no stem at " << left;
        return -1;
    }
    CLocStem& StemRecord(int left) { return Stave().GetStem(StemAt(left)); }

    // A group whose line runs from (x0, y0) to (x1, y1), th thick, joining the stems of stave 0 at the given
    // left columns with their ends.
    CLocBeamPage Group(int x0, int y0, int x1, int y1, int th,
                       std::initializer_list<std::pair<int, int>> stems) {
        CLocBeamPage group(&page.hub);
        group.line.Set(x0, y0, x1, y1, th);
        for (const auto& [left, end] : stems)
            group.AddStem(0, StemAt(left), end);
        return group;
    }
    void AddGroup(int x0, int y0, int x1, int y1, int th, std::initializer_list<std::pair<int, int>> stems) {
        Mgr().AddGroup(Group(x0, y0, x1, y1, th, stems));
    }
    const CLocBeamPage& GroupAt(int i) { return Mgr().GetGroup(i); }
    // The left columns of group i's stems in slot order.
    std::vector<int> StemLefts(int i) {
        std::vector<int> lefts;
        const CLocBeamPage& group = GroupAt(i);
        for (int k = 0; k < group.stemCount; ++k)
            lefts.push_back(group.GetStemRecord(k).stemBox.left);
        return lefts;
    }
    std::vector<CLocBeamPage>& Groups() { return Mgr().m_groups; }

    // The stages and companions, one at a time.
    static void AttachCrossingStems(CLocMgrBeam& mgr) { mgr.AttachCrossingStems(); }
    static void JoinBrokenStems(CLocMgrBeam& mgr) { mgr.JoinBrokenStems(); }
    static void MergeJoinedGroups(CLocMgrBeam& mgr) { mgr.MergeJoinedGroups(); }
    static void TrimToStems(CLocMgrBeam& mgr) { mgr.TrimToStems(); }
    static void DropAndJoinGroups(CLocMgrBeam& mgr) { mgr.DropAndJoinGroups(); }
    static void UnifyBeamThickness(CLocMgrBeam& mgr) { mgr.UnifyBeamThickness(); }
    static void VerifyStems(CLocMgrBeam& mgr) { mgr.VerifyStems(); }
    // The eight stages in the order the manager runs them.
    static void Refine(CLocMgrBeam& mgr) {
        mgr.AttachCrossingStems();
        mgr.JoinBrokenStems();
        mgr.MergeJoinedGroups();
        mgr.TrimToStems();
        mgr.DropAndJoinGroups();
        mgr.UnifyBeamThickness();
        mgr.ReestimateBeamCounts();
        mgr.VerifyStems();
    }
    int CollectStemsInBox(const TBox& box, std::vector<int>& list) {
        return Mgr().CollectStemsInBox(box, 0, list);
    }
    bool MergeStemFragments(int stem, TBox& box, int end) {
        return Mgr().MergeStemFragments(0, stem, box, end);
    }

    TTwoStavePage page;
};

// ---- The group's home stave and the stem-meets-beam test

TEST_F(BeamRefineTest, HomeStaveFollowsTheShareOfTheBoxAboveTheStaveBoundary) {
    page.DrawSecondStave();
    page.Build();
    ASSERT_EQ(page.hub.GetYBetweenStaves(0, 200), 240);
    struct Case {
        int stemTop, stemBottom; // the stem box rows (bottom exclusive), 0 0 for no stem
        int y0, y1;              // the line's ends at x 100 and 300
        int home;
    };
    // The share above the boundary is (239 - top) per mille of the box height.
    const Case cases[] = {
        {174, 274, 500, 500, 0},  // 65 %: the upper stave; a flat line far below adds no rectangle
        {204, 304, 500, 500, 1},  // 35 %: the lower stave
        {189, 289, 500, 500, -1}, // 50 %: neither
        {0, 0, 204, 304, 1},      // no stem: a line falling to the right spans a box of its own
        {0, 0, 304, 204, -1},     // a rising line spans no box, and nothing else tells the stave
        {120, 200, 500, 500, 0},  // wholly above the boundary
        {250, 330, 500, 500, 1},  // wholly below it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stem " << c.stemTop << ".." << c.stemBottom << " line " << c.y0);
        while (Stave().GetStemCount() > 0)
            Stave().RemoveStemAt(0);
        CLocBeamPage group(&page.hub);
        group.line.Set(100, c.y0, 300, c.y1, 10);
        if (c.stemBottom > 0) {
            AddStem(150, c.stemTop, c.stemBottom);
            AddStem(250, c.stemTop, c.stemBottom);
            group.AddStem(0, StemAt(150), 0);
            group.AddStem(0, StemAt(250), 0);
        }
        EXPECT_EQ(group.GetHomeStave(), c.home);
    }
}

TEST_F(BeamRefineTest, OnePageStaveIsEveryGroupsHome) {
    page.Build();
    CLocBeamPage group(&page.hub);
    group.line.Set(100, 500, 300, 500, 10);
    EXPECT_EQ(group.GetHomeStave(), 0);
    EXPECT_EQ(CLocBeamPage().GetHomeStave(), -1); // bound to no page
}

TEST_F(BeamRefineTest, StemShortOfTheBeamNeedsInkAcrossTheGap) {
    // The beam covers rows 200 .. 209 from x 100 to 300; the stem's top stops at row 220, 10 rows under the
    // beam. Gap rows 200 .. 219 may hold at most allow = max(5, 22 / 3) = 7 empty rows.
    struct Case {
        int inkedRows; // rows of ink under the beam in the stem's columns
        bool meets;
    };
    for (const Case c : {Case{0, false}, Case{2, false}, Case{3, true}, Case{10, true}}) {
        SCOPED_TRACE(c.inkedRows);
        TDrawnStavePage drawn(500, 700);
        drawn.Fill(100, 200, 300, 210);
        drawn.Fill(200, 210, 202, 210 + c.inkedRows);
        drawn.Fill(200, 220, 202, 320);
        drawn.Build();
        CLocBeamPage group(&drawn.hub);
        group.line.Set(100, 200, 300, 200, 10);
        group.AddStem(0, 0, 0);
        int end = -1;
        EXPECT_EQ(group.StemMeetsBeam(TBox{200, 220, 2, 100}, 20, end, drawn.Params()), c.meets);
        if (c.meets) {
            EXPECT_EQ(end, 0);
        }
    }
}

TEST_F(BeamRefineTest, StemBesideTheBeamTakesTheEndTheGroupAgreesOn) {
    page.Fill(100, 200, 306, 210);
    page.Build();
    // A stem standing on the beam just right of the line's end (x 303, within the end gap of 4): its bottom
    // meets the beam's top, so it would take the beam at its bottom end.
    const TBox stem{303, 120, 2, 80};
    struct Case {
        int end0, end1; // the ends of the group's two stems
        bool meets;
    };
    for (const Case c : {Case{0, 0, false}, Case{1, 1, true}, Case{0, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.end0 << c.end1);
        CLocBeamPage group(&page.hub);
        group.line.Set(100, 200, 300, 200, 10);
        group.AddStem(0, 0, c.end0);
        group.AddStem(0, 1, c.end1);
        int end = -1;
        EXPECT_EQ(group.StemMeetsBeam(stem, 20, end, Params()), c.meets);
        EXPECT_EQ(end, 1);
    }
    // Inside the line's span the stem reaches the band and meets it whatever the group's ends.
    CLocBeamPage group(&page.hub);
    group.line.Set(100, 200, 300, 200, 10);
    group.AddStem(0, 0, 0);
    int end = -1;
    EXPECT_TRUE(group.StemMeetsBeam(TBox{250, 120, 2, 85}, 20, end, Params()));
    EXPECT_EQ(end, 1);
}

TEST_F(BeamRefineTest, StemBeyondTheBeamsEndNeedsABlackGap) {
    // A stem 20 columns right of the line's end (beyond the end gap, within the tolerance) reaches it only
    // over ink.
    for (const bool inked : {false, true}) {
        SCOPED_TRACE(inked);
        TDrawnStavePage drawn(500, 700);
        drawn.Fill(100, 200, inked ? 320 : 300, 210);
        drawn.Build();
        CLocBeamPage group(&drawn.hub);
        group.line.Set(100, 200, 300, 200, 10);
        group.AddStem(0, 0, 0);
        int end = -1;
        EXPECT_EQ(group.StemMeetsBeam(TBox{320, 200, 2, 100}, 20, end, drawn.Params()), inked);
    }
}

// ---- Stage 1: crossing stems

TEST_F(BeamRefineTest, AttachCrossingStemsTakesAStemShortOfTheBeamWithinAllow) {
    // A beam 4 rows thick (200 .. 203): a long stem stopping g rows under it leaves the gap rows 200 .. 203 +
    // g, of which allow = max(2, (4 + g + 2) / 3) may be empty: 3 for g = 3 and 4.
    struct Case {
        int gap;
        bool attached;
    };
    for (const Case c : {Case{3, true}, Case{4, false}}) {
        SCOPED_TRACE(c.gap);
        TDrawnStavePage drawn(500, 700);
        drawn.Fill(100, 200, 300, 204);
        drawn.Build();
        CLocStave& stave = *drawn.hub.GetStave(0);
        stave.InsertStemBox(Rect(100, 204, 102, 300));
        stave.InsertStemBox(Rect(298, 204, 300, 300));
        stave.InsertStemBox(Rect(200, 204 + c.gap, 202, 320));
        CLocMgrBeam& mgr = drawn.hub.GetBeamManager();
        CLocBeamPage group(&drawn.hub);
        group.line.Set(100, 200, 300, 200, 4);
        group.AddStem(0, 2, 0); // x 100
        group.AddStem(0, 0, 0); // x 298
        mgr.AddGroup(group);
        AttachCrossingStems(mgr);
        EXPECT_EQ(mgr.GetGroup(0).tracedCount, 2);
        EXPECT_EQ(mgr.GetGroup(0).stemCount, c.attached ? 3 : 2);
        EXPECT_EQ(mgr.GetGroup(0).FindStem(0, 1, 0) >= 0, c.attached);
    }
}

TEST_F(BeamRefineTest, AttachCrossingStemsStopsAtTheFirstGroupBeyondTheStemsReach) {
    // The beam's ink reaches left of the line's end so the gap test passes; q = H / 4 = 20.
    page.Fill(60, 200, 300, 210);
    page.Build();
    AddStem(78, 200, 300); // right edge 80 = x0 - q
    AddStem(77, 200, 300); // right edge 79: one column beyond the reach
    // A long group starting beyond both stems' reach stands first; the array's order by left end is broken
    // by hand, so only the search's stop keeps the stem away from the second group.
    ASSERT_EQ(Params().GetStaveHeight(), 80);
    Groups().push_back(Group(100, 200, 300, 200, 10, {}));
    Groups().push_back(Group(60, 200, 300, 200, 10, {}));
    Groups()[0].AddStem(0, 5, 0);
    Groups()[1].AddStem(0, 5, 0);
    AttachCrossingStems(Mgr());
    EXPECT_FALSE(GroupAt(0).ContainsStem(0, StemAt(77)));
    EXPECT_FALSE(GroupAt(1).ContainsStem(0, StemAt(77)));
    EXPECT_TRUE(GroupAt(0).ContainsStem(0, StemAt(78)));
    EXPECT_TRUE(GroupAt(1).ContainsStem(0, StemAt(78)));
}

// ---- Stage 2: stems broken by their beam

TEST_F(BeamRefineTest, CollectStemsInBoxGrowsOverNeighboursAndStopsListingAtFifteen) {
    page.Build();
    // A chain of 20 stems 3 columns apart: each, widened by 2 columns, meets the region grown over the
    // stems before it in table order (right to left).
    for (int k = 0; k < 20; ++k)
        AddStem(100 + 3 * k, 200, 260);
    std::vector<int> list;
    EXPECT_EQ(CollectStemsInBox(TBox{157, 200, 2, 60}, list), 15);
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list.front(), StemAt(157));
    EXPECT_EQ(list.back(), StemAt(157 - 3 * 14));
    list.clear();
    EXPECT_EQ(CollectStemsInBox(TBox{400, 200, 2, 60}, list), 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(BeamRefineTest, StemPieceOverlappingTheHeadRegionByFortyPercentIsMerged) {
    page.Build();
    // The region is one column by 300 rows (100 .. 399); the piece is the smaller box.
    struct Case {
        int top, height;
        bool merged;
    };
    // 80 of 200 rows overlap: 400 per mille; 81 of 203: 399.
    for (const Case c : {Case{320, 200, true}, Case{319, 203, false}}) {
        SCOPED_TRACE(c.top);
        while (Stave().GetStemCount() > 0)
            Stave().RemoveStemAt(0);
        Stave().InsertStemBox(Rect(201, 100, 202, 250)); // the stem repaired, index 0
        Stave().InsertStemBox(Rect(200, c.top, 201, c.top + c.height));
        TBox region{200, 100, 1, 300};
        EXPECT_EQ(MergeStemFragments(0, region, 0), c.merged);
        EXPECT_EQ(Stave().GetStemCount(), c.merged ? 1 : 2);
        const TShortRect expected = Rect(200, 100, 201, c.merged ? c.top + c.height : 400);
        EXPECT_EQ(Stave().GetStem(0).stemBox, expected);
        EXPECT_EQ(Stave().GetStem(0).box, expected);
    }
}

TEST_F(BeamRefineTest, MergedPiecesAboveGrowTheStemUpAndLeaveTheGroups) {
    page.Build();
    AddStem(200, 300, 400); // the stem beamed at its bottom end
    AddStem(199, 150, 290); // a piece above it, one column to the left
    AddStem(120, 150, 290);
    AddGroup(120, 420, 260, 420, 10, {{200, 1}, {199, 1}});
    AddGroup(100, 140, 200, 140, 10, {{199, 0}, {120, 0}});
    // The region reaches 10 rows into the piece (rows 150 .. 289): 130 of its 280 pixels overlap.
    TBox region{200, 160, 2, 240};
    EXPECT_TRUE(MergeStemFragments(StemAt(200), region, 1));
    EXPECT_EQ(region, (TBox{200, 150, 2, 250}));
    EXPECT_EQ(StemRecord(200).stemBox, Rect(200, 150, 202, 400));
    EXPECT_EQ(Stave().GetStemCount(), 2);
    // The piece left both groups; the references to the stems beyond it were renumbered.
    ASSERT_EQ(Mgr().GetGroupCount(), 2);
    EXPECT_EQ(StemLefts(0), (std::vector<int>{120}));
    EXPECT_EQ(StemLefts(1), (std::vector<int>{200}));
}

TEST_F(BeamRefineTest, BrokenStemUnderAWideEnoughGroupIsJoinedToItsHead) {
    // A stem up from a beam at rows 40 .. 49, broken at rows 130 .. 132; its solid head hangs left of the
    // lower piece just under the stave. Only a group at least (5d + 1) / 2 = 50 columns wide repairs it.
    struct Case {
        int x0, x1;
        bool joined;
    };
    for (const Case c : {Case{100, 300, true}, Case{160, 209, true}, Case{170, 209, false}}) {
        SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1);
        TTwoStavePage drawn;
        drawn.Fill(100, 40, 300, 50);
        drawn.Fill(200, 40, 202, 130);
        drawn.Fill(200, 133, 202, 192);
        DrawSolidHead(drawn, 193, 191);
        drawn.Build();
        CLocStave& stave = *drawn.hub.GetStave(0);
        stave.GetParams().ResetWeightedSize(10);
        stave.InsertStemBox(Rect(200, 133, 202, 192));
        stave.InsertStemBox(Rect(200, 40, 202, 130));
        const int upper = stave.GetStem(0).stemBox.top == 40 ? 0 : 1;
        stave.GetStem(upper).endTraces[0].present = 1;
        // The head survey has made the piece's head tries along its own box already.
        ASSERT_GT(stave.GetStem(upper).FindHeadTries(stave.GetParams()), 0);
        CLocMgrBeam& mgr = drawn.hub.GetBeamManager();
        CLocBeamPage group(&drawn.hub);
        group.line.Set(c.x0, 40, c.x1, 40, 10);
        group.AddStem(0, upper, 0);
        mgr.AddGroup(group);
        JoinBrokenStems(mgr);
        ASSERT_EQ(stave.GetStemCount(), c.joined ? 1 : 2);
        const TShortRect& joined = stave.GetStem(c.joined ? 0 : upper).stemBox;
        EXPECT_EQ(joined.top, 40);
        if (c.joined) {
            // Down to the head's last row.
            EXPECT_GE(joined.bottom, 192);
            EXPECT_LE(joined.bottom, 202);
            EXPECT_EQ(mgr.GetGroup(0).GetSlot(0).stem, 0);
        } else {
            EXPECT_EQ(joined.bottom, 130);
        }
    }
}

// ---- Stage 3: pieces of one beam

TEST_F(BeamRefineTest, GroupsContinuingOneAnotherMergeIntoTheLeftOne) {
    page.Fill(100, 200, 300, 210);
    page.Build();
    AddStem(100, 210, 300);
    AddStem(198, 210, 300);
    AddStem(220, 210, 300);
    AddStem(298, 210, 300);
    AddGroup(100, 200, 200, 200, 10, {{100, 0}, {198, 0}});
    AddGroup(210, 200, 300, 200, 10, {{220, 0}, {298, 0}});
    MergeJoinedGroups(Mgr());
    ASSERT_EQ(Mgr().GetGroupCount(), 1);
    EXPECT_EQ(GroupAt(0).line.x0, 100);
    EXPECT_EQ(GroupAt(0).line.x1, 300);
    EXPECT_EQ(StemLefts(0), (std::vector<int>{100, 198, 220, 298}));
}

TEST_F(BeamRefineTest, ShortBeamInsideALongerOneMergesOnlyOverOneOfItsStems) {
    // A second beam 14 rows under the main line (farther than the join's 9, within the thicknesses' 18).
    for (const bool stemUnder : {true, false}) {
        SCOPED_TRACE(stemUnder);
        TDrawnStavePage drawn(500, 700);
        drawn.Fill(100, 200, 300, 210);
        drawn.Fill(180, 214, 220, 222);
        drawn.Build();
        CLocStave& stave = *drawn.hub.GetStave(0);
        for (const int x : {100, 200, 298})
            stave.InsertStemBox(Rect(x, 210, x + 2, 300));
        CLocMgrBeam& mgr = drawn.hub.GetBeamManager();
        CLocBeamPage main(&drawn.hub), inner(&drawn.hub);
        main.line.Set(100, 200, 300, 200, 10);
        main.AddStem(0, 2, 0);
        main.AddStem(0, 0, 0);
        if (stemUnder)
            main.AddStem(0, 1, 0);
        inner.line.Set(180, 214, 220, 214, 8);
        inner.AddStem(0, 1, 0);
        mgr.AddGroup(main);
        mgr.AddGroup(inner);
        MergeJoinedGroups(mgr);
        EXPECT_EQ(mgr.GetGroupCount(), stemUnder ? 1 : 2);
        EXPECT_EQ(mgr.GetGroup(0).line.x0, 100);
        EXPECT_EQ(mgr.GetGroup(0).line.y0, 200);
    }
}

// ---- Stage 4: lines cut to their stems

TEST_F(BeamRefineTest, TrimToStemsOnlyShortensLines) {
    page.Build();
    AddStem(100, 210, 300);
    AddStem(298, 210, 300);
    AddGroup(60, 196, 360, 226, 10, {{100, 0}, {298, 0}});  // slope 0.1, longer than its stems
    AddGroup(120, 200, 280, 200, 10, {{100, 0}, {298, 0}}); // shorter than its stems
    TrimToStems(Mgr());
    const TLocBeamTrace& cut = GroupAt(0).line;
    EXPECT_EQ(cut.x0, 100);
    EXPECT_EQ(cut.y0, 200);
    EXPECT_EQ(cut.x1, 300);
    EXPECT_EQ(cut.y1, 220);
    const TLocBeamTrace& kept = GroupAt(1).line;
    EXPECT_EQ(kept.x0, 120);
    EXPECT_EQ(kept.x1, 280);
}

// ---- Stage 5: dropping and joining

TEST_F(BeamRefineTest, NarrowOrLonelyGroupsAreDropped) {
    page.Build();
    AddStem(100, 210, 300);
    AddStem(300, 210, 300);
    // H = 80: a group is dropped up to (H + 1) / 2 = 40 wide, or (H + 2) / 3 = 27 when more than one of its
    // stems traced it.
    struct Case {
        int width, traced, stems;
        bool kept;
    };
    const Case cases[] = {
        {40, 1, 2, false}, {41, 1, 2, true}, {27, 2, 2, false}, {28, 2, 2, true}, {200, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.traced << " traced");
        Groups().clear();
        CLocBeamPage group = Group(100, 200, 100 + c.width, 200, 10, {{100, 0}});
        if (c.stems > 1)
            group.AddStem(0, StemAt(300), 0);
        group.tracedCount = c.traced;
        Groups().push_back(group);
        DropAndJoinGroups(Mgr());
        EXPECT_EQ(Mgr().GetGroupCount(), c.kept ? 1 : 0);
    }
}

TEST_F(BeamRefineTest, GroupsSharingAStemKeepTheOuterLine) {
    page.Build();
    AddStem(100, 150, 300);
    AddStem(200, 150, 300);
    AddStem(298, 150, 300);
    struct Case {
        int firstY, secondY; // the lines' rows: the first from x 100 to 200, the second from 150 to 300
        int end;             // every stem's end
        int survivorY;
    };
    const Case cases[] = {
        {214, 200, 0, 200}, // beams at the stems' tops: the upper line survives, here the second
        {200, 214, 0, 200}, // ... here the first
        {200, 214, 1, 214}, // beams at the bottoms: the lower line survives
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstY << " " << c.secondY << " end " << c.end);
        Groups().clear();
        AddGroup(100, c.firstY, 200, c.firstY, 10, {{100, c.end}, {200, c.end}});
        AddGroup(150, c.secondY, 300, c.secondY, 10, {{200, c.end}, {298, c.end}});
        DropAndJoinGroups(Mgr());
        ASSERT_EQ(Mgr().GetGroupCount(), 1);
        const CLocBeamPage& joined = GroupAt(0);
        EXPECT_EQ(joined.line.y0, c.survivorY);
        EXPECT_EQ(joined.stemCount, 3);
        // The survivor reaches out to the outer stems.
        EXPECT_EQ(joined.line.x0, 100);
        EXPECT_EQ(joined.line.x1, 300);
    }
}

// ---- Stage 6: the page's beam thickness

TEST_F(BeamRefineTest, ACueSizedStaveLeavesEveryThicknessAsMeasured) {
    for (const int secondSpacing : {20, 15}) {
        SCOPED_TRACE(secondSpacing);
        TTwoStavePage drawn;
        drawn.DrawSecondStave(secondSpacing);
        drawn.Build();
        CLocStaveParams& first = drawn.hub.GetStave(0)->GetParams();
        CLocStaveParams& cue = drawn.hub.GetStave(1)->GetParams();
        ASSERT_EQ(cue.GetStaveHeight(), 4 * secondSpacing);
        first.ResetWeightedSize(10);
        first.AddWeightedSize(10, 2); // measured: weight 3
        cue.ResetWeightedSize(14);    // never measured: weight 1, no say in the mean
        UnifyBeamThickness(drawn.hub.GetBeamManager());
        EXPECT_EQ(first.GetWeightedSize(), 10);
        EXPECT_EQ(cue.GetWeightedSize(), secondSpacing == 20 ? 10 : 14);
        EXPECT_EQ(first.GetWeightedSizeWeight(), secondSpacing == 20 ? 1 : 3);
    }
}

// ---- Stage 8: every stem takes the beam

TEST_F(BeamRefineTest, StemsRefusingTheBeamLeaveAndAnEmptiedGroupGoes) {
    page.Build();
    AddStem(100, 200, 300);
    AddStem(200, 200, 300);
    AddStem(298, 200, 300);
    AddStem(400, 200, 300);
    Params().ResetWeightedSize(10); // beams attached 10 thick, leaving a stem 15 columns or more
    // The middle stem already holds a level at its top end and so refuses a further beam there.
    StemRecord(200).endBeams[0].leftCount = 1;
    StemRecord(400).endBeams[0].rightCount = 1;
    AddGroup(100, 196, 300, 216, 10, {{298, 0}, {200, 0}, {100, 0}});
    AddGroup(380, 200, 450, 200, 10, {{400, 0}});
    VerifyStems(Mgr());
    ASSERT_EQ(Mgr().GetGroupCount(), 1);
    EXPECT_EQ(StemLefts(0), (std::vector<int>{100, 298})); // sorted left to right
    const CLocStem& left = StemRecord(100);
    EXPECT_EQ(left.endBeams[0].rightCount, 1);
    EXPECT_EQ(left.endBeams[0].leftCount, 0);
    EXPECT_EQ(left.stemBox.top, 196); // the tip moved to the beam's row at the stem's middle
    EXPECT_EQ(StemRecord(298).endBeams[0].leftCount, 1);
}

// ---- Bad input

TEST_F(BeamRefineTest, RandomGroupsAndStemsGoThroughEveryStage) {
    // Lines running off the page, vertical, inverted or of negative thickness, stems of any size, stems
    // named by several groups and groups of 32 stems: every stage keeps the groups consistent.
    std::mt19937 random(53);
    std::uniform_int_distribution<int> x(-60, 560), y(-60, 760), size(0, 120), pick(0, 39), thick(-12, 30);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        TTwoStavePage drawn;
        drawn.DrawSecondStave(round % 3 == 0 ? 14 : 20);
        for (int k = 0; k < 30; ++k) {
            const int left = x(random), top = y(random);
            drawn.Fill(left, top, left + 1 + size(random) / 4, top + 1 + size(random) / 8);
        }
        drawn.Build();
        for (int n = 0; n < 2; ++n) {
            CLocStave& stave = *drawn.hub.GetStave(n);
            for (int k = 0; k < 40; ++k) {
                const int left = x(random), top = y(random);
                stave.InsertStemBox(Rect(left, top, left + 1 + size(random) % 4, top + 1 + size(random)));
            }
            for (int k = 0; k < stave.GetStemCount(); k += 2)
                stave.GetStem(k).endTraces[size_t(k % 4 / 2)].present = 1;
        }
        CLocMgrBeam& mgr = drawn.hub.GetBeamManager();
        for (int g = 0; g < 14; ++g) {
            CLocBeamPage group(&drawn.hub);
            const int x0 = x(random);
            group.line.Set(x0, y(random), g % 5 == 0 ? x0 : x(random), y(random), thick(random));
            const int stems = g % 7 == 0 ? 40 : 1 + pick(random) % 6;
            for (int k = 0; k < stems; ++k)
                group.AddStem(pick(random) % 2, pick(random), pick(random) % 2);
            mgr.AddGroup(group);
        }
        Refine(mgr);
        for (int i = 0; i < mgr.GetGroupCount(); ++i) {
            const CLocBeamPage& group = mgr.GetGroup(i);
            EXPECT_GE(group.stemCount, 1);
            EXPECT_LE(group.stemCount, CLocBeamPage::kMaxStems);
            for (int k = 0; k < group.stemCount; ++k) {
                const TLocBeamStemRef& ref = group.GetSlot(k);
                ASSERT_TRUE(ref.stave == 0 || ref.stave == 1);
                EXPECT_LT(ref.stem, drawn.hub.GetStave(ref.stave)->GetStemCount());
            }
        }
    }
}
