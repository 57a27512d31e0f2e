// The block pool behind the notes and end markers: blocks, their reuse, other sizes and threads. The pools
// here are made with pooling on, so that the sanitized tests run the free list too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "midi/model/MidiBlockPool.h"

namespace {

constexpr size_t kObjectSize = 40;

bool IsAligned(const void* block) {
    return reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t) == 0;
}

} // namespace

// More blocks than one slab holds are distinct, aligned and writable; released ones are handed out again
// before any new one, the last released first.
TEST(MidiBlockPool, BlocksAreDistinctAndReleasedOnesComeBackFirst) {
    CMidiBlockPool pool(kObjectSize, true);
    std::vector<void*> blocks;
    std::set<void*> distinct;
    for (int i = 0; i < 600; ++i) {
        void* block = pool.Allocate(kObjectSize);
        ASSERT_TRUE(IsAligned(block)) << i;
        std::fill_n(static_cast<char*>(block), kObjectSize, char(i));
        blocks.push_back(block);
        distinct.insert(block);
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(static_cast<char*>(blocks[i])[kObjectSize - 1], char(i)) << i;

    pool.Release(blocks[10], kObjectSize);
    pool.Release(blocks[500], kObjectSize);
    EXPECT_EQ(pool.Allocate(kObjectSize), blocks[500]);
    EXPECT_EQ(pool.Allocate(kObjectSize), blocks[10]);
    for (void* block : blocks)
        pool.Release(block, kObjectSize);
    pool.Release(nullptr, kObjectSize);
}

// A size other than the pool's (a derived class), and every size of a pool with pooling off, go to plain new
// and delete; a block that small still holds the free list's link.
TEST(MidiBlockPool, OtherSizesAndAnUnpooledPoolUsePlainNew) {
    CMidiBlockPool pool(kObjectSize, true);
    void* larger = pool.Allocate(kObjectSize + 8);
    void* pooled = pool.Allocate(kObjectSize);
    pool.Release(larger, kObjectSize + 8);
    pool.Release(pooled, kObjectSize);
    EXPECT_EQ(pool.Allocate(kObjectSize), pooled);
    pool.Release(pooled, kObjectSize);

    CMidiBlockPool plain(kObjectSize, false);
    void* block = plain.Allocate(kObjectSize);
    std::fill_n(static_cast<char*>(block), kObjectSize, 'x');
    plain.Release(block, kObjectSize);

    CMidiBlockPool tiny(1, true);
    void* a = tiny.Allocate(1);
    void* b = tiny.Allocate(1);
    EXPECT_NE(a, b);
    tiny.Release(a, 1);
    tiny.Release(b, 1);
}

// Threads making and dropping blocks at once never get one block twice: each writes its mark into what it
// holds and finds it unchanged before it lets go.
TEST(MidiBlockPool, ThreadsNeverShareABlock) {
    CMidiBlockPool pool(kObjectSize, true);
    constexpr int kThreads = 4;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &failures, t] {
            std::vector<void*> held;
            for (int round = 0; round < 2000; ++round) {
                void* block = pool.Allocate(kObjectSize);
                *static_cast<int*>(block) = t;
                held.push_back(block);
                if (held.size() == 16 || round % 7 == 0) {
                    for (void* mine : held) {
                        failures[size_t(t)] += *static_cast<int*>(mine) != t;
                        pool.Release(mine, kObjectSize);
                    }
                    held.clear();
                }
            }
            for (void* mine : held)
                pool.Release(mine, kObjectSize);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}
