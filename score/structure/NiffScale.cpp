#include "score/structure/NiffScale.h"

#include <algorithm>
#include <limits>

namespace {

// value × to / from in 64 bits, truncated toward zero and clamped to 32 bits; the value itself when the two
// sizes agree or there is no source size to divide by.
int32_t ScaleBy(int32_t value, int32_t from, int32_t to) {
    if (from == to || from == 0)
        return value;
    const int64_t scaled = int64_t(value) * to / from;
    return int32_t(std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

} // namespace

int32_t CNiffScale::ScaleX(int32_t value) const {
    return ScaleBy(value, sourceWidth, targetWidth);
}

int32_t CNiffScale::ScaleY(int32_t value) const {
    return ScaleBy(value, sourceHeight, targetHeight);
}

int32_t NiffBarlineLineValue(int32_t index, int32_t thick) {
    switch (index) {
    case 0:
        return thick ? 4 : 2;
    case 1:
        return thick ? 16 : 8;
    case 2:
        return thick ? 64 : 32;
    default:
        return 0;
    }
}

int32_t NiffBarlineTypeFromCode(int32_t code) {
    switch (code) {
    case 10:      // thin, thin
    case 12:      // thick, thin
    case 20:      // thick, thick
    case 42:      // thin, thin, thin
        return 2; // double
    case 18:      // thin, thick
        return 3; // final
    case 138:     // thin, thin, dots after
    case 140:     // thick, thin, dots after
    case 148:     // thick, thick, dots after
        return 4; // start of repeat
    case 11:      // dots before, thin, thin
    case 19:      // dots before, thin, thick
    case 21:      // dots before, thick, thick
    case 149:     // dots before, thick, thick, dots after
        return 5; // end of repeat
    case 133:     // dots before, thick, dots after
    case 139:     // dots before, thin, thin, dots after
    case 179:     // dots before, thin, thick, thin, dots after
        return 6; // end and start of repeat
    default:
        return 1; // single
    }
}
