#include "score/layout/ChunkHitRect.h"

#include <algorithm>
#include <cstdlib>

#include "score/layout/ChunkHitRectPool.h"
#include "score/model/Chunk.h"

void CChunkHitRect::Init(CChunkHitRectPool* pool, int32_t index) {
    m_pool = pool;
    m_index = index;
    m_staffLine = nullptr;
    m_chunk = nullptr;
    m_flags = 0;
    m_value = 0;
}

int32_t CChunkHitRect::SetRect(CChunk* chunk, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t anchor) {
    m_x1 = std::min(x1, x2);
    m_x2 = std::max(x1, x2);
    m_y1 = std::min(y1, y2);
    m_y2 = std::max(y1, y2);
    m_anchor = anchor;
    m_chunk = chunk;
    return anchor;
}

void CChunkHitRect::Set(CChunk* chunk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t anchor) {
    SetRect(chunk, x1, y1, x2, y2, anchor);
    if (chunk)
        chunk->AttachHitRect(m_pool, m_index);
}

void CChunkHitRect::SetChunk(CChunk* chunk) {
    m_chunk = chunk;
    if (chunk)
        chunk->AttachHitRect(m_pool, m_index);
}

void CChunkHitRect::Release() {
    // Cleared before the call: the chunk's DetachHitRect looks at the record's chunk link.
    CChunk* chunk = m_chunk;
    m_chunk = nullptr;
    if (chunk)
        chunk->DetachHitRect(m_index, false);
    m_staffLine = nullptr;
    m_pool = nullptr;
}

bool CChunkHitRect::IsCentreBelow(int32_t y) const {
    return (int64_t(m_y1) + m_y2) / 2 < y;
}

bool CChunkHitRect::RectsOverlap(const tagLayoutRect& area, const CChunkHitRect& item) {
    // 64-bit throughout: extents of layout coordinates can exceed 32 bits when summed.
    int64_t halfWidth = std::llabs(int64_t(item.m_x2) - item.m_x1) / 2;
    int64_t halfHeight = std::llabs(int64_t(item.m_y2) - item.m_y1) / 2;
    int64_t centreX = (int64_t(item.m_x1) + item.m_x2) / 2;
    int64_t centreY = (int64_t(item.m_y1) + item.m_y2) / 2;
    int64_t left = std::min(area.left, area.right);
    int64_t right = std::max(area.left, area.right);
    int64_t low = std::min(area.top, area.bottom);
    int64_t high = std::max(area.top, area.bottom);
    return centreX >= left - halfWidth && centreX <= right + halfWidth && centreY >= low - halfHeight &&
           centreY <= high + halfHeight;
}
