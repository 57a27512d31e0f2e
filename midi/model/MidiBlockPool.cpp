#include "midi/model/MidiBlockPool.h"

#include <algorithm>
#include <new>

namespace {

// Blocks per slab: a slab of notes is some tens of kilobytes, and a large score takes a few thousand.
constexpr size_t kBlocksPerSlab = 256;

// Every block is aligned as new aligns, and holds at least the free list's link.
size_t BlockSizeFor(size_t objectSize) {
    constexpr size_t alignment = alignof(std::max_align_t);
    const size_t size = std::max(objectSize, sizeof(void*));
    return (size + alignment - 1) / alignment * alignment;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool CMidiBlockPool::kSanitized = true;
#elif defined(__has_feature)
const bool CMidiBlockPool::kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
const bool CMidiBlockPool::kSanitized = false;
#endif

CMidiBlockPool::CMidiBlockPool(size_t objectSize, bool pooled)
    : m_objectSize(objectSize), m_blockSize(BlockSizeFor(objectSize)), m_pooled(pooled) {}

CMidiBlockPool::~CMidiBlockPool() {
    for (void* slab : m_slabs)
        ::operator delete(slab);
}

void* CMidiBlockPool::Allocate(size_t size) {
    if (!IsPooled(size))
        return ::operator new(size);
    std::lock_guard lock(m_mutex);
    if (!m_free)
        AddSlab();
    SFreeBlock* block = m_free;
    m_free = block->next;
    // Blocks freed by a model torn down come back in no useful order: the next one is fetched now, so that
    // the next allocation does not wait for it.
    __builtin_prefetch(m_free);
    return block;
}

void CMidiBlockPool::Release(void* block, size_t size) noexcept {
    if (!block)
        return;
    if (!IsPooled(size)) {
        ::operator delete(block);
        return;
    }
    std::lock_guard lock(m_mutex);
    auto* freed = static_cast<SFreeBlock*>(block);
    freed->next = m_free;
    m_free = freed;
}

void CMidiBlockPool::AddSlab() {
    // The list's entry comes first, so that no slab goes unlisted when the list cannot grow (an entry left
    // empty by a failed slab is freed as null).
    m_slabs.push_back(nullptr);
    const size_t slabSize = m_blockSize * kBlocksPerSlab;
    auto* slab = static_cast<std::byte*>(::operator new(slabSize));
    m_slabs.back() = slab;
    // Threaded back to front, so that the blocks are handed out in address order.
    for (size_t i = kBlocksPerSlab; i-- > 0;) {
        auto* block = reinterpret_cast<SFreeBlock*>(slab + i * m_blockSize);
        block->next = m_free;
        m_free = block;
    }
}
