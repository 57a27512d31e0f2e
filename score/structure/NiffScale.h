#pragma once

#include <cstdint>

// Conversions the NIFF importer makes from what a NIFF file draws into the score's own values. All of them
// are pure: they keep no state and report no failure.

// The sizes of one staff in the NIFF file and in the score being built. Horizontal NIFF positions and lengths
// are carried into the score by the ratio of the two widths, vertical ones by the ratio of the two heights.
struct CNiffScale {
    int32_t sourceWidth = 0;  // right - left of the staff in the file, NIFF units
    int32_t sourceHeight = 0; // bottom - top of that staff
    int32_t targetWidth = 0;  // right - left of the same staff in the score, page units
    int32_t targetHeight = 0; // bottom - top of it

    // value × target width / source width, truncated toward zero; the value unchanged when the two widths
    // are equal or the source width is 0 (nothing to scale by). The product is formed in 64 bits and the
    // result clamped to 32 bits.
    int32_t ScaleX(int32_t value) const;
    // The same by the two heights.
    int32_t ScaleY(int32_t value) const;
};

// What one line of a barline group adds to the group's code: the index-th line (0 for the first) thin or
// thick gives 2/4, 8/16, 32/64; a fourth or later line, or a negative index, adds 0.
int32_t NiffBarlineLineValue(int32_t index, int32_t thick);

// The barline type (1 single, 2 double, 3 final, 4 start repeat, 5 end repeat, 6 end and start repeat) of a
// finished barline-group code, compared whole. A code is the sum of the line values, plus 1 for repeat dots
// before the first line and 128 for repeat dots after a line.
int32_t NiffBarlineTypeFromCode(int32_t code);
