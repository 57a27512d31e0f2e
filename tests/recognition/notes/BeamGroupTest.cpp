// Beam groups: their stem slots, the prevailing stave, the run iterator over the stems one beam level joins
// and the square box around a glyph.
#include <gtest/gtest.h>

#include <deque>
#include <tuple>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocBeamRuns.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tests/recognition/notes/BoundGroup.h"
#include "tests/recognition/notes/DrawnRlePage.h"

namespace {

// A page recogniser's hub on a 1000 x 600 page with stave records of spacing 20 and stems of width 2.
struct TGroupPage {
    TGroupPage() : recognizer(notifier), hub(recognizer.GetHub()) {
        EXPECT_TRUE(recognizer.SetPageSize(1000, 600));
    }

    CLocStave& AddStave(int n, int top) {
        staves.push_back(LevelStave(50, 950, top, 20));
        CLocStave& record = hub.GetOrCreateStave(n);
        record.GetParams().Init(&staves.back(), &recognizer.GetPageBitmap(), 10, 12, 7);
        return record;
    }

    // A stem of stave n in columns left and left + 1 from row top up to bottom; answers its table index
    // (the table orders its stems right to left, so adding further right moves the earlier ones).
    int AddStem(int n, int left, int top, int bottom) {
        return hub.GetStave(n)->InsertStemBox(Rect(left, top, left + 2, bottom));
    }

    CLocStem& Stem(int n, int m) { return hub.GetStemOfStave(n, m); }

    // The table index of stave n's stem whose left edge is left, -1 when none.
    int IndexOf(int n, int left) {
        for (int m = 0; m < hub.GetStave(n)->GetStemCount(); ++m)
            if (Stem(n, m).stemBox.left == left)
                return m;
        return -1;
    }

    // A group bound to the hub whose line runs from (x0, y0) to (x1, y1), 8 thick.
    CLocBeamPage Group(int x0, int y0, int x1, int y1) { return BoundGroup(hub, x0, y0, x1, y1); }

    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    CLocPageHub& hub;
    std::deque<TStave> staves; // stays in place as records point into it
};

// The runs an iterator walks, as [first, end) pairs.
std::vector<std::pair<int, int>> RunsOf(const CLocBeamPage& group, int level) {
    std::vector<std::pair<int, int>> runs;
    CLocBeamRuns runs0 = group.GetRuns(level);
    const CLocBeamRuns end = group.GetRunsEnd(runs0);
    for (int guard = 0; runs0.Differs(end) && guard < 40; ++guard, runs0.Next())
        runs.emplace_back(runs0.GetFirst(), runs0.GetEnd());
    return runs;
}

using Runs = std::vector<std::pair<int, int>>;

// Every slot of the group, filled or free, as (stave, stem, end).
std::vector<std::tuple<int, int, int>> Triples(const CLocBeamPage& group) {
    std::vector<std::tuple<int, int, int>> slots;
    for (const TLocBeamStemRef& ref : group.stems)
        slots.emplace_back(ref.stave, ref.stem, ref.end);
    return slots;
}

} // namespace

TEST(BeamGroup, AddStemStopsAtThirtyTwoAndMergeSkipsHeldStems) {
    CLocBeamPage group;
    group.Reset();
    for (int i = 0; i < CLocBeamPage::kMaxStems; ++i)
        EXPECT_EQ(group.AddStem(i % 3, i, i % 2), i);
    const auto before = Triples(group);
    EXPECT_EQ(group.AddStem(7, 99, 1), -1);
    EXPECT_EQ(group.stemCount, 32);
    EXPECT_EQ(Triples(group), before);
    EXPECT_EQ(group.FindStem(7, 99, 1), -1);

    // Merging takes the other group's stems this one lacks (same stave and stem, whatever the end, is
    // held) and leaves out what passes the 32nd.
    CLocBeamPage small;
    small.Reset();
    small.AddStem(1, 4, 0);
    CLocBeamPage other;
    other.Reset();
    other.AddStem(1, 4, 1); // held with the other end
    for (int i = 0; i < 40; ++i)
        other.AddStem(2, 10 + i, 1);
    small.MergeStems(other);
    EXPECT_EQ(small.stemCount, 32);
    EXPECT_EQ(small.FindStem(1, 4, 0), 0);
    EXPECT_EQ(small.FindStem(1, 4, 1), -1);
    EXPECT_EQ(small.FindStem(2, 40, 1), 31); // the 31st taken: stem 10 + 30
}

TEST(BeamGroup, SlotAccessOutsideTheFilledSlotsThrows) {
    CLocBeamPage group;
    group.Reset();
    group.AddStem(0, 5, 0);
    group.AddStem(0, 6, 1);
    group.AddStem(1, 2, 0);
    for (int i : {-1, 3, 32}) {
        SCOPED_TRACE(i);
        int stave = 9, stem = 9, end = 9;
        EXPECT_THROW(group.GetSlot(i), CLocExc_BadNumStem);
        EXPECT_THROW(group.GetStemRef(i, stave, stem, end), CLocExc_BadNumStem);
        EXPECT_THROW(group.SetStemRef(i, 0, 0, 0), CLocExc_BadNumStem);
        EXPECT_THROW(group.RemoveStemAt(i), CLocExc_BadNumStem);
        EXPECT_EQ(stave, 9);
    }
    // Removing from the middle packs the slots and frees the last one.
    group.RemoveStemAt(0);
    EXPECT_EQ(group.stemCount, 2);
    EXPECT_EQ(group.GetSlot(0).stem, 6);
    EXPECT_EQ(group.GetSlot(1).stave, 1);
    EXPECT_EQ(group.stems[2].stave, -1);
    EXPECT_EQ(group.stems[2].stem, -1);
    EXPECT_FALSE(group.ContainsStem(0, 5));
    // A group without a hub cannot reach its stems.
    EXPECT_THROW(group.GetStemRecord(0), CLocExc_BadNumStave);
}

TEST(BeamGroup, SortStemsOrdersByStaveThenLeftToRight) {
    CLocBeamPage group;
    group.Reset();
    const TLocBeamStemRef slots[] = {{1, 3, 0}, {0, 2, 1}, {1, 8, 1}, {0, 2, 0}, {0, 9, 0}};
    for (const TLocBeamStemRef& s : slots)
        group.AddStem(s.stave, s.stem, s.end);
    group.SortStems();
    // Stave 0 first, larger stem index (further left) first; of the two equal keys the first stays ahead.
    const int expected[][3] = {{0, 9, 0}, {0, 2, 1}, {0, 2, 0}, {1, 8, 1}, {1, 3, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(group.GetSlot(i).stave, expected[i][0]);
        EXPECT_EQ(group.GetSlot(i).stem, expected[i][1]);
        EXPECT_EQ(group.GetSlot(i).end, expected[i][2]);
    }
}

TEST(BeamGroup, PrevailingStaveIsTheMostUsedFirstMetAndBottomEndNeedsHalf) {
    struct Case {
        std::vector<TLocBeamStemRef> slots;
        int stave, bottomEnd;
    };
    const Case cases[] = {
        {{{3, 0, 0}, {4, 1, 1}, {4, 2, 1}, {3, 3, 0}},
         3,
         1}, // tie of staves: the first met; 2 of 4 at bottom
        {{{3, 0, 0}, {4, 1, 0}, {4, 2, 1}}, 4, 0},
        {{{2, 0, 1}}, 2, 1},
        {{{5, 0, 0}, {1, 1, 0}, {1, 2, 1}, {5, 3, 1}, {5, 4, 0}}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stave);
        CLocBeamPage group;
        group.Reset();
        for (const TLocBeamStemRef& s : c.slots)
            group.AddStem(s.stave, s.stem, s.end);
        int stave = -1, bottomEnd = -1;
        group.GetPrevailingStem(stave, bottomEnd);
        EXPECT_EQ(stave, c.stave);
        EXPECT_EQ(bottomEnd, c.bottomEnd);
    }
    CLocBeamPage empty;
    empty.Reset();
    int stave = 0, bottomEnd = 0;
    EXPECT_THROW(empty.GetPrevailingStem(stave, bottomEnd), CLocExc_NoStemsInBeam);
}

TEST(BeamGroup, LevelZeroRunsOverEveryStemOnceAndNeedsTwoStems) {
    TGroupPage page;
    page.AddStave(0, 300);
    const int right = page.AddStem(0, 300, 200, 370);
    const int middle = page.AddStem(0, 200, 200, 370);
    const int left = page.AddStem(0, 100, 200, 370);
    CLocBeamPage group = page.Group(100, 200, 302, 200);
    group.AddStem(0, right, 0);
    group.AddStem(0, left, 0);
    group.AddStem(0, middle, 0);
    EXPECT_EQ(RunsOf(group, 0), (Runs{{0, 3}}));
    // Sorted by the stems' left edges whatever the slot order.
    CLocBeamRuns runs = group.GetRuns(0);
    ASSERT_EQ(runs.GetStems().size(), 3u);
    EXPECT_EQ(runs.GetStems()[0], &page.Stem(0, left));
    EXPECT_EQ(runs.GetStems()[2], &page.Stem(0, right));
    // Copies share the list.
    const CLocBeamRuns copy = runs;
    EXPECT_EQ(&copy.GetStems(), &runs.GetStems());

    CLocBeamPage single = page.Group(100, 200, 302, 200);
    single.AddStem(0, left, 0);
    EXPECT_EQ(RunsOf(single, 0), Runs{});
    EXPECT_EQ(RunsOf(single, 1), Runs{});
}

TEST(BeamGroup, SecondLevelRunsJoinOnlyTheStemsItConnects) {
    // Two sixteenths, an eighth and two sixteenths with stems up: the second beam joins stems 0-1 and 3-4.
    // The beams stack downward from row 200, 12 rows apart; the line is level at row 200.
    TGroupPage page;
    page.AddStave(0, 300);
    const int lefts[] = {100, 160, 220, 280, 340};
    const int counts[][2] = {{0, 2}, {2, 1}, {1, 1}, {1, 2}, {2, 0}};
    for (int k = 4; k >= 0; --k)
        page.AddStem(0, lefts[k], 200, 370);
    page.AddStem(0, 250, 50, 205); // a down stem standing above the line with its beam at its bottom end
    int index[5];
    for (int k = 0; k < 5; ++k) {
        index[k] = page.IndexOf(0, lefts[k]);
        page.Stem(0, index[k]).endBeams[0] = TLocEndBeams{counts[k][0], counts[k][1], 200, 224, 224, 12, 0};
    }
    CLocBeamPage group = page.Group(100, 200, 342, 200);
    for (int k : {2, 0, 4, 1, 3})
        group.AddStem(0, index[k], 0);
    group.AddStem(0, page.IndexOf(0, 250), 1);

    EXPECT_EQ(group.GetRuns(0).GetStems().size(), 6u);
    EXPECT_EQ(group.GetRuns(1).GetStems().size(), 5u);
    EXPECT_EQ(group.GetRuns(-1).GetStems().size(), 1u);
    EXPECT_EQ(RunsOf(group, 1), (Runs{{0, 2}, {3, 5}}));
    EXPECT_EQ(RunsOf(group, 2), Runs{});  // no third beam
    EXPECT_EQ(RunsOf(group, -1), Runs{}); // the down stem holds no level

    // The first run's piece of the second beam runs from the first stem's right edge to the second's left
    // edge, on the second beam's rows.
    CLocBeamRuns runs = group.GetRuns(1);
    const TLocSegment piece = runs.GetSegment();
    EXPECT_EQ(piece.x0, 102);
    EXPECT_EQ(piece.y0, 212);
    EXPECT_EQ(piece.x1, 160);
    EXPECT_EQ(piece.y1, 212);
    EXPECT_EQ(piece.thickness, 12);
    runs.Next();
    runs.Next();
    const TLocSegment none = runs.GetSegment(); // no run left
    EXPECT_EQ(none.x0 | none.y0 | none.x1 | none.y1 | none.thickness, 0);

    // Two pairs of sixteenths and an eighth: the second stem's right side and the third's left side hold
    // only the first beam, so the runs part there although the third opens the next one at once.
    const int pairs[][2] = {{0, 2}, {2, 1}, {1, 2}, {2, 1}, {1, 0}};
    for (int k = 0; k < 5; ++k)
        page.Stem(0, index[k]).endBeams[0] = TLocEndBeams{pairs[k][0], pairs[k][1], 200, 224, 224, 12, 0};
    EXPECT_EQ(RunsOf(group, 1), (Runs{{0, 2}, {2, 4}}));
}

TEST(BeamGroup, PartialBeamPieceReachesOneSpacingAlongTheSlope) {
    // A dotted eighth and a sixteenth with stems up under a line of slope 1/4: the sixteenth's second beam
    // leaves it only to the left, so its piece starts one spacing (20) further left, 5 rows higher.
    TGroupPage page;
    page.AddStave(0, 300);
    const int sixteenth = page.AddStem(0, 160, 215, 370);
    const int eighth = page.AddStem(0, 100, 200, 370);
    page.Stem(0, eighth).endBeams[0] = TLocEndBeams{0, 1, 200, 212, 212, 12, 0.25};
    page.Stem(0, sixteenth).endBeams[0] = TLocEndBeams{2, 0, 215, 239, 239, 12, 0.25};
    CLocBeamPage group = page.Group(100, 200, 162, 216);
    group.line.slope = 0.25;
    group.AddStem(0, eighth, 0);
    group.AddStem(0, sixteenth, 0);
    EXPECT_EQ(RunsOf(group, 1), (Runs{{1, 2}}));
    const TLocSegment piece = group.GetRuns(1).GetSegment();
    EXPECT_EQ(piece.x0, 140);
    EXPECT_EQ(piece.y0, 222);
    EXPECT_EQ(piece.x1, 160);
    EXPECT_EQ(piece.y1, 227);
    EXPECT_EQ(piece.thickness, 12);

    // The same stems at the page's left edge: the piece would leave the page and is none.
    TGroupPage edge;
    edge.AddStave(0, 300);
    const int s = edge.AddStem(0, 10, 215, 370);
    const int e = edge.AddStem(0, 0, 200, 370);
    edge.Stem(0, e).endBeams[0] = TLocEndBeams{0, 1, 200, 212, 212, 12, 0};
    edge.Stem(0, s).endBeams[0] = TLocEndBeams{2, 0, 215, 239, 239, 12, 0};
    CLocBeamPage atEdge = edge.Group(0, 200, 12, 200);
    atEdge.AddStem(0, e, 0);
    atEdge.AddStem(0, s, 0);
    const TLocSegment cut = atEdge.GetRuns(1).GetSegment();
    EXPECT_EQ(cut.x0 | cut.y0 | cut.x1 | cut.y1 | cut.thickness, 0);
}

TEST(BeamGroup, SquareBoxAroundCentresAndGrowsByAnEighth) {
    struct Case {
        TBox box, square;
    };
    const Case cases[] = {
        {{0, 0, 16, 8}, {-2, -6, 20, 20}},
        {{0, 0, 8, 16}, {-6, -2, 20, 20}},
        {{5, 5, 10, 10}, {4, 4, 12, 12}},
        {{0, 0, 7, 4}, {0, -1, 7, 7}}, // the odd difference truncates toward zero; side 7 grows by 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.width << "x" << c.box.height);
        EXPECT_EQ(SquareBoxAround(c.box), c.square);
    }
}
