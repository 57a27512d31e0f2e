#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocSegment.h"
#include "recognition/engine/ProfileSearch.h"
#include "recognition/engine/ShortRect.h"

TEST(Box, OverlapGapAndIntersection) {
    const TBox a{0, 0, 10, 10};
    const TBox touching{10, 0, 5, 5};
    EXPECT_EQ(a.GetOverlapWidth(touching), 0);
    EXPECT_FALSE(a.Intersects(touching));
    EXPECT_EQ(a.GetHorizontalGap(touching), 1);
    EXPECT_EQ(touching.GetHorizontalGap(a), 1);
    EXPECT_EQ(a.GetVerticalGap(touching), 0);

    const TBox b{5, 5, 10, 10};
    EXPECT_EQ(a.GetOverlapArea(b), 25);
    EXPECT_EQ(b.GetOverlapArea(a), 25);
    EXPECT_TRUE(a.Intersects(b));
    // One box inside the other overlaps by the inner size.
    EXPECT_EQ(a.GetOverlapWidth(TBox{2, 2, 3, 3}), 3);
    EXPECT_EQ((TBox{2, 2, 3, 3}.GetOverlapHeight(a)), 3);
    // Far apart: no overlap, gaps measured from the last row.
    const TBox below{0, 30, 4, 4};
    EXPECT_EQ(a.GetOverlapHeight(below), 0);
    EXPECT_EQ(a.GetVerticalGap(below), 21);
    EXPECT_EQ(below.GetVerticalGap(a), 21);
}

TEST(Box, UnionIgnoresEmptyBoxesAndConversionsKeepExclusiveEdges) {
    EXPECT_EQ(UnionBox(TBox{0, 0, 2, 2}, TBox{5, 6, 1, 1}), (TBox{0, 0, 6, 7}));
    EXPECT_EQ(UnionBox(TBox{}, TBox{5, 6, 1, 1}), (TBox{5, 6, 1, 1}));
    EXPECT_EQ(UnionBox(TBox{5, 6, 1, 1}, TBox{100, 100, 0, 3}), (TBox{5, 6, 1, 1}));
    EXPECT_TRUE(UnionBox(TBox{}, TBox{}).IsEmpty());

    const TPixelRect rect{3, 4, 10, 12};
    EXPECT_EQ(BoxFromRect(rect), (TBox{3, 4, 7, 8}));
    EXPECT_EQ(RectFromBox(BoxFromRect(rect)), rect);
    EXPECT_EQ((TBox{3, 4, 7, 8}.ToRect()), rect);
    const TShortRect shortRect = ShortRectFromBox(TBox{3, 4, 7, 8});
    EXPECT_EQ(shortRect.right, 10);
    EXPECT_EQ(shortRect.bottom, 12);
    // Beyond the 16-bit range the coordinates are clamped, never wrapped.
    EXPECT_EQ(ShortRectFromBox(TBox{32000, 0, 5000, 1}).right, 32767);
}

TEST(ShortRect, OverlapIntersectAndUnion) {
    TShortRect a, b, out;
    a.Set(0, 0, 10, 5);
    b.Set(5, 20, 15, 30);
    EXPECT_TRUE(a.OverlapsHorizontally(b));
    EXPECT_TRUE(b.OverlapsHorizontally(a));
    TShortRect c;
    c.Set(10, 0, 20, 5);
    EXPECT_FALSE(a.OverlapsHorizontally(c)); // touching columns do not meet
    EXPECT_FALSE(TShortRect{}.OverlapsHorizontally(a));

    EXPECT_FALSE(TShortRect::Intersect(out, a, b)); // rows apart
    EXPECT_TRUE(out.IsEmpty());
    TShortRect d;
    d.Set(5, 2, 12, 9);
    EXPECT_TRUE(TShortRect::Intersect(out, a, d));
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.top, 2);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(out.bottom, 5);
    EXPECT_FALSE(TShortRect::Intersect(out, a, TShortRect{}));

    EXPECT_TRUE(TShortRect::Union(out, a, b));
    EXPECT_EQ(out.right, 15);
    EXPECT_EQ(out.bottom, 30);
    EXPECT_TRUE(TShortRect::Union(out, TShortRect{}, b));
    EXPECT_EQ(out, b);
    EXPECT_FALSE(TShortRect::Union(out, TShortRect{}, TShortRect{}));

    EXPECT_EQ(a.Offset(3, -1), 1);
    EXPECT_EQ(a.left, 3);
    EXPECT_EQ(a.top, -1);
}

TEST(LocSegment, BoxOfASlopedBand) {
    TLocSegment segment;
    segment.Set(10, 20, 19, 16, 3);
    EXPECT_EQ(segment.GetTop(), 16);
    EXPECT_EQ(segment.GetBottom(), 20);
    EXPECT_EQ(segment.GetBox(), (TBox{10, 16, 10, 7}));
    const int32_t words[4] = {1, 2, 3, 4};
    segment.SetFrom(words, 5);
    EXPECT_EQ(segment.GetBox(), (TBox{1, 2, 3, 7}));
}

TEST(Box, ContainsWithEdgesIncludedAndUnite) {
    const TBox page{0, 0, 100, 50};
    struct TCase {
        TBox inner;
        bool inside;
    };
    for (const TCase c :
         {TCase{{0, 0, 100, 50}, true}, TCase{{10, 10, 5, 5}, true}, TCase{{-1, 0, 10, 10}, false},
          TCase{{0, -1, 10, 10}, false}, TCase{{91, 0, 10, 10}, false}, TCase{{0, 41, 10, 10}, false},
          TCase{{90, 40, 10, 10}, true}, TCase{{INT32_MAX, 0, INT32_MAX, 1}, false}}) {
        EXPECT_EQ(page.Contains(c.inner), c.inside) << c.inner.x << "," << c.inner.y;
    }
    // A segment is inside when its band (the line and the thickness rows below it) is.
    TLocSegment segment;
    segment.Set(0, 40, 99, 30, 10);
    EXPECT_TRUE(page.ContainsSegment(segment));
    segment.Set(0, 41, 99, 30, 10); // the band reaches row 50
    EXPECT_FALSE(page.ContainsSegment(segment));
    segment.Set(0, 10, 100, 10, 1); // column 100
    EXPECT_FALSE(page.ContainsSegment(segment));

    TBox box{10, 10, 5, 5};
    box.Unite(TBox{0, 20, 2, 2});
    EXPECT_EQ(box, (TBox{0, 10, 15, 12}));
    box.Unite(TBox{});
    EXPECT_EQ(box, (TBox{0, 10, 15, 12}));
    TBox empty;
    empty.Unite(TBox{3, 4, 1, 1});
    EXPECT_EQ(empty, (TBox{3, 4, 1, 1}));
}

TEST(LocSegment, YAtRoundsHalvesAwayFromZeroBothWays) {
    struct TCase {
        int x0, y0, x1, y1;
        int x;
        int y;
    };
    for (const TCase c : {
             TCase{0, 0, 10, 5, 5, 3},   // falling line, +2.5
             TCase{0, 0, 10, -5, 5, -3}, // rising line, -2.5
             TCase{0, 0, 10, 5, -5, -3}, // left of the start, -2.5
             TCase{0, 0, 10, -5, -5, 3}, // left of the start on a rising line, +2.5
             TCase{10, 0, 0, 5, 5, 3},   // ends given right to left, +2.5
             TCase{10, 0, 0, -5, 5, -3}, // the same rising, -2.5
             TCase{0, 0, 10, 4, 3, 1},   // 1.2
             TCase{0, 0, 10, 4, 4, 2},   // 1.6
             TCase{0, 7, 10, 7, 5, 7},   // flat
             TCase{4, 7, 4, 20, 9, 7},   // vertical: the start's y
             TCase{0, 0, 10, 5, 0, 0},   // at the start
         }) {
        TLocSegment segment;
        segment.Set(c.x0, c.y0, c.x1, c.y1, 1);
        EXPECT_EQ(segment.YAt(c.x), c.y)
            << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " at " << c.x;
    }
}

TEST(LocSegment, SegmentsIntersect) {
    TLocSegment a, b;
    int parallel = -1, x = 0, y = 0;
    // Crossing diagonals meet at their middle.
    a.Set(0, 0, 10, 10, 0);
    b.Set(0, 10, 10, 0, 0);
    EXPECT_TRUE(SegmentsIntersect(a, b, &parallel, &x, &y));
    EXPECT_EQ(parallel, 0);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);
    // Ends given right to left are turned first.
    b.Set(10, 0, 0, 10, 0);
    EXPECT_TRUE(SegmentsIntersect(a, b));
    // A vertical segment through a sloped one.
    b.Set(4, -5, 4, 20, 0);
    EXPECT_TRUE(SegmentsIntersect(a, b, &parallel, &x, &y));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 4);
    // Parallel on one line: overlapping pieces meet, a piece strictly inside does not.
    b.Set(8, 8, 20, 20, 0);
    EXPECT_TRUE(SegmentsIntersect(a, b, &parallel));
    EXPECT_EQ(parallel, 1);
    b.Set(2, 2, 5, 5, 0);
    EXPECT_FALSE(SegmentsIntersect(a, b));
    // Parallel on different lines, and apart.
    b.Set(0, 1, 10, 11, 0);
    EXPECT_FALSE(SegmentsIntersect(a, b));
    b.Set(20, 0, 30, 5, 0);
    EXPECT_FALSE(SegmentsIntersect(a, b));
    // Two vertical segments on one column.
    a.Set(3, 0, 3, 10, 0);
    b.Set(3, 10, 3, 20, 0);
    EXPECT_TRUE(SegmentsIntersect(a, b));
}

TEST(Box, CrossedBySegment) {
    const TBox box{10, 10, 20, 10}; // columns 10 .. 29, rows 10 .. 19
    // On the top edge strictly inside its columns: not a crossing; reaching beyond either end is.
    EXPECT_FALSE(box.IsCrossedBySegment(12, 10, 25, 10));
    EXPECT_TRUE(box.IsCrossedBySegment(5, 10, 25, 10));
    EXPECT_TRUE(box.IsCrossedBySegment(12, 10, 35, 10));
    // Through the box from above to below, and fully outside.
    EXPECT_TRUE(box.IsCrossedBySegment(15, 0, 15, 30));
    EXPECT_FALSE(box.IsCrossedBySegment(0, 0, 5, 30));
}

TEST(ProfileSearch, LastPositionsFromTheEnd) {
    const int16_t profile[] = {5, 1, 7, 8, 9};
    const TProfileRange range{10, 15};
    EXPECT_EQ(FindLastBelow(2, range, profile), 11);
    EXPECT_EQ(FindLastAtLeast(8, range, profile), 14);
    EXPECT_EQ(FindLastAtLeast(10, range, profile), 9);
    EXPECT_EQ(FindLastBelow(1, range, profile), 9);
    EXPECT_EQ(FindLastBelow(100, TProfileRange{10, 10}, profile), 9);
    EXPECT_EQ(FindLastBelow(100, TProfileRange{10, 4}, profile), 3);
}

TEST(Box, CompareLeftIsAStrictOrder) {
    std::vector<TPixelRect> rects = {{5, 0, 6, 1}, {1, 9, 2, 10}, {5, -1, 9, 1}, {1, 3, 4, 4}};
    std::sort(rects.begin(), rects.end(),
              [](const TPixelRect& a, const TPixelRect& b) { return CompareLeft(a, b); });
    EXPECT_EQ(rects[0], (TPixelRect{1, 3, 4, 4}));
    EXPECT_EQ(rects[1], (TPixelRect{1, 9, 2, 10}));
    EXPECT_EQ(rects[2], (TPixelRect{5, -1, 9, 1}));
    EXPECT_FALSE(CompareLeft(rects[0], rects[0]));
}
