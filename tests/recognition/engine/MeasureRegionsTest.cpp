// Search regions of staves and measures and the interval lists of the ink in them: the quarter-gap limits,
// the merge tolerance, strokes splitting intervals, the list caps and the unexplained ink of a drawn page.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/BlobFinder.h"
#include "recognition/engine/IntervalList.h"
#include "recognition/engine/LocStrokeFinder.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/StaveSegmentIndex.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace {

// A 300-dpi recogniser (unit 4) holding a page of the given ink.
struct TPageAt300 {
    explicit TPageAt300(const TInkPage& ink) : recognizer(notifier) {
        const int32_t perMetre = int32_t(std::ceil(300 / 0.0254023));
        recognizer.SetResolution(perMetre, perMetre);
        recognizer.SetPageSize(ink.width, ink.height);
        bits = PackBottomUp(ink, true);
        recognizer.PrepareRunLengthPage(bits.data());
    }
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    std::vector<uint8_t> bits;
};

TInkPage BlankPage(int width, int height) {
    TInkPage page;
    page.width = width;
    page.height = height;
    page.ink.assign(size_t(width) * size_t(height), 0);
    return page;
}

// Draws the stave's five lines, 3 pixels thick.
void DrawStave(TInkPage& page, const TStave& stave) {
    for (int k = 0; k < 5; ++k)
        Ink(page, stave.leftEnd, stave.sections[0].y[size_t(k)] - 1, stave.rightEnd + 1,
            stave.sections[0].y[size_t(k)] + 2);
}

TShortRect Rect(int l, int t, int r, int b) {
    TShortRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

} // namespace

TEST(MeasureRegions, StaveWithoutNeighboursIsClippedToThePage) {
    TPageAt300 page(BlankPage(600, 200));
    const TStave stave = LevelStave(100, 500, 30, 20); // lines 30 .. 110: height 80, half 40
    TStaveRegions regions;
    EXPECT_EQ(page.recognizer.GetStaveRegions(nullptr, stave, nullptr, regions), 1);
    EXPECT_EQ(regions.stave, Rect(100, 0, 501, 150));
    EXPECT_EQ(regions.above, Rect(100, 0, 501, 30));
    EXPECT_EQ(regions.below, Rect(100, 110, 501, 200));
}

TEST(MeasureRegions, NeighboursLimitTheRegionsToAQuarterOfTheGap) {
    TPageAt300 page(BlankPage(600, 1000));
    const TStave previous = LevelStave(100, 500, 170, 20); // bottom line 250
    const TStave current = LevelStave(100, 500, 300, 20);  // 300 .. 380, middle 340
    const TStave next = LevelStave(100, 500, 430, 20);     // top line 430
    TStaveRegions regions;
    page.recognizer.GetStaveRegions(&previous, current, &next, regions);
    // Band: 260 would lie within a quarter of the gap of 50 to the previous stave, so 250 + 12.
    EXPECT_EQ(regions.stave.top, 262);
    // Bottom 420 - 40 + 10 - 2 towards the next stave 10 rows below the band.
    EXPECT_EQ(regions.stave.bottom, 388);
    // Above: from 140 raised to the previous stave's bottom line + a quarter height; below: cut to the next
    // stave's top line less a quarter height.
    EXPECT_EQ(regions.above, Rect(100, 270, 501, 300));
    EXPECT_EQ(regions.below, Rect(100, 380, 501, 410));
}

TEST(MeasureRegions, MeasuresRunBetweenBarlinesAndStopBeforeTheRightEnd) {
    TPageAt300 page(BlankPage(600, 400));
    TStave stave = LevelStave(100, 500, 100, 20);
    TBarlineTable bars;
    for (int left : {100, 300, 481}) {
        TBarline bar;
        bar.left = int16_t(left);
        bar.right = int16_t(left + 2);
        bars.Append(bar);
    }
    TStaveRegions regions;
    ASSERT_EQ(page.recognizer.GetMeasureRegions(1, nullptr, stave, nullptr, nullptr, regions, bars), 1);
    EXPECT_EQ(regions.stave.left, 104);  // left end + unit
    EXPECT_EQ(regions.stave.right, 297); // next barline - unit, included
    ASSERT_EQ(page.recognizer.GetMeasureRegions(2, nullptr, stave, nullptr, nullptr, regions, bars), 1);
    EXPECT_EQ(regions.stave.left, 306);
    EXPECT_EQ(regions.stave.right, 478);
    // Barline 3 lies within one spacing of the right end: no measure after it; regions stay as they were.
    EXPECT_EQ(page.recognizer.GetMeasureRegions(3, nullptr, stave, nullptr, nullptr, regions, bars), 0);
    EXPECT_EQ(regions.stave.left, 306);
    EXPECT_EQ(page.recognizer.GetMeasureRegions(4, nullptr, stave, nullptr, nullptr, regions, bars), 0);
    // A one-line stave's band is widened by its section's last word.
    stave.sections[0].lineCount = stave.sections[1].lineCount = 1;
    stave.sections[0].lastWord = stave.sections[1].lastWord = 7;
    page.recognizer.GetMeasureRegions(1, nullptr, stave, nullptr, nullptr, regions, bars);
    EXPECT_EQ(regions.stave.top, 100 - 7);
    EXPECT_EQ(regions.stave.bottom, 100 + 7);
}

TEST(IntervalLists, RunsOfTheProjectionStopAt249Entries) {
    // 300 runs of one column, every other column.
    std::vector<int16_t> projection(600, 0);
    for (size_t i = 0; i < projection.size(); i += 2)
        projection[i] = int16_t(5 + i % 7);
    TIntervalList list;
    EXPECT_EQ(CPageRecognizer::GetRunIntervals(5, Rect(1000, 0, 1600, 50), projection, list), 249);
    EXPECT_EQ(list.End(), 1000);
    EXPECT_EQ(list.At(4, 0), 1000);
    EXPECT_EQ(list.At(4 + 4 * 248, 0), 1000 + 2 * 248);
    EXPECT_FALSE(list.Append(1, 1, 1, 1)); // the 250th
    EXPECT_EQ(list.Count(), 249);

    // Runs take their largest value; columns below the level end them.
    TIntervalList small;
    const std::vector<int16_t> values = {0, 3, 9, 4, 2, 7, 7, 0};
    EXPECT_EQ(CPageRecognizer::GetRunIntervals(3, Rect(10, 0, 18, 5), values, small), 2);
    EXPECT_EQ(small.At(4, 0), 11);
    EXPECT_EQ(small.At(4, 1), 3);
    EXPECT_EQ(small.At(4, 2), 9);
    EXPECT_EQ(small.At(8, 0), 15);
    EXPECT_EQ(small.At(8, 1), 2);
}

TEST(IntervalLists, MergeJoinsCandidatesWithinTheTolerance) {
    TPageAt300 page(BlankPage(400, 100)); // unit 4: tolerance 2
    struct {
        int start;
        int entries;
    } cases[] = {{110, 1}, {111, 2}};
    for (const auto& c : cases) {
        TIntervalList result, a, b, empty;
        a.Append(100, 10, 40, 7); // widened to 98 .. 112
        b.Append(c.start, 6, 80, 9);
        EXPECT_EQ(page.recognizer.MergeIntervalLists(result, a, b, empty), c.entries) << c.start;
        EXPECT_EQ(result.At(4, 0), 98);
        EXPECT_EQ(result.At(4, 3), 7);
        if (c.entries == 1) {
            EXPECT_EQ(result.At(4, 1), c.start + 6 + 4 - 98); // the candidate's end + 4
            EXPECT_EQ(result.At(4, 2), 20);                   // max(8, 80 >> 2)
        } else {
            EXPECT_EQ(result.At(8, 0), c.start - 2);
            EXPECT_EQ(result.At(8, 1), 10);
        }
    }
    // Equal starts: b before c before a; only the current passes are read.
    TIntervalList result, a, b, c;
    a.Append(5, 1, 0, 1);
    a.StartPass();
    a.Append(300, 1, 0, 1);
    b.Append(300, 1, 0, 2);
    c.Append(300, 1, 0, 3);
    page.recognizer.MergeIntervalLists(result, a, b, c);
    EXPECT_EQ(result.Count(), 1);
    EXPECT_EQ(result.At(4, 3), 2);
}

TEST(IntervalLists, SplitAtStrokesKeepsStrokesWiderThanTheLimit) {
    TPageAt300 page(BlankPage(400, 100)); // unit 4
    const TShortRect region = Rect(0, 0, 100, 60);
    // Spacing 30: t = 20, strokes must be wider than max(10, 4) columns.
    struct {
        int width;
        int entries;
    } cases[] = {{10, 0}, {12, 1}};
    for (const auto& c : cases) {
        std::vector<int16_t> projection(100, 0);
        for (int x = 40; x < 40 + c.width; ++x)
            projection[size_t(x)] = 30;
        projection[45] = 40;
        TIntervalList list;
        list.Append(20, 60, 5, 33);
        EXPECT_EQ(page.recognizer.SplitAtStrokes(30, 4, region, list, projection), 1);
        ASSERT_EQ(list.Count(), c.entries) << c.width;
        if (c.entries == 1) {
            // Narrowed to its peak column, at least 2 columns wide at unit 4.
            EXPECT_EQ(list.At(4, 0), 45);
            EXPECT_EQ(list.At(4, 1), 2);
            EXPECT_EQ(list.At(4, 3), 33);
        }
    }
    // Two strokes of 6 columns in one interval become two entries (spacing 9: t = 6, wider than 4).
    std::vector<int16_t> projection(100, 0);
    for (int x = 0; x < 6; ++x)
        projection[size_t(30 + x)] = projection[size_t(60 + x)] = 40;
    TIntervalList list;
    list.Append(20, 60, 0, 0);
    page.recognizer.SplitAtStrokes(9, 4, region, list, projection);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(4, 0), 30);
    EXPECT_EQ(list.At(4, 1), 6);
    EXPECT_EQ(list.At(8, 0), 60);
    EXPECT_EQ(list.At(8, 1), 6);
}

TEST(IntervalLists, PointsStayInOrderUpTo3000Words) {
    TPointList list;
    const int16_t points[][4] = {{50, 5, 1, 0}, {10, 9, 2, 0}, {50, 2, 3, 0}, {30, 0, 4, 0}};
    for (const auto& p : points)
        EXPECT_EQ(CPageRecognizer::InsertSortedPoint(p, list), 1);
    const int order[][2] = {{10, 9}, {30, 0}, {50, 2}, {50, 5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.words[size_t(4 + 4 * i)], order[i][0]);
        EXPECT_EQ(list.words[size_t(5 + 4 * i)], order[i][1]);
    }
    EXPECT_EQ(list.words[1], 8); // (50, 2) went in last, at word 8
    while (list.End() + 4 <= TPointList::kMaxWords) {
        const int16_t p[4] = {int16_t(list.Count()), 0, 0, 0};
        ASSERT_EQ(CPageRecognizer::InsertSortedPoint(p, list), 1);
    }
    EXPECT_EQ(list.End(), 3000);
    const int16_t beyond[4] = {0, 0, 0, 0};
    EXPECT_EQ(CPageRecognizer::InsertSortedPoint(beyond, list), 0);
    EXPECT_EQ(list.End(), 3000);
}

TEST(IntervalLists, UnexplainedInkAboveAStaveUnlessAKnownSymbolCoversIt) {
    TInkPage ink = BlankPage(800, 400);
    const TStave stave = LevelStave(100, 700, 150, 20); // lines 150 .. 230
    DrawStave(ink, stave);
    Ink(ink, 300, 100, 330, 140); // a blot above the stave
    TPageAt300 page(ink);
    TStaveRegions regions;
    page.recognizer.GetStaveRegions(nullptr, stave, nullptr, regions);

    struct {
        bool known;
        int entries;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        TIntervalList knownAbove, knownBelow, result, above, band, below;
        if (c.known)
            knownAbove.Append(296, 95, 334, 145);
        std::vector<int16_t> p1(3200), p2(3200);
        TIntervalWork work{&knownAbove, &knownBelow, &result, {&above, &band, &below}, p1, p2};
        EXPECT_EQ(page.recognizer.CollectUnexplainedInk(stave, work, regions), 1);
        ASSERT_EQ(result.PassCount(), c.entries) << c.known;
        if (c.entries == 1) {
            // The blot's columns (widened by the merge), its 40 rows and its middle row.
            EXPECT_LE(result.At(4, 0), 300);
            EXPECT_GE(result.At(4, 0) + result.At(4, 1), 330);
            EXPECT_LE(result.At(4, 1), 40);
            // Its 40 rows and the blank row above them, which counts as ink because the next row has some.
            EXPECT_EQ(result.At(4, 2), 41);
            EXPECT_EQ(result.At(4, 3), 119);
        }
    }
    // Without a region above nothing is collected.
    regions.above = TShortRect{};
    TIntervalList result, above, band, below;
    std::vector<int16_t> p1(3200), p2(3200);
    TIntervalWork work{nullptr, nullptr, &result, {&above, &band, &below}, p1, p2};
    EXPECT_EQ(page.recognizer.CollectUnexplainedInk(stave, work, regions), 0);
    EXPECT_EQ(result.Count(), 0);
}

TEST(IntervalLists, ScanAboveStaveFindsAStrokeAndItsLength) {
    TInkPage ink = BlankPage(800, 400);
    const TStave stave = LevelStave(100, 700, 200, 20); // lines 200 .. 280
    DrawStave(ink, stave);
    // A stroke of 8 columns standing on the stave, 76 rows, and a stem of 3, too thin for spacing 20.
    Ink(ink, 400, 120, 408, 196);
    Ink(ink, 500, 120, 503, 196);
    TPageAt300 page(ink);
    TStaveRegions regions;
    page.recognizer.GetStaveRegions(nullptr, stave, nullptr, regions);
    TIntervalList result;
    std::vector<int16_t> buffer(3200);
    EXPECT_EQ(page.recognizer.ScanAboveStave(nullptr, stave, regions, buffer, result), 1);
    ASSERT_EQ(result.PassCount(), 1);
    EXPECT_EQ(result.At(4, 0), 400);
    EXPECT_EQ(result.At(4, 1), 8);
    EXPECT_EQ(result.At(4, 2), 120);
    EXPECT_EQ(result.At(4, 3), 76);
}

TEST(IntervalLists, PresetGivesEverySectionFiveLines) {
    TStave stave;
    stave.sections[3].lineCount = 2;
    stave.sections[3].lastWord = 9;
    stave.Preset();
    for (const TStaveLines& section : stave.sections) {
        EXPECT_EQ(section.lineCount, 5);
        EXPECT_EQ(section.lastWord, 0);
    }
}

TEST(SearchStructures, BadPagesRunThroughEveryStructure) {
    // Blank, all-black and noise pages with staves cut off by the page edges, one-line and six-line staves
    // and a stave of no spacing: nothing may read outside a table or write past a cap.
    const int width = 300, height = 200;
    std::vector<TInkPage> pages;
    for (int kind = 0; kind < 3; ++kind) {
        TInkPage ink = BlankPage(width, height);
        std::mt19937 random(7);
        for (uint8_t& pixel : ink.ink)
            pixel = kind == 1 ? 1 : (kind == 2 ? uint8_t(random() % 3 == 0) : 0);
        pages.push_back(ink);
    }
    std::vector<TStave> staves = {LevelStave(-20, 250, -30, 20), LevelStave(0, 299, 60, 10),
                                  LevelStave(40, 400, 150, 20), LevelStave(10, 10, 100, 0)};
    staves[1].sections[0].lineCount = staves[1].sections[1].lineCount = 1;
    staves[2].sections[0].lineCount = staves[2].sections[1].lineCount = 6;
    staves[2].sections[0].y[5] = staves[2].sections[1].y[5] = 250;
    TBarlineTable bars;
    for (int left : {-5, 0, 120, 290, 320}) {
        TBarline bar;
        bar.left = int16_t(left);
        bar.right = int16_t(left + 3);
        bars.Append(bar);
    }
    for (const TInkPage& ink : pages) {
        TPageAt300 page(ink);
        const CRleImage& rle = page.recognizer.GetRleImage();
        CStaveSegmentIndex index;
        index.Build(rle, staves);
        CLocStrokeFinder finder(rle, nullptr);
        std::vector<int16_t> p1(1200), p2(1200);
        TIntervalList knownAbove, knownBelow, result, above, band, below, scan;
        knownAbove.Append(-50, -50, 5000, 5000);
        TIntervalWork work{&knownAbove, &knownBelow, &result, {&above, &band, &below}, p1, p2};
        for (size_t n = 0; n < staves.size(); ++n) {
            const TStave* previous = n > 0 ? &staves[n - 1] : nullptr;
            const TStave* next = n + 1 < staves.size() ? &staves[n + 1] : nullptr;
            TStaveRegions regions;
            page.recognizer.GetStaveRegions(previous, staves[n], next, regions);
            page.recognizer.ScanAboveStave(previous, staves[n], regions, p1, scan);
            finder.SetStave(int(n));
            finder.Run(previous, staves[n], next, p1, regions, -1);
            for (int b = 0; b <= bars.Count() + 1; ++b) {
                if (page.recognizer.GetMeasureRegions(b, previous, staves[n], next, previous, regions, bars))
                    page.recognizer.CollectUnexplainedInk(staves[n], work, regions);
            }
            EXPECT_LE(result.End(), TIntervalList::kMaxWords);
            EXPECT_LE(finder.GetCount(), CLocStrokeFinder::kMaxStrokes);
            finder.RemoveNestedStrokes();
        }
        std::vector<TPieceRun> runs;
        for (const TBox& box : {TBox{-10, -10, 500, 500}, TBox{0, 0, 0, 0}, TBox{290, 190, 50, 50}})
            index.CollectPieces(box, runs);

        std::vector<uint8_t> grey(ink.ink.size());
        for (size_t i = 0; i < grey.size(); ++i)
            grey[i] = ink.ink[i] ? 0 : 255;
        const TGreyImage image{grey.data(), width, height};
        CBlobFinder blobs(image);
        for (const TBox& box : {TBox{-10, -10, 500, 500}, TBox{100, 50, 1, 1}, TBox{299, 199, 5, 5}}) {
            blobs.FindBlobBox(box.x, box.y, &box);
            FindZeroNearCentre(image, box);
            FindFirstZeroFromBottom(image, box);
        }
        EXPECT_EQ(blobs.FindBlobBox(width, 0), TBox{});
    }
}
