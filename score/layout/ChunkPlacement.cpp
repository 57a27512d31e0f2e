#include "score/layout/ChunkPlacement.h"

#include "score/layout/ChunkPlacementPool.h"
#include "score/model/Chunk.h"

void CChunkPlacement::Init(CChunkPlacementPool* pool, int32_t index) {
    m_pool = pool;
    m_index = index;
    m_staffLine = nullptr;
    m_linked = -1;
    m_flags = 0;
}

void CChunkPlacement::Set(int32_t x, int32_t y, int32_t kind, CChunk* chunk, int32_t point) {
    m_x = x;
    m_y = y;
    m_kind = kind;
    m_chunk = chunk;
    m_point = point;
    if (chunk)
        chunk->AttachPlacement(m_pool, m_index);
}

void CChunkPlacement::Unlink() {
    CChunk* chunk = m_chunk;
    m_chunk = nullptr;
    if (chunk)
        chunk->DetachPlacement(m_index, false);
    m_staffLine = nullptr;
    if (CChunkPlacement* partner = GetLinked())
        partner->m_linked = -1;
    m_linked = -1;
}

CChunkPlacement* CChunkPlacement::GetLinked() const {
    if (m_linked < 0 || m_pool == nullptr)
        return nullptr;
    return m_pool->GetRecord(m_linked);
}

bool CChunkPlacement::NameAsPartner(int32_t target) {
    if (m_linked == target)
        return false;
    if (CChunkPlacement* former = GetLinked())
        former->m_linked = -1;
    m_linked = target;
    return true;
}

void CChunkPlacement::LinkTo(int32_t other) {
    if (m_pool == nullptr || other == m_index || !m_pool->IsTaken(other))
        return;
    // Each side names the other; each step unlinks that side's former partner, so the walk touches at most
    // the two records and their two former partners.
    if (!NameAsPartner(other))
        return;
    m_pool->GetRecord(other)->NameAsPartner(m_index);
}
