/*
 * Exercises pooled placement records and the mutual link between two of them. Each test starts
 * with four allocated records, held by index and looked up through the pool. A link made from one
 * end must show at both, and making a new one must free whichever partners the two ends had
 * before.
 */
#include "score/layout/ChunkPlacementPool.h"

#include <gtest/gtest.h>

namespace {

struct PlacementPoolFixture : ::testing::Test {
    CChunkPlacementPool pool;
    int32_t a = -1, b = -1, c = -1, d = -1;

    // Runs before each test on a fresh pool; four of the 1000 records are taken, so 996 stay free.
    void SetUp() override {
        pool.Grow(1000);
        a = pool.Allocate();
        b = pool.Allocate();
        c = pool.Allocate();
        d = pool.Allocate();
    }
    // The reference holds only until the pool grows, so keep the index and look the record up
    // again.
    CChunkPlacement& R(int32_t index) { return *pool.GetRecord(index); }
    void ExpectSymmetric() {
        for (int32_t index : {a, b, c, d}) {
            if (const CChunkPlacement* partner = R(index).GetLinked()) {
                EXPECT_EQ(partner->GetLinkedIndex(), index) << "record " << index;
            }
        }
    }
};

} // namespace

TEST_F(PlacementPoolFixture, InitBindsTheRecordAndClearsItsLinks) {
    CChunkPlacement& record = R(a);
    EXPECT_EQ(record.GetPool(), &pool);
    EXPECT_EQ(record.GetIndex(), a);
    EXPECT_EQ(record.GetStaffLine(), nullptr);
    EXPECT_EQ(record.GetLinkedIndex(), -1);
    EXPECT_EQ(record.GetLinked(), nullptr);
    EXPECT_EQ(record.GetFlags(), 0);

    record.Set(1200, 0x800400, 2, nullptr, CChunkPlacement::kPointClef);
    record.SetFlags(CChunkPlacement::kFlagLineX);
    EXPECT_EQ(record.GetX(), 1200);
    EXPECT_EQ(record.GetY(), 0x800400);
    EXPECT_EQ(record.GetKind(), 2);
    EXPECT_EQ(record.GetPoint(), 1);

    // A record reused after release starts without flags or partner.
    R(a).LinkTo(b);
    pool.Release(a);
    // The checks below rely on the pool handing out the index released last.
    ASSERT_EQ(pool.Allocate(), a);
    EXPECT_EQ(R(a).GetFlags(), 0);
    EXPECT_EQ(R(a).GetLinkedIndex(), -1);
}

TEST_F(PlacementPoolFixture, LinkingIsSymmetricAndReplacesFormerPartners) {
    R(a).LinkTo(b);
    EXPECT_EQ(R(a).GetLinked(), &R(b));
    EXPECT_EQ(R(b).GetLinkedIndex(), a);

    // Linking again to the same partner changes nothing.
    R(a).LinkTo(b);
    R(b).LinkTo(a);
    EXPECT_EQ(R(a).GetLinkedIndex(), b);
    EXPECT_EQ(R(b).GetLinkedIndex(), a);

    // A moves on to C: B is left unlinked.
    R(a).LinkTo(c);
    EXPECT_EQ(R(a).GetLinkedIndex(), c);
    EXPECT_EQ(R(c).GetLinkedIndex(), a);
    EXPECT_EQ(R(b).GetLinkedIndex(), -1);
    ExpectSymmetric();

    // B takes C from A: both former partners (A of C) are unlinked.
    R(d).LinkTo(b);
    // The pairs before this call are a-c and d-b. One call must undo both and join b to c, leaving
    // a and d alone.
    R(b).LinkTo(c);
    EXPECT_EQ(R(b).GetLinkedIndex(), c);
    EXPECT_EQ(R(c).GetLinkedIndex(), b);
    EXPECT_EQ(R(a).GetLinkedIndex(), -1);
    EXPECT_EQ(R(d).GetLinkedIndex(), -1);
    ExpectSymmetric();
}

TEST_F(PlacementPoolFixture, LinksToItselfOrToFreeRecordsAreRefused) {
    R(a).LinkTo(a);
    EXPECT_EQ(R(a).GetLinkedIndex(), -1);
    R(a).LinkTo(5); // an index still on the free stack
    EXPECT_EQ(R(a).GetLinkedIndex(), -1);
    R(a).LinkTo(-1);
    R(a).LinkTo(5000);
    EXPECT_EQ(R(a).GetLinkedIndex(), -1);
    // A refused link must not leave half of itself on the free record either.
    EXPECT_EQ(pool.GetRecord(5)->GetLinkedIndex(), -1);
}

TEST_F(PlacementPoolFixture, LinksSurviveGrowth) {
    R(a).LinkTo(b);
    while (pool.GetFreeCount() > 0)
        pool.Allocate();
    // The loop used up the free records, so this allocation has to grow the pool from 1000 to
    // 2000.
    pool.Allocate(); // moves the record array
    EXPECT_EQ(pool.GetCapacity(), 2000);
    // Both sides are looked up after the move, so the link must resolve to the partner's new
    // address, not its old one.
    EXPECT_EQ(R(a).GetLinked(), &R(b));
    EXPECT_EQ(R(b).GetLinked(), &R(a));
}
