#pragma once

#include <array>
#include <cstdint>

// The lines of a stave at one x: the y of every line, line 0 the top line, in pixels from the top of the
// page.
struct TStaveLines {
    static constexpr int kMaxLines = 12;

    int32_t x = 0;
    int32_t lineCount = 0; // 5 for an ordinary stave, 1 .. 12
    std::array<int32_t, kMaxLines> y{};
    int32_t lastWord = 0; // copied from the section on the left by the interpolation

    // y of line i; lines beyond the stave repeat its own gaps (line -1 lies one bottom gap above the top
    // line, line n one top gap below the bottom line).
    int GetLineY(int i) const;
    // y of staff step p counted from the top line: even steps are lines, odd steps the spaces between.
    int GetPositionY(int p) const;
    // The staff step nearest to row y (0 the top line, odd steps the spaces, negative above the stave).
    int GetNearestPosition(int y) const;
};
