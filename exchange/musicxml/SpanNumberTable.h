#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The "number" attributes of one kind of spanning element (tuplets, slurs, ties, ...) that are open at a
// time: six slots keyed by the object id of the spanning symbol (never 0). A start takes a number, the
// matching stop gives it back, so at most six symbols of one kind are open together.
class CSpanNumberTable {
public:
    static constexpr int kSlotCount = 6;

    // Stores the key in the first free slot and answers its number 1..6; 0 when all six are taken.
    int Acquire(int32_t key);
    // The number of the slot holding the key, 0 when none does.
    int Find(int32_t key) const;
    // Frees the slot holding the key and answers its number, 0 when none does.
    int Release(int32_t key);

private:
    std::array<int32_t, kSlotCount> m_slots{};
};
