/*
 * A fixed-size first-in, first-out ring: Put writes behind the newest record, Take removes the
 * oldest, and both indexes wrap at the capacity.
 */
#include "midi/playback/engine/CircularBuffer.h"

#include <algorithm>

CCircularBuffer::CCircularBuffer(uint32_t capacity) : m_records(std::max<uint32_t>(capacity, 1)) {}

bool CCircularBuffer::Put(const STimerRecord& record) {
    if (IsFull()) {
        return false;
    }
    // With capacity 4, head 3 and count 2, the slot is (3 + 2) % 4 = 1.
    m_records[(m_head + m_count) % m_records.size()] = record;
    ++m_count;
    m_lastPutTime = static_cast<int32_t>(record.time);
    return true;
}

bool CCircularBuffer::Take(STimerRecord& record) {
    if (IsEmpty()) {
        return false;
    }
    record = m_records[m_head];
    m_head = (m_head + 1) % m_records.size();
    --m_count;
    return true;
}

void CCircularBuffer::Clear() {
    m_head = 0;
    m_count = 0;
}
