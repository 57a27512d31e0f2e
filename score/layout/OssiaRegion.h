#pragma once

#include <cstdint>

// A stretch of an ossia staff line covered by an ossia piece: x range from the line's left edge and the id of
// the ossia.
struct tagOssiaRegion {
    int32_t left = 0;
    int32_t right = 0;
    int32_t ossiaId = 0;
    bool operator==(const tagOssiaRegion&) const = default;
};
