// The note stages' passes over a stave: a stem's fault skips that stem only, the survey runs on any page,
// and beams traced at stem ends remove the candidates they cross.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/notes/LocStem.h"
#include "tests/recognition/notes/DrawnStavePage.h"

namespace {

TShortRect R(int left, int top, int right, int bottom) {
    TShortRect rect;
    rect.Set(left, top, right, bottom);
    return rect;
}

} // namespace

TEST(StaveNotePasses, AStemsFaultSkipsThatStemOnly) {
    TDrawnStavePage page(500, 300);
    page.Fill(400, 90, 402, 190);
    page.Fill(100, 90, 102, 190);
    page.Build();
    CLocStave& stave = page.Stave();
    stave.InsertStemBox(R(400, 90, 402, 190));
    stave.InsertStemBox(R(100, 90, 102, 190));
    // A stem whose box is empty: the head search throws for it.
    CLocStem broken;
    broken.Init(&page.hub, true);
    broken.stemBox = R(250, 150, 252, 150);
    stave.InsertStemAt(1, broken);
    ASSERT_EQ(stave.GetStemCount(), 3);
    for (int m = 0; m < 3; ++m)
        stave.GetStem(m).beamPass = 1;
    EXPECT_THROW(stave.GetStem(1).Localise(page.Params()), CLocExc_BadRect);
    EXPECT_NO_THROW(stave.MeasureStems(true));
    EXPECT_NO_THROW(stave.TraceStems());
    // Every stem got its tries and went through the head search (which clears the beam pass), the stem
    // after the broken one too.
    EXPECT_GT(stave.GetStem(0).headTries.count, 0);
    EXPECT_GT(stave.GetStem(2).headTries.count, 0);
    EXPECT_EQ(stave.GetStem(2).beamPass, 0);
}

TEST(StaveNotePasses, AStaveWithoutSpacingIsSkipped) {
    TDrawnStavePage page(300, 300);
    page.stave.spacing = 0;
    page.Fill(100, 90, 102, 190);
    page.Build();
    CLocStave& stave = page.Stave();
    stave.InsertStemBox(R(100, 90, 102, 190));
    stave.GetCandidates().push_back(TBox{50, 50, 10, 10});
    stave.TraceStems();
    stave.ScanStaffPositions();
    stave.RemoveCandidatesOnBeams();
    EXPECT_EQ(stave.GetStem(0).headTries.count, 0);
    EXPECT_TRUE(stave.GetCandidates().empty());
}

TEST(StaveNotePasses, SurveyOfANoisePageEndsWithoutFault) {
    TDrawnStavePage page(400, 300);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, 399), y(0, 299), size(1, 40);
    for (int k = 0; k < 300; ++k) {
        const int left = x(random), top = y(random);
        page.Fill(left, top, left + size(random) / 4 + 1, top + size(random));
    }
    page.Build();
    CLocStave& stave = page.Stave();
    stave.ScanStaffPositions();
    for (const TBox& box : stave.GetCandidates())
        EXPECT_TRUE(page.hub.IsBoxInPage(box));
}

TEST(StaveNotePasses, LongBeamsRemoveTheCandidatesTheyCross) {
    TDrawnStavePage page(500, 300);
    page.Build();
    CLocStave& stave = page.Stave();
    CLocStem& stem = stave.GetStem(stave.InsertStemBox(R(100, 60, 102, 140)));
    struct Case {
        int length;
        bool removed;
    };
    // Spacing 20: a trace of 39 columns is too short, one of 40 is long enough.
    for (const Case& c : {Case{39, false}, Case{40, true}}) {
        SCOPED_TRACE(c.length);
        stave.GetCandidates() = {TBox{110, 55, 12, 10},  // crossed by the beam's line
                                 TBox{110, 66, 12, 10},  // crossed by its lower edge, 8 rows down
                                 TBox{300, 55, 12, 10}}; // away from the beam
        TLocBeamTrace& trace = stem.endTraces[0];
        trace.present = 1;
        trace.x0 = 101;
        trace.y0 = 60;
        trace.x1 = 101 + c.length - 1;
        trace.y1 = 60;
        trace.thickness = -8;
        stave.RemoveCandidatesOnBeams();
        ASSERT_EQ(stave.GetCandidates().size(), c.removed ? 1u : 3u);
        EXPECT_EQ(stave.GetCandidates().back().x, 300);
    }
}

TEST(StaveNotePasses, StemsOfNoiseAndTinyStavesGoThroughEveryPass) {
    // Spacing 20, 2 and 1: random stems on a noise page, some touching the page's edges.
    for (const int spacing : {20, 2, 1}) {
        SCOPED_TRACE(spacing);
        TDrawnStavePage page(300, 260, 60);
        page.stave.spacing = spacing;
        std::mt19937 random{uint32_t(spacing)};
        std::uniform_int_distribution<int> x(0, 299), y(0, 259), size(1, 30);
        for (int k = 0; k < 400; ++k) {
            const int left = x(random), top = y(random);
            page.Fill(left, top, left + size(random) / 3 + 1, top + size(random));
        }
        page.Build();
        CLocStave& stave = page.Stave();
        for (int k = 0; k < 40; ++k) {
            const int left = k < 4 ? (k % 2 == 0 ? 0 : 297) : x(random);
            const int top = k < 4 ? (k < 2 ? 0 : 200) : y(random);
            stave.InsertStemBox(
                R(left, top, std::min(left + 3, 300), std::min(top + 5 + size(random) * 3, 260)));
        }
        EXPECT_NO_THROW(stave.MeasureStems(true));
        EXPECT_NO_THROW(stave.ScanStaffPositions());
        EXPECT_NO_THROW(stave.RemoveCandidatesOnBeams());
        EXPECT_NO_THROW(stave.TraceStems());
        for (int m = 0; m < stave.GetStemCount(); ++m) {
            const CLocStem& stem = stave.GetStem(m);
            EXPECT_LE(stem.headTries.count, TLocHeadTryList::kCapacity);
            EXPECT_LE(stem.noteCount, CLocStem::kMaxNotes);
            for (int i = 0; i < stem.headTries.count; ++i) {
                const TShortRect& box = stem.headTries.entries[size_t(i)].box;
                EXPECT_GE(box.top, 0);
                EXPECT_LE(box.right, 300);
                EXPECT_LT(box.bottom, 260);
            }
        }
    }
}

TEST(StaveNotePasses, HeadsAreLookedForAtTheRightEdgeOfWideBoxesOnly) {
    // Spacing 20: 1.75 spacings are 35 columns.
    struct Case {
        int width;
        int probes;
    };
    for (const Case& c : {Case{35, 1}, Case{36, 2}, Case{10, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.width);
        std::array<int, 2> columns{};
        ASSERT_EQ(HeadProbeColumns(TBox{100, 50, c.width, 12}, 20, columns), c.probes);
        if (c.probes > 0) {
            EXPECT_EQ(columns[0], 100);
        }
        if (c.probes > 1) {
            EXPECT_EQ(columns[1], 100 + c.width - 3);
        }
    }
}

TEST(StaveNotePasses, MergeReplacesAnOverlappingGroupAndKeepsTheRest) {
    TDrawnStavePage page(500, 300);
    page.Build();
    CLocStave& stave = page.Stave();
    // In x order: the first and the third overlap, the second meets only their union; the fourth shares
    // their columns but not their rows; the fifth stands alone. No head stands beside the group's box on this
    // bare stave, so the group leaves nothing behind.
    stave.GetCandidates() = {TBox{100, 100, 12, 10}, TBox{104, 112, 30, 6}, TBox{108, 104, 12, 10},
                             TBox{110, 200, 12, 10}, TBox{300, 100, 12, 10}};
    stave.MergeCandidates();
    ASSERT_EQ(stave.GetCandidates().size(), 2u);
    EXPECT_EQ(stave.GetCandidates()[0].y, 200);
    EXPECT_EQ(stave.GetCandidates()[1].x, 300);
}
