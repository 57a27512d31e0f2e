#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// A value computed in 64 bits, brought back into the 32-bit range: values beyond it stop at its ends.
constexpr int32_t ClampToInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
