/*
 * Carries a grabbed handle's new position to the symbol it stands for. Init and Set tie a pooled
 * record to its chunk; Drag either sends the step to MoveTo or, for a symbol selected for editing,
 * passes an offset to the staff line. MoveTo turns canvas x into the chunk's own frame before
 * calling its edit action. Unlink needs the pool pointer to find the partner, so it must run
 * before ClearPool.
 */
#include "score/layout/ChunkPlacement.h"

#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/StaffLine.h"
#include "score/model/Chunk.h"
#include "score/model/MeasureChunk.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"

namespace {
// The data object of a spanning-symbol piece, or null for any other chunk.
CLongChunkData* SpanningData(CChunk* chunk) {
    // A null chunk is fine here: the cast then gives null and the function returns null.
    auto* piece = dynamic_cast<CMeasureChunk*>(chunk);
    if (!piece || !piece->IsLongChunk())
        return nullptr;
    return static_cast<CLongChunk*>(piece)->GetData();
}
} // namespace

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
    // The chunk is given pool and index, not this pointer, because the pool's array can move. Init
    // must therefore have run first.
    if (chunk)
        chunk->AttachPlacement(m_pool, m_index);
}

// Each link is cleared before the other side is told, so a call back into this record already
// finds it gone.
void CChunkPlacement::Unlink() {
    CChunk* chunk = m_chunk;
    m_chunk = nullptr;
    if (chunk)
        chunk->DetachPlacement(m_index, false);
    CStaffLine* staffLine = m_staffLine;
    m_staffLine = nullptr;
    if (staffLine)
        staffLine->RemoveHandle(m_index);
    if (CChunkPlacement* partner = GetLinked())
        partner->m_linked = -1;
    m_linked = -1;
}

CChunkPlacement* CChunkPlacement::GetLinked() const {
    if (m_linked < 0 || m_pool == nullptr)
        return nullptr;
    return m_pool->GetRecord(m_linked);
}

// False means the link already existed, which lets LinkTo stop with both sides unchanged.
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
    // With A-B and C-D linked, A.LinkTo(C) first makes A name C and frees B; this step makes C
    // name A and frees D.
    m_pool->GetRecord(other)->NameAsPartner(m_index);
}

tagHandleKey CChunkPlacement::GetKey() const {
    return {m_chunk ? m_chunk->GetSymbolId() : 0, m_kind, m_point};
}

bool CChunkPlacement::IsSelectedForEdit() const {
    return m_chunk && m_chunk->IsSelectedForEdit();
}

void CChunkPlacement::HighlightSymbol() {
    if (CLongChunkData* data = SpanningData(m_chunk))
        data->HighlightAssociatedChunks(true);
}

void CChunkPlacement::MoveTo(int32_t x, int32_t y, COperationTransaction* transaction) {
    CChunk* chunk = m_chunk;
    CStaffLine* staffLine = m_staffLine;
    if (!chunk || !staffLine)
        return;
    // The edit may rebuild the layout and with it this record (the pool's array can move): only locals are
    // used after the call.
    CLongChunkData* data = SpanningData(chunk);
    if (data)
        data->HighlightAssociatedChunks(false);
    int32_t horizontal = 0;
    bool found = true;
    // Three frames for x: the whole line, the chunk's own measure, or whichever measure lies under
    // x. On a line starting at 1200, x 5000 gives 3800 in the first.
    if (m_flags & kFlagLineX) {
        horizontal = int32_t(int64_t(x) - staffLine->GetLeftX());
    } else if (chunk->IsConfinedToMeasure()) {
        auto* measureChunk = dynamic_cast<CMeasureChunk*>(chunk);
        found = measureChunk && staffLine->GetXInMeasure(measureChunk->GetMeasure(), x, horizontal);
    } else {
        CMeasure* measure = nullptr;
        found = staffLine->MeasureAt(x, measure, horizontal, false);
    }
    if (found)
        chunk->HandleEditAction(this, horizontal, y, transaction);
    if (data)
        data->HighlightAssociatedChunks(true);
}

// m_x counts from the staff line's left edge while MoveTo expects canvas x, so the left edge is
// added back.
void CChunkPlacement::MoveBy(int32_t dx, int32_t dy, COperationTransaction* transaction) {
    const int64_t left = m_staffLine ? m_staffLine->GetLeftX() : 0;
    MoveTo(int32_t(left + m_x + dx), int32_t(int64_t(m_y) + dy), transaction);
}

void CChunkPlacement::Drag(int32_t x, int32_t y, COperationTransaction* transaction) {
    if (!IsSelectedForEdit()) {
        MoveTo(x, y, transaction);
        return;
    }
    CStaffLine* staffLine = m_staffLine;
    if (!staffLine)
        return;
    // The offset is taken from the handle's stored place: x 5000, left edge 1200 and m_x 3500 give
    // dx 300.
    const int32_t dx = int32_t(int64_t(x) - staffLine->GetLeftX() - m_x);
    const int32_t dy = int32_t(int64_t(y) - m_y);
    staffLine->DragSelectedHandles(transaction, dx, dy, m_point);
}
