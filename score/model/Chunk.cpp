/*
 * Ties a score object to its layout records and gives the default behaviour that concrete chunks
 * override. A chunk keeps pool indices, not pointers, for its hit records and placements;
 * attaching stores the index with its pool, and detaching drops the index before the record is
 * touched. The lookups at the end turn those indices back into records or coordinates for a staff
 * line. Saving is a fixed frame around overridable steps, while most other defaults do nothing or
 * answer false or 0.
 */
#include "score/model/Chunk.h"

#include <algorithm>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/ZudWriter.h"

namespace {
// Removes the first occurrence of the index; false when the list does not hold it.
bool EraseIndex(std::vector<int32_t>& indices, int32_t index) {
    auto found = std::find(indices.begin(), indices.end(), index);
    if (found == indices.end())
        return false;
    indices.erase(found);
    return true;
}
} // namespace

// Hands the records still listed back to their pools, so a pool must outlive the chunks that hold
// indices into it.
CChunk::~CChunk() {
    // Copies: every detach shortens the lists.
    const std::vector<int32_t> hitRects = m_hitRects;
    for (int32_t index : hitRects)
        CChunk::DetachHitRect(index, true);
    const std::vector<int32_t> placements = m_placements;
    for (int32_t index : placements)
        CChunk::DetachPlacement(index, true);
}

void CChunk::AttachPlacement(CChunkPlacementPool* pool, int32_t index) {
    // One pool pointer serves the whole list, so the indices of a chunk must all come from the
    // same pool.
    m_placementPool = pool;
    m_placements.push_back(index);
}

void CChunk::DetachPlacement(int32_t index, bool release) {
    // Without release only the list entry goes, and the record stays taken in the pool.
    if (!EraseIndex(m_placements, index) || !release || !m_placementPool)
        return;
    // The record's Unlink calls back into DetachPlacement without release; the index is already gone then.
    if (m_placementPool->IsTaken(index)) {
        m_placementPool->GetRecord(index)->Unlink();
        m_placementPool->Release(index);
    }
}

void CChunk::HandleEditAction(CChunkPlacement* /*placement*/, int32_t /*x*/, int32_t /*verticalValue*/,
                              COperationTransaction* /*transaction*/) {}

void CChunk::PlaceInStaffLine(CChunkPlacementPool& /*pool*/, std::vector<int32_t>& /*placements*/,
                              const CChunkHitRect* /*item*/) {}

bool CChunk::Draw(CScorePainter& /*painter*/, const CChunkHitRect* /*item*/, uint32_t /*flags*/,
                  int32_t /*extra*/) {
    return false;
}

void CChunk::DrawLyric(CScorePainter& /*painter*/, const CChunkHitRect* /*item*/,
                       const CChunkHitRect* /*previous*/, const CChunkHitRect* /*next*/) {}

bool CChunk::DeleteWithUndo(COperationTransaction* /*transaction*/, int32_t /*flag*/) {
    return false;
}

void CChunk::DetachHitRect(int32_t index, bool release) {
    // The index leaves the list even when there is no pool or the record is no longer taken, so no
    // stale entry remains.
    if (!EraseIndex(m_hitRects, index) || !m_hitRectPool || !m_hitRectPool->IsTaken(index))
        return;
    CChunkHitRect* record = m_hitRectPool->GetRecord(index);
    // A record that meanwhile names another chunk keeps that link.
    if (record->GetChunk() == this)
        record->SetChunk(nullptr);
    if (release) {
        record->Release();
        m_hitRectPool->Release(index);
    }
}

void CChunk::AttachHitRect(CChunkHitRectPool* pool, int32_t index) {
    m_hitRectPool = pool;
    m_hitRects.push_back(index);
}

void CChunk::SetVoiceWithUndo(COperationTransaction* /*transaction*/, int32_t /*voice*/) {}

bool CChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t /*mode*/, uint32_t /*command*/,
                            uint32_t /*extra*/) const {
    return false;
}

uint32_t CChunk::GetSecondCommandId(int32_t /*value*/) const {
    return 0;
}

uint32_t CChunk::GetGraceCommandId(int32_t /*value*/) const {
    return 0;
}

uint32_t CChunk::GetDotsCommandId(int32_t /*value*/) const {
    return 0;
}

uint32_t CChunk::GetHeadCommandId(int32_t /*value*/) const {
    return 0;
}

// The extra records are written after EndRecord, so they follow the chunk's own record instead of
// nesting inside it.
void CChunk::Save(CZudWriter& writer, bool selectionOnly) {
    writer.BeginRecord(GetTag(), GetId());
    WriteBody(writer, selectionOnly);
    writer.EndRecord();
    SaveExtraRecords(writer, selectionOnly);
}

void CChunk::SaveExtraRecords(CZudWriter& /*writer*/, bool /*selectionOnly*/) {}

void CChunk::PrepareReferences() {
    // Replaces earlier rows with three empty ones, so preparing twice leaves no old ids behind.
    PendingReferences().assign(3, PendingRow());
}

void CChunk::WriteBody(CZudWriter& /*writer*/, bool /*selectionOnly*/) {}

void CChunk::Read(CZudReader& reader) {
    (void)reader;
    PrepareReferences();
}

CChunkHitRect* CChunk::GetFirstHitRect() const {
    if (m_hitRects.empty() || !m_hitRectPool)
        return nullptr;
    return m_hitRectPool->GetRecord(m_hitRects.front());
}

CChunkHitRect* CChunk::FindHitRect(const CStaffLine* staffLine) const {
    if (!m_hitRectPool)
        return nullptr;
    for (int32_t index : m_hitRects) {
        CChunkHitRect* record = m_hitRectPool->GetRecord(index);
        // A null staff line accepts the first record found.
        if (record && (!staffLine || record->GetStaffLine() == staffLine))
            return record;
    }
    return nullptr;
}

// Prefers the hit record and falls back to a placement on the same staff line. A null staff line
// gives false, and on false the entry is left unchanged.
bool CChunk::FindPlacement(const CStaffLine* staffLine, tagChunkLayoutEntry& entry) const {
    if (const CChunkHitRect* record = FindHitRect(staffLine); record && staffLine) {
        entry.left = record->GetX1();
        entry.right = record->GetX2();
        entry.bottom = record->GetY1();
        entry.top = record->GetY2();
        entry.x = record->GetAnchor();
        return true;
    }
    if (!m_placementPool || !staffLine)
        return false;
    for (int32_t index : m_placements) {
        const CChunkPlacement* handle = m_placementPool->GetRecord(index);
        if (handle && handle->GetStaffLine() == staffLine) {
            // A handle is a single point, so the box shrinks to zero width and height.
            entry.left = entry.right = entry.x = handle->GetX();
            entry.top = entry.bottom = handle->GetY();
            return true;
        }
    }
    return false;
}

// Appends exactly two characters, a letter for the value and a digit for the dots. Value code 3
// with one dot gives "C1" for a note and "c1" for a rest; out-of-range input is clamped, so code
// 12 with 8 dots gives "I6".
void AppendDurationCode(std::string& text, bool isRest, int32_t valueCode, int32_t dots) {
    const int32_t place = std::clamp(valueCode, 1, 9) - 1;
    text += char((isRest ? 'a' : 'A') + place);
    text += char('0' + std::clamp(dots, 0, 6));
}
