#pragma once

#include <cstdint>

// The positions a profile covers: element 0 of the profile belongs to position first, and the profile runs up
// to position last - 1.
struct TProfileRange {
    uint16_t first = 0;
    uint16_t last = 0;
};

// The largest position from last - 1 down to first whose profile value is below the threshold (at least the
// threshold for FindLastAtLeast); first - 1 when there is none or the range is empty.
int FindLastBelow(int threshold, const TProfileRange& range, const int16_t* profile);
int FindLastAtLeast(int threshold, const TProfileRange& range, const int16_t* profile);
