/*
 * A hit rectangle is a pooled record that ties an area of the layout to the chunk drawn there and
 * to the staff line it lies on. Init prepares a record for its pool slot, Set or SetChunk links it
 * with a chunk in both directions, and Release undoes the links. Drawing, highlighting, filtering
 * and handle building are passed on to the chunk, and do nothing without one. The overlap tests at
 * the end work on coordinates alone.
 */
#include "score/layout/ChunkHitRect.h"

#include <algorithm>
#include <cstdlib>

#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/model/Chunk.h"
#include "score/model/TempoMarkChunk.h"

// The rectangle and the anchor keep their old values until SetRect is called.
void CChunkHitRect::Init(CChunkHitRectPool* pool, int32_t index) {
    m_pool = pool;
    m_index = index;
    m_staffLine = nullptr;
    m_chunk = nullptr;
    m_flags = 0;
    m_value = 0;
}

// Takes the corners in any order: x1 = 90 and x2 = 40 are stored as 40 and 90. The chunk is not
// told of the record here; Set does that as well.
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
    // Comes last because it also clears the pool link.
    Unlink();
}

void CChunkHitRect::Unlink() {
    CStaffLine* staffLine = m_staffLine;
    // Cleared before RemoveItem, so the record no longer names the line while the line drops it.
    m_staffLine = nullptr;
    if (staffLine)
        staffLine->RemoveItem(m_index);
    m_pool = nullptr;
}

// The chunk's state is added to the caller's flags and never removes any of them. Without a clip
// rectangle the clip test is skipped.
bool CChunkHitRect::Draw(CScorePainter& painter, uint32_t flags, const tagLayoutRect* clip,
                         int32_t extra) const {
    if (clip && !painter.IsInClip(this, clip))
        return false;
    if (!m_chunk)
        return false;
    // The tag is compared first because the cast is valid only for a tempo mark.
    if (m_chunk->GetTag() == MakeTag("temk") && !static_cast<const CTempoMarkChunk*>(m_chunk)->IsDisplayed())
        return false;
    if (m_chunk->IsSelected())
        flags |= 0x1;
    if (m_chunk->IsHighlighted())
        flags |= 0x2;
    if (m_chunk->IsHidden())
        flags |= 0x10;
    return m_chunk->Draw(painter, this, flags, extra);
}

void CChunkHitRect::DrawLyric(CScorePainter& painter, const CChunkHitRect* previous,
                              const CChunkHitRect* next) const {
    if (m_chunk && m_chunk->GetTag() == MakeTag("vert"))
        m_chunk->DrawLyric(painter, this, previous, next);
}

// Draws all the records of the chunk, not just this one, and without clipping. Flag 0x8 marks
// those on the given staff line: with records on lines A and B and A given, A's is drawn with the
// flag and B's without it. A null staff line sets it for every record.
void CChunkHitRect::DrawChunk(CScorePainter& painter, const CStaffLine* staffLine, uint32_t flags,
                              int32_t extra) const {
    if (!m_chunk || !m_pool)
        return;
    // Copies: a chunk's Draw may not change its records, but the list is the chunk's.
    CChunk* chunk = m_chunk;
    CChunkHitRectPool* pool = m_pool;
    const std::vector<int32_t> records = chunk->GetHitRects();
    const CStaffLine* previous = painter.GetCurrentStaffLine();
    for (int32_t index : records) {
        // An index whose slot is no longer taken is passed over.
        const CChunkHitRect* record = pool->IsTaken(index) ? pool->GetRecord(index) : nullptr;
        if (!record)
            continue;
        // A record without a staff line is drawn with whichever line is current at that point.
        if (record->m_staffLine)
            painter.SetCurrentStaffLine(record->m_staffLine);
        const bool onLine = !staffLine || record->m_staffLine == staffLine;
        const uint32_t recordFlags = onLine ? (flags | 0x8u) : (flags & ~0x8u);
        record->Draw(painter, recordFlags, nullptr, extra);
    }
    // The caller's staff line is current again, whatever line the last record drew on.
    if (previous)
        painter.SetCurrentStaffLine(previous);
}

void CChunkHitRect::Highlight() const {
    if (m_chunk)
        m_chunk->SetHighlight();
}

void CChunkHitRect::Unhighlight() const {
    if (m_chunk)
        m_chunk->ClearHighlight();
}

bool CChunkHitRect::MatchesFilter(uint32_t mode, uint32_t command, uint32_t extra) const {
    return m_chunk && m_chunk->MatchesCommand(this, mode, command, extra);
}

void CChunkHitRect::BuildHandles(CChunkPlacementPool& pool, std::vector<int32_t>& handles) const {
    if (!m_staffLine || !m_chunk)
        return;
    // Barlines get no handles on an ossia staff.
    if (m_staffLine->IsOssiaStaff() && m_chunk->GetTag() == MakeTag("brln"))
        return;
    m_chunk->PlaceInStaffLine(pool, handles, this);
}

int32_t CChunkHitRect::GetStaffSize() const {
    return m_staffLine ? m_staffLine->GetLineSpacing() : 0;
}

// Below means a smaller y here. The comparison is strict: a box from 10 to 20 has its centre at
// 15, which is below 16 but not below 15.
bool CChunkHitRect::IsCentreBelow(int32_t y) const {
    return (int64_t(m_y1) + m_y2) / 2 < y;
}

bool CChunkHitRect::RectsOverlap(const tagLayoutRect& area, const CChunkHitRect& item) {
    return RectsOverlap(area, tagLayoutRect{item.m_x1, item.m_y1, item.m_x2, item.m_y2});
}

// Widens the area by half the box's size on each side and asks whether the box's centre lies
// inside, which replaces comparing the edges pair by pair. Touching counts: for an area from 0 to
// 100, a box from 100 to 120 has its centre at 110 and the limit is 100 + 10, so it overlaps; one
// from 101 to 121 does not. Both rectangles may have their corners in either order.
bool CChunkHitRect::RectsOverlap(const tagLayoutRect& area, const tagLayoutRect& box) {
    // 64-bit throughout: extents of layout coordinates can exceed 32 bits when summed.
    int64_t halfWidth = std::llabs(int64_t(box.right) - box.left) / 2;
    int64_t halfHeight = std::llabs(int64_t(box.bottom) - box.top) / 2;
    int64_t centreX = (int64_t(box.left) + box.right) / 2;
    int64_t centreY = (int64_t(box.top) + box.bottom) / 2;
    int64_t left = std::min(area.left, area.right);
    int64_t right = std::max(area.left, area.right);
    int64_t low = std::min(area.top, area.bottom);
    int64_t high = std::max(area.top, area.bottom);
    return centreX >= left - halfWidth && centreX <= right + halfWidth && centreY >= low - halfHeight &&
           centreY <= high + halfHeight;
}
