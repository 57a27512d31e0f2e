/*
 * Keeps a small fixed palette in which a colour keeps its slot, until a full table makes slot 0
 * the one overwritten.
 */
#include "ui/instruments/CustomColourTable.h"

CCustomColourTable::CCustomColourTable()
    : m_colours{0x00F0FFFF, 0x00FFF0F0, 0x00FFF0FF, 0x00F0FFF0, 0x00FFFFF0, 0x00F0F0FF, 0x00F0F0F0, kEmpty,
                kEmpty,     kEmpty,     kEmpty,     kEmpty,     kEmpty,     kEmpty,     kEmpty,     kEmpty} {}

int CCustomColourTable::Remember(uint32_t colour) {
    // Clearing the top byte keeps a colour from matching kEmpty: 0xFFFFFFFF is looked up as
    // 0x00FFFFFF.
    colour &= 0x00FFFFFF;
    for (int slot = 0; slot < kSlots; ++slot)
        if (m_colours[size_t(slot)] == colour)
            return slot;
    for (int slot = 0; slot < kSlots; ++slot)
        if (m_colours[size_t(slot)] == kEmpty) {
            m_colours[size_t(slot)] = colour;
            return slot;
        }
    m_colours[0] = colour;
    return 0;
}

CCustomColourTable& CCustomColourTable::Shared() {
    static CCustomColourTable table;
    return table;
}
