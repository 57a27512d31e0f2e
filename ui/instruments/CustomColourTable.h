#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The custom colours the colour picker offers: one process-wide table of 16 colours (0x00BBGGRR), empty
// slots holding 0xFFFFFFFF. A colour chosen in the picker is remembered: a colour already in the table
// changes nothing; otherwise it goes into the first empty slot, or into slot 0 when none is empty.
class CCustomColourTable {
public:
    static constexpr int kSlots = 16;
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;

    // Seven light tints, then nine empty slots.
    CCustomColourTable();

    uint32_t Get(int slot) const { return slot >= 0 && slot < kSlots ? m_colours[size_t(slot)] : kEmpty; }
    // The slot the colour went into, or already held it.
    int Remember(uint32_t colour);

    // The table every colour picker of the program shares.
    static CCustomColourTable& Shared();

private:
    std::array<uint32_t, kSlots> m_colours;
};
