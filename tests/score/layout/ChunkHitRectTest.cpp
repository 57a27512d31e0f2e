/*
 * Checks a hit record's corner order, its centre tests and its state on reuse. The geometry cases
 * fill a record outside any pool through SetRect, then read or compare it. The reuse case needs a
 * grown pool, because Allocate, Release and Allocate must yield the same slot.
 */
#include "score/layout/ChunkHitRectPool.h"

#include <gtest/gtest.h>

// The rows name one rectangle from each of its corners, so all read back alike. Anchor 77 lies
// outside the width 10..30 and must come back as given, not clamped.
TEST(ChunkHitRect, SetRectNormalisesTheCorners) {
    struct Case {
        int32_t x1, y1, x2, y2;
    };
    for (Case c : {Case{10, 20, 30, 40}, Case{30, 20, 10, 40}, Case{10, 40, 30, 20}, Case{30, 40, 10, 20}}) {
        CChunkHitRect record;
        EXPECT_EQ(record.SetRect(nullptr, c.x1, c.y1, c.x2, c.y2, 77), 77);
        EXPECT_EQ(record.GetX1(), 10);
        EXPECT_EQ(record.GetX2(), 30);
        EXPECT_EQ(record.GetY1(), 20);
        EXPECT_EQ(record.GetY2(), 40);
        EXPECT_EQ(record.GetAnchor(), 77);
    }
}

TEST(ChunkHitRect, InitClearsOwnershipButKeepsTheExtraWords) {
    CChunkHitRectPool pool;
    pool.Grow(1000);
    int32_t index = pool.Allocate();
    CChunkHitRect& record = *pool.GetRecord(index);
    // Non-default values go in first, so the checks after reuse can tell a cleared word from one
    // left alone.
    record.SetFlags(CChunkHitRect::kFlagLyricItem | 0x200);
    record.SetValue(9);
    record.SetExtras(-1, 4);
    pool.Release(index);
    ASSERT_EQ(pool.Allocate(), index);
    EXPECT_EQ(record.GetPool(), &pool);
    EXPECT_EQ(record.GetFlags(), 0);
    EXPECT_EQ(record.GetValue(), 0);
    EXPECT_EQ(record.GetChunk(), nullptr);
    EXPECT_EQ(record.GetStaffLine(), nullptr);
    EXPECT_EQ(record.GetExtra1(), -1);
    EXPECT_EQ(record.GetExtra2(), 4);
}

TEST(ChunkHitRect, CentreBelowComparesTheVerticalMiddle) {
    CChunkHitRect record;
    record.SetRect(nullptr, 0, 100, 10, 201, 0); // centre 150
    EXPECT_TRUE(record.IsCentreBelow(151));
    EXPECT_FALSE(record.IsCentreBelow(150));
    // Extreme codes do not overflow.
    record.SetRect(nullptr, 0, INT32_MAX - 1, 10, INT32_MAX, 0);
    // Added in 32 bits, the two codes would wrap to -3, whose half lies below 0 and would give
    // true.
    EXPECT_FALSE(record.IsCentreBelow(0));
}

TEST(ChunkHitRect, RectsOverlapTakesTheItemCentreWithinTheWidenedArea) {
    // Item 100..140 x 0..20: centre (120, 10), half extents 20 and 10.
    CChunkHitRect item;
    item.SetRect(nullptr, 100, 0, 140, 20, 0);
    struct Case {
        tagLayoutRect area;
        bool overlaps;
    };
    // Widened edges count as inside: 141 - 20 = 121 misses centre x 120, and 21 - 10 = 11 misses
    // centre y 10.
    const Case cases[] = {
        {{0, 0, 100, 20}, true},     // right edge + 20 = 120 reaches the centre exactly
        {{0, 0, 99, 20}, false},     // one short
        {{140, 0, 200, 20}, true},   // left edge - 20 = 120
        {{141, 0, 200, 20}, false},  //
        {{110, 20, 130, 30}, true},  // top - 10 = 10 reaches the centre
        {{110, 21, 130, 30}, false}, //
        {{130, 30, 110, 20}, true},  // corners given the other way round
        {{110, -50, 130, 0}, true},  // bottom + 10 = 10
    };
    for (const Case& c : cases)
        EXPECT_EQ(CChunkHitRect::RectsOverlap(c.area, item), c.overlaps)
            << c.area.left << "," << c.area.top << "," << c.area.right << "," << c.area.bottom;
}
