#pragma once

// One symbol record of a score file below version 512 as it was read from a staff block, and the symbol
// state that carries from record to record while a part's blocks are converted.

#include <cstdint>

// Builds a record tag from its four characters, as the files store them.
constexpr uint32_t LegacyTag(const char (&tag)[5]) {
    return (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
           (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
}

// A record's header, converted to page units (x from the row's left edge), and the body fields the reader
// keeps. Body fields a record does not store stay 0.
struct SLegacySymbolRecord {
    uint32_t tag = 0;
    uint8_t size = 0;  // only summed against the block's declared total
    uint8_t flags = 0; // bit value 2: the symbol is hidden
    int32_t offset = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // The bar column the record stands in (-1 for none), given by the column numbering of the row.
    int column = -1;

    // 'barl': kind byte, ending number and flag, ending count.
    uint8_t barlineKind = 0;
    uint8_t endingByte = 0;
    uint8_t endingCount = 0;

    bool IsHidden() const { return (flags & 2) != 0; }
};

// What the conversion of one record leaves for the next ones: the current vertical event, chord and note
// (reset at the start of every part).
struct SLegacySymbolState {};
