#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "recognition/notes/LocHeadCandidates.h"
#include "tests/recognition/notes/HeadTestPage.h"

namespace {

// A stem 3 pixels wide at x 100 on a page whose stave has a spacing of 20.
constexpr int kSpacing = 20;
constexpr int kStemLeft = 100, kStemWidth = 3;

TShortRect StemBox() {
    return Rect(kStemLeft, 30, kStemLeft + kStemWidth, 150);
}

void DrawStem(THeadTestPage& page) {
    Ink(page.ink, kStemLeft, 30, kStemLeft + kStemWidth, 150);
}

void Build(THeadTestPage& page) {
    page.Build(LevelStave(20, 220, 60, kSpacing, 10), 26, 27);
}

} // namespace

TEST(HeadCandidates, ASolidHeadBesideTheStemGivesOneDenseSpacingWideBox) {
    THeadTestPage page(240, 200);
    DrawStem(page);
    page.Ellipse(kStemLeft - 12, 110, 12.5, 9.5, 0.35);
    Build(page);
    CLocHeadCandidates search(StemBox(), &page.hub, page.params);
    EXPECT_TRUE(search.AddPosition(131, 110));
    EXPECT_TRUE(search.AddPosition(136, 60)); // nothing there
    search.Run();
    ASSERT_EQ(search.GetCandidateCount(), 1);
    const CLocNote& head = search.GetCandidate(0);
    EXPECT_EQ(head.position, 131);
    EXPECT_EQ(head.leftOfStem, 1);
    EXPECT_EQ(head.headBox.Width(), kSpacing);
    EXPECT_EQ(head.headBox.Height(), kSpacing);
    EXPECT_EQ(head.headBox.top, 100);
    EXPECT_GT(head.density, 699);
    EXPECT_LT(head.headBox.left, kStemLeft - 10); // over the head, not beyond the stem
}

TEST(HeadCandidates, ASideWithoutInkAtTheStemIsCutToOneStemWidth) {
    struct Case {
        int gap; // pixels between the stem and the head right of it
        bool found;
    };
    for (const Case c : {Case{0, true}, Case{4, false}}) {
        SCOPED_TRACE(c.gap);
        THeadTestPage page(240, 200);
        DrawStem(page);
        Ink(page.ink, kStemLeft + kStemWidth + c.gap, 101, kStemLeft + kStemWidth + c.gap + 24, 119);
        Build(page);
        CLocHeadCandidates search(StemBox(), &page.hub, page.params);
        // A side without ink keeps one stem width beside the stem.
        TBox region = search.SearchRegion(110);
        ASSERT_FALSE(region.IsEmpty());
        search.TrimRegion(region);
        EXPECT_EQ(region.x, kStemLeft - kStemWidth); // no ink left of the stem in either case
        EXPECT_EQ(region.x + region.width - 1,
                  c.found ? kStemLeft + kStemWidth + kSpacing : kStemLeft + 2 * kStemWidth - 1);
        search.AddPosition(131, 110);
        search.Run();
        EXPECT_EQ(search.GetCandidateCount(), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(search.GetCandidate(0).leftOfStem, 0);
        }
    }
}

TEST(HeadCandidates, TwoHeadsSideBySideAreSplitAtTheNotch) {
    THeadTestPage page(240, 200);
    DrawStem(page);
    Ink(page.ink, 84, 100, 100, 120); // the head at the stem
    Ink(page.ink, 60, 100, 83, 120);  // its neighbour further out, one column apart
    Build(page);
    CLocHeadCandidates search(StemBox(), &page.hub, page.params);
    TBox box;
    int black = 0;
    ASSERT_TRUE(search.FindBox(110, box, black));
    // Without the notch the first densest window would start at the region's left end, x 79, over both.
    EXPECT_GT(box.x, 80);
    EXPECT_LE(box.x, 84);
    EXPECT_EQ(box.width, kSpacing);

    // The notch of a window: the middle of the emptiest three columns; none in an even window.
    const std::vector<int16_t> notched = {20, 20, 20, 20, 20, 2,  0,  2,  20, 20,
                                          20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
    EXPECT_EQ(search.FindNotch(TBox{70, 100, 20, 20}, notched), 76);
    const std::vector<int16_t> even(20, 20);
    EXPECT_EQ(search.FindNotch(TBox{70, 100, 20, 20}, even), -1);
}

TEST(HeadCandidates, OverlappingCandidatesKeepTheirBestSet) {
    THeadTestPage page(240, 200);
    Build(page);
    struct Case {
        int secondX; // left of the 900 candidate: 5 overlaps the 950 one, 20 stands beside it
        std::vector<int> kept;
    };
    for (const Case& c : {Case{5, {950, 800}}, Case{20, {950, 900, 800}}}) {
        SCOPED_TRACE(c.secondX);
        CLocHeadCandidates search(StemBox(), &page.hub, page.params);
        search.AddCandidate(130, TBox{0, 0, 20, 20}, 950);
        search.AddCandidate(131, TBox{c.secondX, 0, 20, 20}, 900);
        search.AddCandidate(132, TBox{10, 5, 20, 20}, 400);  // overlaps both
        search.AddCandidate(133, TBox{100, 0, 20, 20}, 800); // a group of its own
        search.SelectCandidates();
        std::vector<int> kept;
        for (int i = 0; i < search.GetCandidateCount(); ++i)
            kept.push_back(search.GetCandidate(i).density);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(HeadCandidates, PositionsAreCappedAndListedOnce) {
    THeadTestPage page(240, 200);
    Build(page);
    CLocHeadCandidates search(StemBox(), &page.hub, page.params);
    for (int i = 0; i < CLocHeadCandidates::kMaxPositions; ++i)
        EXPECT_TRUE(search.AddPosition(i, 40 + i));
    EXPECT_FALSE(search.AddPosition(100, 140)); // the 101st
    EXPECT_EQ(search.GetPositionCount(), 100);

    CLocHeadCandidates repeated(StemBox(), &page.hub, page.params);
    for (int i = 0; i < 6; ++i)
        repeated.AddPosition(130 + i % 3, 100 + i);
    repeated.RemoveDuplicatePositions();
    EXPECT_EQ(repeated.GetPositionCount(), 3);
}

TEST(HeadCandidates, NoisePagesAndBadStavesNeverBreakTheSearch) {
    THeadTestPage page(160, 120);
    page.BuildNoise(40, 11);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> row(-30, 150);
    for (int i = 0; i < 300; ++i) {
        const TShortRect stem = page.RandomRect(random);
        CLocHeadCandidates search(stem, &page.hub, page.params);
        for (int k = 0; k < 120; ++k)
            search.AddPosition(k % 50, row(random));
        search.Run();
        ASSERT_LE(search.GetCandidateCount(), CLocHeadCandidates::kMaxCandidates);
    }
    // A stave with a spacing of 0 gives no region.
    page.stave.spacing = 0;
    CLocHeadCandidates flat(Rect(50, 20, 53, 100), &page.hub, page.params);
    flat.AddPosition(131, 60);
    flat.Run();
    EXPECT_EQ(flat.GetCandidateCount(), 0);
}
