/*
 * Turns layout rectangles into hit records of the shared pool and lets one record grow around
 * another. Callers deal in pool indexes: the index AddHitArea returns and appends to the list is
 * what JoinHitArea takes.
 */
#include "score/model/HitAreas.h"

#include <algorithm>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"

int32_t AddHitArea(CChunkHitRectPool& pool, CChunk* chunk, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                   int64_t anchor, int32_t flags, std::vector<int32_t>& hitRects) {
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return -1;
    record->Set(chunk, ClampToInt32(x1), ClampToInt32(y1), ClampToInt32(x2), ClampToInt32(y2),
                ClampToInt32(anchor));
    record->SetFlags(flags);
    hitRects.push_back(index);
    return index;
}

void JoinHitArea(CChunkHitRectPool& pool, int32_t parentIndex, int32_t childIndex) {
    CChunkHitRect* parent = pool.IsTaken(parentIndex) ? pool.GetRecord(parentIndex) : nullptr;
    const CChunkHitRect* child = pool.IsTaken(childIndex) ? pool.GetRecord(childIndex) : nullptr;
    if (!parent || !child)
        return;
    // The parent keeps its own chunk and anchor and only the corners move: x 10 to 50 joined with
    // 40 to 90 gives 10 to 90.
    parent->SetRect(parent->GetChunk(), std::min(parent->GetX1(), child->GetX1()),
                    std::min(parent->GetY1(), child->GetY1()), std::max(parent->GetX2(), child->GetX2()),
                    std::max(parent->GetY2(), child->GetY2()), parent->GetAnchor());
}
