#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

// The memory of one class of small object that the sequence model makes and drops by the tens of thousands:
// a whole-score build makes a note and an end marker for every note head, and a general allocator left
// fragmented by the model torn down before spends much of the build finding room for them. Freed blocks wait
// on a free list for the next object of the class; new ones are cut from slabs. Slabs are given back only
// when the pool goes: the pools of the model's classes live as long as the process and hold as many blocks
// as the most it ever had alive at once.
// Objects may be made and dropped on any thread (a worker thread edits the score, the main thread closes the
// document), so the list is guarded by a mutex.
class CMidiBlockPool {
public:
    // Whether the sanitizers watch this build. Pools then step aside by default and every object comes from
    // plain new and delete, so that a use after free or a race on one stays visible to them.
    static const bool kSanitized;

    // A pool for objects of objectSize bytes; other sizes (a derived class) go to plain new and delete, and
    // so does every size when pooled is off.
    explicit CMidiBlockPool(size_t objectSize, bool pooled = !kSanitized);
    // Frees the slabs: every block must have been released.
    ~CMidiBlockPool();
    CMidiBlockPool(const CMidiBlockPool&) = delete;
    CMidiBlockPool& operator=(const CMidiBlockPool&) = delete;

    // Room for an object of size bytes; throws std::bad_alloc as new does.
    void* Allocate(size_t size);
    // Takes back what Allocate gave for the same size.
    void Release(void* block, size_t size) noexcept;

private:
    struct SFreeBlock {
        SFreeBlock* next;
    };
    bool IsPooled(size_t size) const { return m_pooled && size == m_objectSize; }
    // Cuts a new slab into blocks on the free list; called with the mutex held.
    void AddSlab();

    size_t m_objectSize;
    size_t m_blockSize;
    bool m_pooled;
    std::mutex m_mutex;
    SFreeBlock* m_free = nullptr;
    std::vector<void*> m_slabs;
};
