#pragma once

#include <cstdint>
#include <vector>

class CChunk;
class CChunkHitRectPool;

// Helpers of the voice chunks' horizontal layout, which build their hit areas from the score's pool.

// Takes a hit record from the pool, sets it to the chunk (corners and anchor clamped to 32 bits) with the
// flags and appends its index to the list; -1 when the pool gives no record.
int32_t AddHitArea(CChunkHitRectPool& pool, CChunk* chunk, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                   int64_t anchor, int32_t flags, std::vector<int32_t>& hitRects);
// Grows the parent area to contain the child area; nothing when either index names no taken record.
void JoinHitArea(CChunkHitRectPool& pool, int32_t parentIndex, int32_t childIndex);
