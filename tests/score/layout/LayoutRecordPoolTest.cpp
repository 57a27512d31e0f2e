/*
 * Checks index pools through two concrete types that follow the same rules. Free indices go out
 * from the top down, the last one released goes out first, and a pool with none free grows by 1000
 * before it allocates. Growth must keep held records and their data, and releasing an index that
 * isn't taken must change nothing. The checks watch capacity, free count and the pool pointer a
 * record carries while taken.
 */
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/StaffRecordPool.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A pool as the score makes it: grown to 1,000 records at once.
template <class TPool> void MakeScorePool(TPool& pool) {
    // A failed ASSERT returns only from this helper, so the calling test would still run on.
    pool.Grow(1000);
    ASSERT_EQ(pool.GetCapacity(), 1000);
    ASSERT_EQ(pool.GetFreeCount(), 1000);
}

} // namespace

TEST(LayoutRecordPool, HandsOutIndicesFromTheTopAndReusesTheLastReleased) {
    CStaffRecordPool pool;
    MakeScorePool(pool);
    EXPECT_EQ(pool.Allocate(), 999);
    EXPECT_EQ(pool.Allocate(), 998);
    int32_t third = pool.Allocate();
    EXPECT_EQ(third, 997);
    EXPECT_EQ(pool.GetFreeCount(), 997);

    // Indices 999 and 997 stay held, so getting 998 next rather than 996 shows that free indices
    // work as a stack.
    pool.Release(998);
    EXPECT_EQ(pool.GetFreeCount(), 998);
    EXPECT_EQ(pool.GetRecord(998)->GetPool(), nullptr) << "a released record is marked free";
    EXPECT_EQ(pool.Allocate(), 998);
    EXPECT_EQ(pool.GetRecord(998)->GetPool(), &pool);
    EXPECT_EQ(pool.GetRecord(998)->GetIndex(), 998);
}

TEST(LayoutRecordPool, AnEmptyPoolGrowsOnFirstAllocation) {
    CChunkHitRectPool pool;
    EXPECT_EQ(pool.GetCapacity(), 0);
    EXPECT_EQ(pool.GetRecord(0), nullptr);
    EXPECT_EQ(pool.Allocate(), 999);
    EXPECT_EQ(pool.GetCapacity(), 1000);
}

TEST(LayoutRecordPool, ExhaustedPoolGrowsByOneThousandAndKeepsHeldRecords) {
    CStaffRecordPool pool;
    MakeScorePool(pool);
    std::set<int32_t> seen;
    for (int i = 0; i < 1000; ++i) {
        int32_t index = pool.Allocate();
        seen.insert(index);
        // Each record gets values made from its own index, so data lost or swapped by the growth
        // below would show.
        pool.GetRecord(index)->SetPosition(index, -index);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(pool.GetFreeCount(), 0);

    EXPECT_EQ(pool.Allocate(), 1999);
    EXPECT_EQ(pool.GetCapacity(), 2000);
    EXPECT_EQ(pool.GetFreeCount(), 999);
    for (int32_t index : {0, 500, 999}) {
        const CStaffRecord* record = pool.GetRecord(index);
        EXPECT_EQ(record->GetX(), index);
        EXPECT_EQ(record->GetY(), -index);
        EXPECT_EQ(record->GetIndex(), index);
        EXPECT_TRUE(pool.IsTaken(index));
    }
}

TEST(LayoutRecordPool, GrowingToTheCurrentOrASmallerCapacityAddsNoIndices) {
    CChunkHitRectPool pool;
    MakeScorePool(pool);
    int32_t held = pool.Allocate();
    pool.GetRecord(held)->SetRect(nullptr, 1, 2, 3, 4, 5);

    // If Grow listed all indices as free again, the count would be 1000 and the held 999 could go
    // out twice.
    pool.Grow(1000);
    EXPECT_EQ(pool.GetCapacity(), 1000);
    EXPECT_EQ(pool.GetFreeCount(), 999);
    pool.Grow(10);
    EXPECT_EQ(pool.GetCapacity(), 1000);
    EXPECT_EQ(pool.GetFreeCount(), 999);
    EXPECT_EQ(pool.GetRecord(held)->GetAnchor(), 5);
    EXPECT_EQ(pool.Allocate(), 998);
}

TEST(LayoutRecordPool, ReleasingAFreeOrForeignIndexChangesNothing) {
    CStaffRecordPool pool;
    MakeScorePool(pool);
    int32_t a = pool.Allocate();
    pool.Release(a);
    pool.Release(a);    // second release of the same index
    pool.Release(5);    // never handed out
    pool.Release(-1);   // outside the pool
    pool.Release(1000); // outside the pool
    // Had the second release of 999 been accepted, the pool would hand it out twice and two owners
    // would share one record.
    EXPECT_EQ(pool.GetFreeCount(), 1000);
    // Every index is handed out exactly once.
    std::set<int32_t> seen;
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(seen.insert(pool.Allocate()).second);
}
