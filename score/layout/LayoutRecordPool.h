#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

// An index-addressed pool of small layout records. A layout pass takes and drops thousands of records, so the
// score keeps each kind in one array and hands out indices from a stack of free ones instead of allocating
// every record on its own.
//
// Every index 0..capacity-1 is either on the free stack or taken by exactly one owner. Indices stay valid
// when the pool grows: records keep their index and their contents, but the array moves, so a pointer to a
// record is good only until the next Allocate or Grow of the same pool. Owners keep indices, never pointers.
//
// TPool is the concrete pool class (the record stores a pointer to it), TRecord the record type, which
// provides Init(TPool*, int32_t) and ClearPool().
template <class TPool, class TRecord> class CLayoutRecordPool {
    static_assert(std::is_trivially_copyable_v<TRecord>,
                  "layout records move with their array by plain copy");

public:
    // Records added whenever an Allocate finds no free index.
    static constexpr int32_t kGrowStep = 1000;

    CLayoutRecordPool() = default;
    CLayoutRecordPool(const CLayoutRecordPool&) = delete;
    CLayoutRecordPool& operator=(const CLayoutRecordPool&) = delete;

    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetFreeCount() const { return m_freeCount; }

    // Grows the pool to newCapacity records. Nothing happens when newCapacity is below the capacity. The new
    // indices are pushed in ascending order, so the highest one is handed out first.
    void Grow(int32_t newCapacity) {
        if (newCapacity < m_capacity)
            return;
        m_records.resize(size_t(newCapacity));
        m_taken.resize(size_t(newCapacity), false);
        m_freeStack.resize(size_t(newCapacity));
        for (int32_t index = m_capacity; index < newCapacity; ++index)
            m_freeStack[size_t(m_freeCount++)] = index;
        m_capacity = newCapacity;
    }

    // Takes the index on top of the free stack (growing the pool by kGrowStep when none is free), initialises
    // its record for this pool and index and returns the index; -1 when the pool cannot grow any further.
    int32_t Allocate() {
        if (m_freeCount == 0) {
            if (m_capacity > std::numeric_limits<int32_t>::max() - kGrowStep)
                return -1;
            Grow(m_capacity + kGrowStep);
        }
        int32_t index = m_freeStack[size_t(--m_freeCount)];
        m_taken[size_t(index)] = true;
        m_records[size_t(index)].Init(static_cast<TPool*>(this), index);
        return index;
    }

    // Gives a taken index back: clears its record's pool field and pushes the index onto the free stack.
    // An index that is out of range or already free is ignored, so a second release can never hand one record
    // to two owners.
    void Release(int32_t index) {
        if (!IsTaken(index))
            return;
        m_taken[size_t(index)] = false;
        m_records[size_t(index)].ClearPool();
        m_freeStack[size_t(m_freeCount++)] = index;
    }

    bool IsTaken(int32_t index) const { return index >= 0 && index < m_capacity && m_taken[size_t(index)]; }

    // The record at the index, or null for an index outside the pool.
    TRecord* GetRecord(int32_t index) {
        return index >= 0 && index < m_capacity ? &m_records[size_t(index)] : nullptr;
    }
    const TRecord* GetRecord(int32_t index) const {
        return index >= 0 && index < m_capacity ? &m_records[size_t(index)] : nullptr;
    }

private:
    std::vector<TRecord> m_records;
    // The first m_freeCount entries are the free indices, the top of the stack last.
    std::vector<int32_t> m_freeStack;
    // Whether each index is held by an owner; guards Release against indices that are free already.
    std::vector<bool> m_taken;
    int32_t m_capacity = 0;
    int32_t m_freeCount = 0;
};
