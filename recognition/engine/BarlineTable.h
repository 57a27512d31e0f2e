#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One barline of a stave: its box (right exclusive) and kind bits.
struct TBarline {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    int16_t kind = 0; // 0: not a barline (removed at the end of the search)
};

// Kind bits of the barlines of a stave.
namespace BarlineKind {
constexpr int16_t Accepted = 1; // accepted, width class not settled
constexpr int16_t Thin = 2;
constexpr int16_t Thick = 4;
constexpr int16_t StartBar = 8; // at the stave's left end
constexpr int16_t RepeatDots = 16;
constexpr int16_t WideBlock = 32; // too wide for a barline
} // namespace BarlineKind

// The barlines of one stave, left to right, at most 149. Slot 0 is the header: its first word is 1 + the
// number of barlines, the other four are counters of the search. Appends at capacity are refused and leave
// the table as it was.
class TBarlineTable {
public:
    static constexpr int kSlots = 150;
    static constexpr int kCapacity = kSlots - 1;

    int Count() const { return m_slots[0].left > 0 ? m_slots[0].left - 1 : 0; }
    bool IsFull() const { return Count() >= kCapacity; }
    // Barline i, 1 .. Count(); slot 0 is the header.
    const TBarline& operator[](int i) const { return m_slots[size_t(ClampSlot(i))]; }
    TBarline& operator[](int i) { return m_slots[size_t(ClampSlot(i))]; }
    // The header's counters (words 2 to 5).
    int16_t& Counter(int k);
    int16_t Counter(int k) const { return const_cast<TBarlineTable*>(this)->Counter(k); }

    // Appends a barline after the last one; false (table unchanged) when the table is full.
    bool Append(const TBarline& barline);
    // Inserts a barline before slot i (1 .. Count() + 1); false (table unchanged) when full or i is outside.
    bool Insert(int i, const TBarline& barline);
    // Removes barline i; false when i is outside 1 .. Count().
    bool Remove(int i);
    void Clear() { m_slots = {}; }

private:
    static int ClampSlot(int i) { return i < 0 ? 0 : (i >= kSlots ? kSlots - 1 : i); }
    void SetCount(int n) { m_slots[0].left = int16_t(n + 1); }

    std::array<TBarline, kSlots> m_slots{};
};

// One barline table per stave-table entry.
using TBarlineTables = std::array<TBarlineTable, 36>;

// Opens an empty table at index for a stave entry inserted there: the tables from index on move one place on
// and the last table, which the caller keeps unused, is dropped. An index outside the tables does nothing.
void InsertEmptyBarlineTable(TBarlineTables& tables, int index);
