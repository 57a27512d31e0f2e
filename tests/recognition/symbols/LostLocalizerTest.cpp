/*
 * Checks how CLocLostLocalizer gathers the boxes of unclaimed ink on a page, merges them, and has
 * them recognised and filed. Each test fills a TLostPage with staves and ink as needed, calls
 * Build, and only then constructs a CTestDispatcher on it, which takes references to the page's
 * tables and hub. The dispatcher replaces the recognisers with functions set by the test, so
 * results depend on geometry and call order and not on real symbol shapes. Three box forms meet
 * here: TCandidate has inclusive edges, TPixelRect has exclusive right and bottom edges, and TBox
 * holds x, y, width and height. Columns 100 to 110 are thus {100, ..., 110}, {100, ..., 111} and a
 * width of 11.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <random>
#include <vector>

#include "image/PageImage.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/notes/LocTrillTest.h"
#include "recognition/symbols/LocLostLocalizer.h"
#include "recognition/symbols/LocPageHub.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

using TCandidate = CLocLostLocalizer::TCandidate;

// A five-line stave of the given spacing whose top line lies at top, from x left to x right.
TStave FlatStave(int top, int left, int right, int spacing = 10) {
    // Both sections get the same five heights, so the stave is level along its whole length. Only
    // the table entry is made: no line is drawn into the ink, so a search finds nothing but what
    // the test inks itself.
    TStave stave;
    stave.spacing = spacing;
    stave.leftEnd = left;
    stave.rightEnd = right;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        TStaveLines& section = stave.sections[size_t(s)];
        section.x = s == 0 ? left : right;
        section.lineCount = 5;
        for (int i = 0; i < 5; ++i)
            section.y[size_t(i)] = top + spacing * i;
    }
    return stave;
}

// A drawn page (ink on paper) with its run-length tables, its stave table and a hub reading it.
struct TLostPage {
    // Members are initialised in declaration order, so bitmap, sixth and unit have their values
    // before rle receives their addresses, and rle exists before hub. Moving rle or hub above them
    // would hand over members not yet initialised. The ink starts as all zeros, which is blank
    // paper.
    TLostPage(int width, int height) : rle(&bitmap, &sixth, &unit), hub(&rle, nullptr, nullptr) {
        ink.width = width;
        ink.height = height;
        ink.ink.assign(size_t(width) * size_t(height), 0);
    }
    void AddStave(const TStave& stave) { staves.staves[size_t(staves.staveCount++)] = stave; }
    // Packs the ink as it stands at this moment, so anything drawn later does not reach the
    // run-length tables. The bitmap needs its size before Rebuild reads it. A failing ASSERT_TRUE
    // leaves only this method: the failure is recorded, but the calling test runs on.
    void Build() {
        SetPageBitmapSize(bitmap, ink.width, ink.height);
        bits = PackBottomUp(ink, true);
        ASSERT_TRUE(rle.Rebuild(bitmap, bits.data()));
    }

    TInkPage ink;
    TPageBitmap bitmap;
    int sixth = 50;
    int unit = 4;
    // Kept as a member so that the bytes handed to Rebuild live as long as the page does.
    std::vector<uint8_t> bits;
    CRleImage rle;
    CLocPageHub hub;
    TStaveTable staves;
    PageImage image;
};

// The dispatcher with its recognisers stood in for: each answers through a function when one is given
// (refusing otherwise) and counts its questions.
class CTestDispatcher : public CLocLostLocalizer {
public:
    explicit CTestDispatcher(TLostPage& page)
        : CLocLostLocalizer(page.rle, nullptr, page.image, page.staves, page.hub, nullptr) {}

    using CLocLostLocalizer::AddCandidate;
    using CLocLostLocalizer::ClassifyAll;
    using CLocLostLocalizer::Compact;
    using CLocLostLocalizer::DigitListPass;
    using CLocLostLocalizer::FindCandidates;
    using CLocLostLocalizer::MergeNearPairs;
    using CLocLostLocalizer::NearestStave;

    std::function<bool(TPixelRect&, int&)> rest;
    std::function<bool(TBox&)> dynamics;
    std::function<sagacor::SymbolData(const TBox&, int&)> restNet;
    std::function<TTrillResult(const TBox&)> trill;
    // Makes AllocateCounts return null, which imitates running out of memory.
    bool failAllocation = false;
    std::vector<TPixelRect> restAsked;
    std::vector<TBox> dynamicsAsked;
    int digitsAsked = 0;

protected:
    bool TestRest(TPixelRect& rect, int, int& code) override {
        restAsked.push_back(rect);
        return rest && rest(rect, code);
    }
    bool TestDynamics(TBox& box, int) override {
        dynamicsAsked.push_back(box);
        return dynamics && dynamics(box);
    }
    sagacor::SymbolData TestRestNet(const TBox& box, int, int& code) override {
        return restNet ? restNet(box, code) : sagacor::SymbolData{};
    }
    TTrillResult TestTrill(const TBox& box) override { return trill ? trill(box) : TTrillResult{}; }
    // Unlike the other recognisers this one is only counted, and the real digit test still gives
    // the answer.
    bool TestDigit(const TBox& box, int stave) override {
        ++digitsAsked;
        return CLocLostLocalizer::TestDigit(box, stave);
    }
    std::unique_ptr<int16_t[]> AllocateCounts(size_t n) override {
        return failAllocation ? nullptr : CLocLostLocalizer::AllocateCounts(n);
    }
};

std::vector<TBox> Exported(const CLocLostLocalizer& lost) {
    std::vector<TBox> boxes;
    lost.ExportCandidates(boxes);
    return boxes;
}

} // namespace

TEST(LostLocalizer, TouchingBoxesMergeAndCrossingBoxesStayApart) {
    TLostPage page(400, 300);
    page.Build();
    struct Case {
        const char* name;
        std::vector<TCandidate> boxes;
        int expected;
    };
    // Edges are inclusive: boxes ending and starting at column 110 share a pixel and merge, while
    // 110 against 111 are neighbours without a common pixel and stay two. In the crossing case the
    // boxes do overlap, but neither has a corner inside the other.
    const Case cases[] = {
        {"crossing without a corner inside", {{100, 50, 110, 90}, {80, 60, 130, 70}}, 2},
        {"corner overlap", {{100, 50, 110, 60}, {105, 55, 120, 70}}, 1},
        {"corner on the other's edge", {{100, 50, 110, 60}, {110, 60, 120, 70}}, 1},
        {"one inside the other", {{100, 50, 140, 90}, {110, 60, 120, 70}}, 1},
        {"apart by one column", {{100, 50, 110, 60}, {111, 50, 120, 60}}, 2},
        // The union of the last two touches the first: all three become one.
        {"a union absorbs further boxes", {{100, 40, 110, 52}, {112, 55, 120, 65}, {105, 50, 115, 58}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dispatcher for each case keeps the boxes of earlier cases from merging with the
        // new ones.
        CTestDispatcher lost(page);
        for (const TCandidate& box : c.boxes)
            lost.AddCandidate(box, true);
        EXPECT_EQ(lost.GetCandidateCount(), c.expected);
    }
    CTestDispatcher lost(page);
    lost.AddCandidate({100, 40, 110, 52}, true);
    lost.AddCandidate({112, 55, 120, 65}, true);
    lost.AddCandidate({105, 50, 115, 58}, true);
    // The union spans columns 100 to 120 and rows 40 to 65, so its size is 120 - 100 + 1 = 21 by
    // 65 - 40 + 1 = 26.
    EXPECT_EQ(Exported(lost), (std::vector<TBox>{{100, 40, 21, 26}}));
}

TEST(LostLocalizer, SearchCutsTheBandsIntoOneCandidatePerSymbol) {
    TLostPage page(400, 300);
    page.AddStave(FlatStave(100, 20, 380));
    page.AddStave(FlatStave(200, 20, 380));
    Ink(page.ink, 50, 40, 56, 50);     // above the first stave
    Ink(page.ink, 90, 40, 96, 50);     // beside it
    Ink(page.ink, 150, 160, 160, 170); // between the staves
    Ink(page.ink, 300, 260, 306, 275); // below the last
    page.Build();
    // The same four ink rectangles as x, y, width and height. Ink excludes its right and bottom
    // edges, so 50 to 56 is 6 columns wide.
    const TBox blobs[] = {{50, 40, 6, 10}, {90, 40, 6, 10}, {150, 160, 10, 10}, {300, 260, 6, 15}};

    CTestDispatcher lost(page);
    lost.SetFlags(CLocLostLocalizer::kBetweenBands);
    lost.FindCandidates();
    const std::vector<TBox> boxes = Exported(lost);
    // Four boxes in all, together with exactly one fitting box per blob below, rule out both split
    // symbols and stray candidates.
    ASSERT_EQ(boxes.size(), std::size(blobs));
    for (const TBox& blob : blobs) {
        SCOPED_TRACE(testing::Message() << blob.x << "," << blob.y);
        int holding = 0;
        for (const TBox& box : boxes) {
            // The box holds the ink and at most the one blank row or column its cut ends on.
            if (box.Contains(blob) && box.width <= blob.width + 1 && box.height <= blob.height + 1)
                ++holding;
        }
        EXPECT_EQ(holding, 1);
    }

    // Without the band flags nothing is searched.
    CTestDispatcher none(page);
    // The stave lines span rows 100 to 140 and 200 to 240, while the ink lies in rows 40 to 49,
    // 160 to 169 and 260 to 274.
    none.SetFlags(CLocLostLocalizer::kStaveBands);
    none.FindCandidates();
    EXPECT_EQ(none.GetCandidateCount(), 0); // the stave bands hold no ink here
}

TEST(LostLocalizer, ARestTakesItsUpperPieceBackByCodeAndPlace) {
    // The rest's candidate spans rows 150 .. 179 and columns 100 .. 110: 30 rows high, 11 wide.
    struct Case {
        const char* name;
        int code;
        TCandidate piece;
        bool united;
    };
    // The gap is the rest's top less the piece's bottom: 150 - 136 = 14 unites, 150 - 135 = 15
    // does not. In the last case the piece ends at row 151, below the rest's top, and is left
    // alone. On the right a single column decides: a piece at 110 to 116 is joined, one at 111 to
    // 117 is not.
    const Case cases[] = {
        {"code 5, gap 5", 5, {102, 140, 108, 145}, true},
        {"code 6, gap 14", 6, {102, 130, 108, 136}, true},
        {"code 7, gap 15", 7, {102, 130, 108, 135}, false},
        {"code 4", 4, {102, 140, 108, 145}, false},
        {"left of the rest by more than half its width", 5, {94, 140, 100, 145}, false},
        {"right of it by more than half its width", 5, {111, 140, 117, 145}, false},
        {"right of it by exactly half its width", 5, {110, 140, 116, 145}, true},
        {"reaching into the rest", 5, {102, 140, 108, 151}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLostPage page(400, 300);
        page.AddStave(FlatStave(100, 20, 380));
        page.Build();
        CTestDispatcher lost(page);
        // Tall boxes are rests of the case's code; the piece alone is none.
        lost.rest = [&](TPixelRect& rect, int& code) {
            code = c.code;
            return rect.Height() >= 20;
        };
        // Added without merging, so that rest and piece enter ClassifyAll as separate candidates,
        // with the rest at index 0 and the piece at index 1.
        lost.AddCandidate({100, 150, 110, 179}, false);
        lost.AddCandidate(c.piece, false);
        lost.ClassifyAll();
        ASSERT_EQ(page.hub.GetRestManager().GetCount(), 1);
        const CLocMgrRest::TRestItem& rest = page.hub.GetRestManager().GetRest(0);
        EXPECT_EQ(rest.value, c.code);
        EXPECT_EQ(rest.classCode, 0); // the main pass files no classifier class
        // The filed rectangle has exclusive right and bottom edges. For the piece at 110 to 116
        // the union is {100, 140, 117, 180}; without a union the rest keeps its own {100, 150,
        // 111, 180}.
        const TPixelRect expected = c.united ? TPixelRect{std::min(100, c.piece.left), c.piece.top,
                                                          std::max(111, c.piece.right + 1), 180}
                                             : TPixelRect{100, 150, 111, 180};
        EXPECT_EQ((TPixelRect{rest.left, rest.top, rest.right, rest.bottom}), expected);
        EXPECT_EQ(lost.GetCandidate(1).taken, c.united);
    }
}

TEST(LostLocalizer, MergeStepUnitesNearPairsButNeverANestedOne) {
    struct Case {
        const char* name;
        TCandidate a, b;
        bool united;
    };
    // The stave's spacing is 10: a near pair's union is at most 40 wide and high.
    const Case cases[] = {
        {"near pair", {100, 50, 110, 60}, {115, 50, 125, 60}, true},
        {"one inside the other", {100, 50, 130, 80}, {110, 60, 115, 65}, false},
        {"union 41 wide", {100, 50, 110, 60}, {131, 50, 141, 60}, false},
        {"union exactly 40 high", {100, 20, 110, 30}, {100, 50, 110, 60}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLostPage page(400, 300);
        page.AddStave(FlatStave(100, 20, 380));
        page.Build();
        CTestDispatcher lost(page);
        // A single 100 to 110 box is 11 wide and is refused. The outer box of the nested case is
        // 31 wide and would be accepted if asked about, so that case rests on the pair being
        // turned away beforehand.
        lost.dynamics = [&](TBox& box) { return box.width > 11 || box.height > 11; }; // only unions
        lost.AddCandidate(c.a, false);
        lost.AddCandidate(c.b, false);
        lost.MergeNearPairs(10, nullptr);
        EXPECT_EQ(lost.GetCandidate(0).taken, c.united);
        EXPECT_EQ(lost.GetCandidate(1).taken, c.united);
        // Pairs that fail on geometry must not reach the recogniser at all, so they leave no
        // question behind.
        EXPECT_EQ(lost.dynamicsAsked.size(), c.united ? 1u : 0u);
    }
}

TEST(LostLocalizer, MergeStepClassifiesABoundedNumberOfPairsPerCandidate) {
    TLostPage page(400, 300);
    page.AddStave(FlatStave(100, 20, 380));
    page.Build();
    CTestDispatcher lost(page);
    // A 10 x 10 grid of 2 x 2 specks, every pair near, none accepted.
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column)
            lost.AddCandidate({100 + 3 * column, 40 + 3 * row, 101 + 3 * column, 41 + 3 * row}, false);
    // The whole grid measures 9 * 3 + 1 = 28 by its edges, within the limit of 40, so distance
    // excludes no pair. Without a cap this would mean 100 * 99 / 2 = 4950 questions.
    lost.MergeNearPairs(10, nullptr);
    // Each candidate is paired only with later ones: candidate i has 99 - i of them, and the cap
    // cuts that number. The last candidate adds none.
    size_t expected = 0;
    for (int i = 0; i < 100; ++i)
        expected += size_t(std::min(CTestDispatcher::kMaxPairsPerCandidate, 99 - i));
    EXPECT_EQ(lost.dynamicsAsked.size(), expected);
}

TEST(LostLocalizer, ACandidateAtTheLeftEdgeIsTakenAndClassifiedOnce) {
    TLostPage page(400, 300);
    page.AddStave(FlatStave(100, 0, 380));
    page.Build();
    CTestDispatcher lost(page);
    lost.dynamics = [](TBox&) { return true; };
    lost.AddCandidate({0, 40, 5, 50}, false);
    lost.AddCandidate({200, 40, 205, 50}, false);
    lost.ClassifyAll();
    // The second pass must skip what the first one took, so the question count stays at two. Being
    // taken is a flag of its own, so a left edge of 0 still marks an ordinary candidate.
    lost.ClassifyAll();
    EXPECT_EQ(lost.dynamicsAsked.size(), 2u);
    EXPECT_TRUE(lost.GetCandidate(0).taken);
    // Taken candidates stay in the array and remain readable by index, but are no longer exported.
    // Compact is what removes them.
    EXPECT_TRUE(Exported(lost).empty());
    lost.Compact();
    EXPECT_EQ(lost.GetCandidateCount(), 0);
}

TEST(LostLocalizer, NearestStaveMeasuresToTheSectionsOrTheMiddleBetweenThem) {
    TLostPage page(400, 400);
    page.AddStave(FlatStave(100, 100, 300)); // middle line at y 120
    page.AddStave(FlatStave(200, 150, 350)); // middle line at y 220
    page.Build();
    CTestDispatcher lost(page);
    struct Case {
        TCandidate box;
        int stave;
    };
    // Each box is a single point, so its size plays no part. For (140, 190) stave 0 is 70 rows
    // away, 4900 squared, and stave 1 is 10^2 + 30^2 = 1000. For (390, 150) stave 0 gives 90^2 +
    // 30^2 = 9000 and stave 1 gives 40^2 + 70^2 = 6500.
    const Case cases[] = {
        {{200, 160, 200, 160}, 0}, // above the middle between the staves
        {{200, 180, 200, 180}, 1}, // below it
        {{200, 170, 200, 170}, 0}, // equally near: the lower index
        // Left of stave 1's first section the distance is to that section's point (150, 220): 40^2 + 50^2
        // beats stave 0's vertical 50^2 only when nearer than that.
        {{110, 170, 110, 170}, 0},
        {{140, 190, 140, 190}, 1},
        {{390, 150, 390, 150}, 1}, // right of both: (350, 220) is nearer than (300, 120)
    };
    for (const Case& c : cases)
        EXPECT_EQ(lost.NearestStave(c.box), c.stave) << c.box.left << "," << c.box.top;
}

TEST(LostLocalizer, RestPhaseFilesNetBlockRestsAndTrillsAndDropsTheirCandidates) {
    TLostPage page(400, 300);
    page.AddStave(FlatStave(100, 20, 380));
    page.Build();
    page.hub.GetOrCreateStave(0);
    // This rectangle covers the third candidate, at 310 to 320 by 25 to 35, so the trill found
    // there is not filed a second time.
    page.hub.GetTrillManager().AddShortItem(0, TPixelRect{300, 20, 330, 40}); // a trill already filed
    CTestDispatcher lost(page);
    lost.SetFlags(CLocLostLocalizer::kRests);
    // The net's block rests are filed; its quarter and flag rests leave their candidates to the others.
    lost.restNet = [](const TBox& box, int& code) {
        if (box.x == 50) {
            code = 2;
            return sagacor::SymbolData{box.x, box.y, box.width, box.height, 112, 0.5f};
        }
        if (box.x == 120 || box.x == 150) {
            code = box.x == 120 ? 4 : 5;
            return sagacor::SymbolData{box.x, box.y, box.width, box.height, box.x == 120 ? 114 : 115, 0.95f};
        }
        return sagacor::SymbolData{};
    };
    lost.trill = [](const TBox& box) {
        return box.x >= 200 ? TTrillResult{box, CLocTrillTest::kTrillClass} : TTrillResult{};
    };
    lost.AddCandidate({50, 40, 56, 60}, false);   // a rest by the net
    lost.AddCandidate({200, 20, 220, 30}, false); // a trill
    lost.AddCandidate({310, 25, 320, 35}, false); // a trill where one is filed already
    lost.AddCandidate({120, 40, 126, 50}, false); // a quarter rest by the net: not filed
    lost.AddCandidate({150, 40, 156, 50}, false); // an eighth rest by the net: not filed
    // The page has no ink, so the search adds nothing and the rest phase works on the five
    // candidates added by hand.
    lost.Run(nullptr);
    ASSERT_EQ(page.hub.GetRestManager().GetCount(), 1);
    const CLocMgrRest::TRestItem& rest = page.hub.GetRestManager().GetRest(0);
    EXPECT_EQ((TPixelRect{rest.left, rest.top, rest.right, rest.bottom}), (TPixelRect{50, 40, 57, 61}));
    EXPECT_EQ(rest.value, 2);
    // The class from the net is kept with the rest, whereas rests from the main pass are filed
    // with 0.
    EXPECT_EQ(rest.classCode, 112);
    // One trill was there before and one is new, so the new one has index 1.
    ASSERT_EQ(page.hub.GetTrillManager().GetCount(), 2);
    const CLocMgr::TLocMgrData& trill = page.hub.GetTrillManager().GetItem(1);
    EXPECT_EQ((TPixelRect{trill.left, trill.top, trill.right, trill.bottom}), (TPixelRect{200, 20, 221, 31}));
    // Sorted by x so that the comparison does not depend on the order of the candidates. The box
    // at 310 is still here: a trill that is not filed leaves its candidate in place.
    std::vector<TBox> left = Exported(lost);
    std::sort(left.begin(), left.end(), [](const TBox& a, const TBox& b) { return a.x < b.x; });
    EXPECT_EQ(left, (std::vector<TBox>{{120, 40, 7, 11}, {150, 40, 7, 11}, {310, 25, 11, 11}}));
}

TEST(LostLocalizer, ExportedBoxesAreOnePixelLargerThanTheirEdgeDifferences) {
    TLostPage page(400, 300);
    page.Build();
    CTestDispatcher lost(page);
    lost.AddCandidate({0, 5, 9, 7}, false);
    lost.AddCandidate({20, 30, 20, 30}, false);
    // Both edges belong to the box: columns 0 to 9 make 10, rows 5 to 7 make 3, and equal edges
    // make a box of one pixel.
    EXPECT_EQ(Exported(lost), (std::vector<TBox>{{0, 5, 10, 3}, {20, 30, 1, 1}}));
}

TEST(LostLocalizer, APageWithoutStavesReturnsAtOnce) {
    TLostPage page(400, 300);
    // The ink gives a search something to find, so the empty result comes from the missing staves
    // and not from a blank page.
    Ink(page.ink, 50, 40, 56, 50);
    page.Build();
    CTestDispatcher lost(page);
    lost.Run(nullptr);
    EXPECT_EQ(lost.GetCandidateCount(), 0);
    EXPECT_TRUE(lost.restAsked.empty());
    EXPECT_TRUE(lost.dynamicsAsked.empty());
}

TEST(LostLocalizer, CandidateArrayGrowsByTwoHundred) {
    // Wide enough for every box: the last one starts at 3 * 1200 = 3600.
    TLostPage page(4000, 300);
    page.Build();
    CTestDispatcher lost(page);
    EXPECT_EQ(lost.GetCandidateCapacity(), 1000);
    auto add = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // Taking the position from the current count lets each call of add continue the row
            // where the previous one stopped.
            const int k = lost.GetCandidateCount();
            lost.AddCandidate({3 * k, 10, 3 * k + 1, 11}, false);
        }
    };
    add(1000);
    EXPECT_EQ(lost.GetCandidateCapacity(), 1000);
    // The array grows only when a candidate no longer fits: number 1001 raises 1000 to 1200, and
    // number 1201 raises that to 1400.
    add(1);
    EXPECT_EQ(lost.GetCandidateCapacity(), 1200);
    add(200);
    EXPECT_EQ(lost.GetCandidateCapacity(), 1400);
    EXPECT_EQ(lost.GetCandidateCount(), 1201);
    EXPECT_EQ(lost.GetCandidate(1200).left, 3600); // the copied candidates keep their places
    // Index 999 was the last candidate before the first growth, so it has been through both
    // copies.
    EXPECT_EQ(lost.GetCandidate(999).left, 2997);
}

TEST(LostLocalizer, ABufferThatCannotGrowFailsTheRunAndIsReleased) {
    TLostPage page(400, 300);
    // The stave is needed to reach the allocation, because Run returns at once on a page without
    // staves.
    page.AddStave(FlatStave(100, 20, 380));
    Ink(page.ink, 50, 40, 56, 50);
    page.Build();
    CTestDispatcher lost(page);
    lost.failAllocation = true;
    // The error is a memory failure: the page driver's catch of std::exception fails the page with it.
    bool failed = false;
    try {
        lost.Run(nullptr);
    } catch (const std::exception& e) {
        // Caught through the base class, as a general handler would do, and then checked for the
        // exact kind of error.
        failed = dynamic_cast<const CLocLostLocalizerAllocateError*>(&e) != nullptr;
        lost.Release();
    }
    EXPECT_TRUE(failed);
    // After Release a failed run leaves neither buffers nor candidates behind.
    EXPECT_FALSE(lost.HoldsBuffers());
    EXPECT_EQ(lost.GetCandidateCount(), 0);
    EXPECT_TRUE(Exported(lost).empty());
}

TEST(LostLocalizer, DigitListPassAsksEveryLeftoverAndRemovesNothing) {
    TLostPage page(400, 300);
    page.AddStave(FlatStave(100, 20, 380));
    page.Build();
    page.hub.GetOrCreateStave(0);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // The hub is shared by both rounds, so the switch is set anew each time, before Run reads
        // it. The dispatcher is new in each round, and its question count starts at 0.
        page.hub.SetDigitListPass(on); // program setting 515, as the symbol pass hands it on
        CTestDispatcher lost(page);
        lost.SetFlags(CLocLostLocalizer::kRests);
        lost.AddCandidate({50, 40, 56, 50}, false);
        lost.AddCandidate({150, 240, 156, 250}, false);
        lost.Run(nullptr); // no ink: the search adds nothing, the rest phase sees the two
        EXPECT_EQ(lost.digitsAsked, on ? 2 : 0);
        // Both candidates remain whether or not the pass ran, and the digit list stays empty.
        EXPECT_EQ(lost.GetCandidateCount(), 2);
        EXPECT_EQ(page.hub.GetDigitList().GetCount(), 0);
    }
}

TEST(LostLocalizer, BadPagesGoThroughBounded) {
    struct Case {
        const char* name;
        int width, height;
        std::function<void(TLostPage&)> draw;
    };
    const Case cases[] = {
        {"10,000 specks", 1600, 1600,
         [](TLostPage& page) {
             page.AddStave(FlatStave(400, 50, 1550));
             page.AddStave(FlatStave(900, 50, 1550));
             // The fixed seed gives the same page on every run, since the standard prescribes the
             // generator's output. Taking the remainder by 1596 keeps x + 3 and y + 3 at 1598 or
             // less, inside the page.
             std::mt19937 random(54);
             for (int i = 0; i < 10000; ++i) {
                 const int x = int(random() % 1596), y = int(random() % 1596);
                 Ink(page.ink, x, y, x + 3, y + 3);
             }
         }},
        {"all black", 300, 300,
         [](TLostPage& page) {
             page.AddStave(FlatStave(100, 10, 290));
             Ink(page.ink, 0, 0, 300, 300);
         }},
        {"staves beyond the page edges", 300, 200,
         [](TLostPage& page) {
             // With a spacing of 20 the lines of this stave run from row -30 to row 50, and those
             // of the next from 180 to 260 on a page 200 rows high. Both also stick out to the
             // left and right.
             page.AddStave(FlatStave(-30, -50, 400, 20));
             page.AddStave(FlatStave(180, -10, 310, 20));
             Ink(page.ink, 0, 0, 40, 200);
             Ink(page.ink, 100, 90, 300, 200);
         }},
        {"a huge symbol", 12000, 400,
         [](TLostPage& page) {
             // The stave reaches the last column, 11999, and the symbol above it is 11985 columns
             // wide.
             page.AddStave(FlatStave(300, 0, 11999));
             Ink(page.ink, 5, 20, 11990, 200);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLostPage page(c.width, c.height);
        c.draw(page);
        page.Build();
        CTestDispatcher lost(page);
        // All flag bits are set, so every phase that a flag switches on takes part.
        lost.SetFlags(0xFFFFFFFF);
        lost.Run(nullptr);
        const std::vector<TBox> boxes = Exported(lost);
        for (const TBox& box : boxes) {
            ASSERT_GE(box.x, 0);
            ASSERT_GE(box.y, 0);
            // One more than the page size is allowed because a box may include the blank column or
            // row on which its cut ends. ASSERT stops at the first bad box, so a page of specks
            // cannot flood the log.
            ASSERT_LE(box.x + box.width, c.width + 1);
            ASSERT_LE(box.y + box.height, c.height + 1);
        }
    }
}
