/*
 * Keeps barlines packed in the slots after the header by shifting neighbours on insertion and
 * removal, and shifts whole tables when a stave entry is inserted.
 */
#include "recognition/engine/BarlineTable.h"

#include <algorithm>

bool TBarlineTable::Append(const TBarline& barline) {
    return Insert(Count() + 1, barline);
}

bool TBarlineTable::Insert(int i, const TBarline& barline) {
    const int count = Count();
    if (count >= kCapacity || i < 1 || i > count + 1)
        return false;
    // Copies from the back because the ranges overlap: with 3 barlines and i = 2, slots 2 and 3
    // move to 3 and 4.
    std::copy_backward(m_slots.begin() + i, m_slots.begin() + count + 1, m_slots.begin() + count + 2);
    m_slots[size_t(i)] = barline;
    SetCount(count + 1);
    return true;
}

bool TBarlineTable::Remove(int i) {
    const int count = Count();
    if (i < 1 || i > count)
        return false;
    std::copy(m_slots.begin() + i + 1, m_slots.begin() + count + 1, m_slots.begin() + i);
    m_slots[size_t(count)] = TBarline{};
    SetCount(count - 1);
    return true;
}

// The word left is not reachable here, since it holds the barline count.
int16_t& TBarlineTable::Counter(int k) {
    TBarline& header = m_slots[0];
    switch (k) {
    case 0:
        return header.top;
    case 1:
        return header.right;
    case 2:
        return header.bottom;
    default:
        return header.kind;
    }
}

void InsertEmptyBarlineTable(TBarlineTables& tables, int index) {
    if (index < 0 || index >= int(tables.size()))
        return;
    std::move_backward(tables.begin() + index, tables.end() - 1, tables.end());
    tables[size_t(index)].Clear();
}
