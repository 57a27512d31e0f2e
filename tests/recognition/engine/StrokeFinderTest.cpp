// The vertical stroke finder: stems found in a drawn stave's regions, barlines kept out by known items and
// by the area owner, the stave test, merging and the list cap.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/IntervalList.h"
#include "recognition/engine/LocStrokeFinder.h"
#include "recognition/engine/PageRecognizer.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

TShortRect Rect(int l, int t, int r, int b) {
    TShortRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

// A 300-dpi page with a stave (lines 200 .. 280, spacing 20), an up stem at 300, a down stem at 500 and a
// barline at 700, all 3 pixels wide.
struct TStemPage {
    TStemPage() : recognizer(notifier), stave(LevelStave(100, 900, 200, 20, 15)) {
        TInkPage ink;
        ink.width = 1000;
        ink.height = 500;
        ink.ink.assign(size_t(ink.width) * size_t(ink.height), 0);
        for (int k = 0; k < 5; ++k)
            Ink(ink, 100, 199 + 20 * k, 901, 202 + 20 * k);
        Ink(ink, 300, 150, 303, 260);
        Ink(ink, 500, 220, 503, 330);
        Ink(ink, 700, 199, 703, 282);
        const int32_t perMetre = int32_t(std::ceil(300 / 0.0254023));
        recognizer.SetResolution(perMetre, perMetre);
        recognizer.SetPageSize(ink.width, ink.height);
        bits = PackBottomUp(ink, true);
        recognizer.PrepareRunLengthPage(bits.data());
        recognizer.GetStaveRegions(nullptr, stave, nullptr, regions);
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    std::vector<uint8_t> bits;
    TStave stave;
    TStaveRegions regions;
    std::vector<int16_t> projection = std::vector<int16_t>(1000);
};

// An area owner whose items are a list of rectangles.
class CItemArea : public ILocAreaOwner {
public:
    bool IsAreaFree(const TShortRect& rect) const override {
        TShortRect meet;
        for (const TShortRect& item : items)
            if (TShortRect::Intersect(meet, item, rect))
                return false;
        return true;
    }
    std::vector<TShortRect> items;
};

} // namespace

TEST(StrokeFinder, FindsStemsAndKeepsKnownItemsOut) {
    TStemPage page;
    const TShortRect barline = Rect(698, 195, 706, 286);
    const std::vector<TShortRect> none;
    const std::vector<TShortRect> barlines = {barline};
    const std::vector<TShortRect> cap = {Rect(295, 140, 310, 180)}; // covers the top of the up stem

    CLocStrokeFinder finder(page.recognizer.GetRleImage(), nullptr);
    finder.SetStave(0);
    finder.SetKnownItems(none, none);
    finder.Run(nullptr, page.stave, nullptr, page.projection, page.regions, -1);
    EXPECT_EQ(finder.GetMaxWidth(), 6);
    // Each stem runs on through the staff line it touches.
    std::vector<TShortRect> expected = {Rect(300, 150, 303, 262), Rect(500, 219, 503, 330),
                                        Rect(700, 199, 703, 282)};
    EXPECT_EQ(std::vector<TShortRect>(finder.GetStrokes().begin(), finder.GetStrokes().end()), expected);

    // The barline as an item of list B; the top of the up stem under an item of list A.
    finder.Clear();
    finder.SetKnownItems(cap, barlines);
    finder.Run(nullptr, page.stave, nullptr, page.projection, page.regions, -1);
    expected = {Rect(300, 180, 303, 262), Rect(500, 219, 503, 330)};
    EXPECT_EQ(std::vector<TShortRect>(finder.GetStrokes().begin(), finder.GetStrokes().end()), expected);

    // The barline as an item of the area owner: not a free area.
    CItemArea area;
    area.items = barlines;
    CLocStrokeFinder owned(page.recognizer.GetRleImage(), &area);
    owned.SetKnownItems(none, none);
    owned.Run(nullptr, page.stave, nullptr, page.projection, page.regions, -1);
    ASSERT_EQ(owned.GetCount(), 2);
    EXPECT_EQ(owned.GetStrokes()[1].left, 500);

    // Too narrow a width limit finds nothing; another stave empties the list, the same one keeps it.
    CLocStrokeFinder narrow(page.recognizer.GetRleImage(), nullptr);
    narrow.Run(nullptr, page.stave, nullptr, page.projection, page.regions, 3);
    EXPECT_EQ(narrow.GetCount(), 0);
    owned.SetStave(0);
    EXPECT_EQ(owned.GetCount(), 2);
    owned.SetStave(1);
    EXPECT_EQ(owned.GetCount(), 0);
}

TEST(StrokeFinder, RegionsWithTooLittleInkAreSkipped) {
    TStemPage page;
    // Only 7 (or 9) rows of the region above, across the up stem: 7 (9) black pixels in its
    // densest column against a threshold of 8.
    for (int rows : {7, 9}) {
        TStaveRegions regions;
        regions.above = Rect(250, 153, 350, 153 + rows);
        CLocStrokeFinder finder(page.recognizer.GetRleImage(), nullptr);
        finder.Run(nullptr, page.stave, nullptr, page.projection, regions, -1);
        EXPECT_EQ(finder.GetCount(), rows == 7 ? 0 : 1) << rows;
    }
}

TEST(StrokeFinder, TheNearestStaveDecides) {
    TStemPage page;
    CLocStrokeFinder finder(page.recognizer.GetRleImage(), nullptr);
    const TStave previous = LevelStave(100, 900, 0, 20, 15); // bottom line 80
    const TStave next = LevelStave(100, 900, 400, 20, 15);   // top line 400
    const TShortRect high = Rect(300, 20, 303, 100);         // 100 rows above the current stave
    struct {
        const TStave* previous;
        const TStave* next;
        bool nearest;
    } cases[] = {{nullptr, nullptr, true}, {&previous, nullptr, false}, {nullptr, &next, true}};
    TStaveRegions empty;
    for (const auto& c : cases) {
        finder.Run(c.previous, page.stave, c.next, page.projection, empty, -1);
        EXPECT_EQ(finder.IsNearestStave(high), c.nearest);
    }
    // Without neighbours a stroke more than 1000 rows from the stave fails.
    finder.Run(nullptr, page.stave, nullptr, page.projection, empty, -1);
    EXPECT_TRUE(finder.IsNearestStave(Rect(300, -900, 303, -800)));
    EXPECT_FALSE(finder.IsNearestStave(Rect(300, -1000, 303, -801)));
    // Inside the stave it passes at once.
    EXPECT_TRUE(finder.IsNearestStave(Rect(300, 210, 303, 270)));
}

TEST(StrokeFinder, StrokesMergeSortAndStopAtTheCap) {
    TStemPage page;
    CLocStrokeFinder finder(page.recognizer.GetRleImage(), nullptr);
    // Lefts and rights one apart, heights different: one stroke spanning both.
    finder.AddStroke(Rect(10, 100, 13, 200));
    finder.AddStroke(Rect(11, 150, 14, 300));
    ASSERT_EQ(finder.GetCount(), 1);
    EXPECT_EQ(finder.GetStrokes()[0], Rect(10, 100, 13, 300));
    // Nearly the same extent: the union, moved to keep the order by left.
    finder.AddStroke(Rect(30, 0, 33, 50));
    finder.AddStroke(Rect(5, 102, 13, 298));
    ASSERT_EQ(finder.GetCount(), 2);
    EXPECT_EQ(finder.GetStrokes()[0], Rect(5, 100, 13, 300));
    // Apart: inserted in order.
    finder.AddStroke(Rect(20, 0, 22, 40));
    ASSERT_EQ(finder.GetCount(), 3);
    EXPECT_EQ(finder.GetStrokes()[1].left, 20);

    finder.Clear();
    for (int i = 0; i < CLocStrokeFinder::kMaxStrokes; ++i)
        ASSERT_EQ(finder.AddStroke(Rect(3 * i, 0, 3 * i + 1, 50)), 1);
    EXPECT_EQ(finder.AddStroke(Rect(5000, 0, 5001, 50)), 0);
    EXPECT_EQ(finder.GetCount(), 1000);
}

TEST(StrokeFinder, NestedStrokesGo) {
    TStemPage page;
    CLocStrokeFinder finder(page.recognizer.GetRleImage(), nullptr);
    finder.AddStroke(Rect(10, 0, 16, 100));
    finder.AddStroke(Rect(12, 20, 14, 80)); // inside the first
    finder.AddStroke(Rect(40, 0, 41, 50));
    finder.AddStroke(Rect(40, 0, 45, 100)); // holds the one before it
    finder.AddStroke(Rect(60, 0, 61, 50));
    ASSERT_EQ(finder.GetCount(), 5);
    finder.RemoveNestedStrokes();
    const std::vector<TShortRect> expected = {Rect(10, 0, 16, 100), Rect(40, 0, 45, 100),
                                              Rect(60, 0, 61, 50)};
    EXPECT_EQ(std::vector<TShortRect>(finder.GetStrokes().begin(), finder.GetStrokes().end()), expected);
}
