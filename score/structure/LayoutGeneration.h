#pragma once

#include <cstdint>

// The layout generation after `generation`: it counts up through every value, wrapping from the largest to
// the smallest, and skips 0, which marks a view cache that was never filled (so -1 is followed by 1).
int32_t NextLayoutGeneration(int32_t generation);
