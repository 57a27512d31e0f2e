#pragma once

#include <cstddef>
#include <mutex>

// Whether the sanitizers watch this build: the pool then steps aside (see CMidiBlockPool).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLORA_MIDI_POOL_BYPASSED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLORA_MIDI_POOL_BYPASSED 1
#endif
#endif

// The memory of one class of small object that the sequence model makes and drops by the tens of thousands:
// a whole-score build makes a note and an end marker for every note head, and a general allocator left
// fragmented by the model torn down before spends much of the build finding room for them. Freed blocks wait
// on a free list for the next object of the class; new ones are cut from slabs. Slabs are never given back,
// so the pool holds as many blocks as the most the process ever had alive at once.
// Objects may be made and dropped on any thread (a worker thread edits the score, the main thread closes the
// document), so the list is guarded by a mutex.
// Under AddressSanitizer or ThreadSanitizer every object comes from plain new and delete instead, so that a
// use after free or a race on one stays visible to them.
class CMidiBlockPool {
public:
    // A pool for objects of blockSize bytes; other sizes (a derived class) go to plain new and delete.
    explicit CMidiBlockPool(size_t blockSize);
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
    // Cuts a new slab into blocks on the free list; called with the mutex held.
    void AddSlab();

    size_t m_objectSize;
    size_t m_blockSize;
    std::mutex m_mutex;
    SFreeBlock* m_free = nullptr;
};
