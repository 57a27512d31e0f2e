#include "midi/model/MidiBlockPool.h"

#include <new>

namespace {

// Blocks per slab: a slab of notes is some tens of kilobytes, and a large score takes a few thousand.
constexpr size_t kBlocksPerSlab = 256;

size_t RoundUpToAlignment(size_t size) {
    constexpr size_t alignment = alignof(std::max_align_t);
    return (size + alignment - 1) / alignment * alignment;
}

} // namespace

CMidiBlockPool::CMidiBlockPool(size_t blockSize)
    : m_objectSize(blockSize), m_blockSize(RoundUpToAlignment(blockSize)) {}

#ifdef QUILLORA_MIDI_POOL_BYPASSED

void* CMidiBlockPool::Allocate(size_t size) {
    return ::operator new(size);
}

void CMidiBlockPool::Release(void* block, size_t /*size*/) noexcept {
    ::operator delete(block);
}

void CMidiBlockPool::AddSlab() {}

#else

void* CMidiBlockPool::Allocate(size_t size) {
    if (size != m_objectSize)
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
    if (size != m_objectSize) {
        ::operator delete(block);
        return;
    }
    std::lock_guard lock(m_mutex);
    auto* freed = static_cast<SFreeBlock*>(block);
    freed->next = m_free;
    m_free = freed;
}

void CMidiBlockPool::AddSlab() {
    auto* slab = static_cast<std::byte*>(::operator new(m_blockSize* kBlocksPerSlab));
    // Threaded back to front, so that the blocks are handed out in address order.
    for (size_t i = kBlocksPerSlab; i-- > 0;) {
        auto* block = reinterpret_cast<SFreeBlock*>(slab + i * m_blockSize);
        block->next = m_free;
        m_free = block;
    }
}

#endif
