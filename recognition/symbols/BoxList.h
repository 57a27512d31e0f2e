#pragma once

#include <array>
#include <cstdint>

#include "recognition/engine/Box.h"

// A fixed list of up to 1000 boxes held in place (never reallocated): the candidate boxes of the
// time-signature scan. Boxes 0 .. count - 1 are in use.
struct TBoxList {
    static constexpr int kCapacity = 1000;

    std::array<TBox, kCapacity> boxes{};
    int32_t count = 0;

    // Stores box at position count; false (nothing stored) when the list is full.
    bool Append(const TBox& box);
    // Removes the box at position, moving the later boxes down one place, and answers position, which then
    // holds the box that followed. A position that holds no box in use changes nothing.
    int Erase(int position);
};
