/*
 * Finds slots by linear search, with 0 marking a free one, which is why key 0 is refused.
 */
#include "exchange/musicxml/SpanNumberTable.h"

// Existing entries aren't looked for: a key acquired twice holds two slots, and Release frees the
// lower.
int CSpanNumberTable::Acquire(int32_t key) {
    if (key == 0)
        return 0;
    for (int i = 0; i < kSlotCount; ++i) {
        if (m_slots[std::size_t(i)] == 0) {
            m_slots[std::size_t(i)] = key;
            return i + 1;
        }
    }
    return 0;
}

int CSpanNumberTable::Find(int32_t key) const {
    if (key == 0)
        return 0;
    for (int i = 0; i < kSlotCount; ++i) {
        if (m_slots[std::size_t(i)] == key)
            return i + 1;
    }
    return 0;
}

int CSpanNumberTable::Release(int32_t key) {
    const int number = Find(key);
    if (number != 0)
        m_slots[std::size_t(number - 1)] = 0;
    return number;
}
