#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "recognition/engine/Stave.h"

// The staves found on one page, from the top of the page to the bottom, at most 36. The current index selects
// the stave that the stave-line model answers for and the stages work on; while staves are detected it is the
// index at which the next stave is written.
struct TStaveTable {
    static constexpr int kCapacity = 36;

    int32_t staveCount = 0;
    int32_t previousStave = 0;
    int32_t currentStave = 0;
    int32_t nextStave = 0;
    int32_t pageSkew = 0; // mean inverse skew of the page, 0 when the page shows no consistent skew
    std::array<TStave, kCapacity> staves{};

    // The record at the current index (clamped into the table).
    TStave& Current();
    const TStave& Current() const;
    void Clear() { *this = TStaveTable{}; }

    // The neighbours of stave index as the stave walks read them: ossia entries are passed over, and so are
    // the hidden parts of split staves (the group words). -1 when there is none; count bounds the walk down.
    int PreviousNeighbour(int index) const;
    int NextNeighbour(int index, int count) const;
    // The nearest stave above index that is not an ossia entry; -1 when there is none.
    int NonOssiaAbove(int index) const;
    // The record at index k, or null outside the table.
    const TStave* At(int k) const { return k >= 0 && k < kCapacity ? &staves[std::size_t(k)] : nullptr; }
};

// Answers for the stave table's current stave. It keeps the address of the page recogniser's pointer to the
// table, so it follows the table when the recogniser replaces it.
class CStaveLineModel {
public:
    explicit CStaveLineModel(TStaveTable* const* table) : m_table(table) {}
    // InterpolateStaveLines on the current stave; 0 (lines unchanged) when there is no table.
    int GetLinesAt(TStaveLines& lines) const;

private:
    TStaveTable* const* m_table;
};
