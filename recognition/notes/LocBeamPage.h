#pragma once

#include <array>
#include <cstdint>

#include "recognition/notes/LocStem.h"

// One stem of a beam group: the stave's number on the page, the stem's index in that stave's stem table and
// the end the beam sits at (0 top, 1 bottom). A free slot holds stave and stem -1.
struct TLocBeamStemRef {
    int32_t stave = -1;
    int32_t stem = -1;
    int32_t end = 0;
};

// One beam group of a page: the beam's line and the stems it joins (at most 32). A plain value record.
class CLocBeamPage {
public:
    static constexpr int kMaxStems = 32;

    // Empties the stem slots (every slot free).
    void Reset();
    // Fills the next slot and answers its index; with 32 stems held, -1 and nothing changes.
    int AddStem(int stave, int stem, int end);
    // Removes filled slot i (later slots move down, the freed last slot is free again); throws
    // CLocExc_BadNumStem(i) outside the filled slots.
    void RemoveStemAt(int i);
    // True when a filled slot holds this stave and stem (the end is not compared).
    bool ContainsStem(int stave, int stem) const;

    TLocBeamTrace line;
    int32_t stemCount = 0;
    int32_t tracedCount = 0;
    std::array<TLocBeamStemRef, kMaxStems> stems{};
};
