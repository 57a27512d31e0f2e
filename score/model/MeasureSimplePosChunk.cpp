#include "score/model/MeasureSimplePosChunk.h"

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpMeasureChunkMove.h"
#include "score/undo/OpMeasureChunkSimplePosPitch.h"
#include "score/undo/OperationTransaction.h"

namespace {
// The kind that positioned-symbol handles carry.
constexpr int32_t kHandleKind = 3;
} // namespace

void CMeasureSimplePosChunk::SetPitchWithUndo(COperationTransaction* transaction, int32_t pitch) {
    if (transaction && transaction->GetHistory()) {
        transaction->Add(std::make_unique<COpMeasureChunkSimplePosPitch>(this, pitch));
        return;
    }
    m_pitch = pitch;
}

void CMeasureSimplePosChunk::Read(CZudReader& reader) {
    CMeasureChunk::Read(reader);
    // Words stored without a staff selector belong to the own staff.
    if (reader.ReadField(m_pitch) && (m_pitch & kSelectorMask) == 0)
        m_pitch |= kOwnStaff;
    if (reader.GetVersion() >= kFirstVersionWithHidden && reader.FieldFits(1))
        SetHidden(reader.ReadU8() != 0);
}

void CMeasureSimplePosChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CMeasureChunk::WriteBody(writer, selectionOnly);
    writer.WriteI32(m_pitch);
    writer.WriteU8(IsHidden() ? 1 : 0);
}

void CMeasureSimplePosChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                              COperationTransaction* transaction) {
    if (!placement || placement->GetPoint() != CChunkPlacement::kPointPositioned)
        return;
    int32_t position = 0;
    if (!PositionFromX(x, position))
        return;
    SetPitchWithUndo(transaction, verticalValue);
    CMeasure* measure = GetMeasure();
    if (position < 0) {
        // Dragged past the start: into the previous measure of the staff, at the same distance from its end.
        if (CMeasure* previous = measure->GetPrev()) {
            ChangeMeasureWithUndo(transaction, previous);
            position &= kPositionEnd - 1;
        } else {
            position = 0;
        }
    } else if (position > kPositionEnd) {
        // Dragged past the end: into the next measure, by whole measure widths.
        if (CMeasure* next = measure->GetNext()) {
            ChangeMeasureWithUndo(transaction, next);
            position = (position - 1) % kPositionEnd + 1;
        } else {
            position = kPositionEnd;
        }
    }
    SetPositionWithUndo(transaction, position);
}

void CMeasureSimplePosChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                              const CChunkHitRect* item) {
    int32_t index = pool.Allocate();
    if (index < 0)
        return;
    pool.GetRecord(index)->Set(item ? item->GetAnchor() : 0, m_pitch, kHandleKind, this,
                               CChunkPlacement::kPointPositioned);
    placements.push_back(index);
}

bool CMeasureSimplePosChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    // Recorded as a change to the current word, so that undo restores it; the measure chunk's deletion then
    // records showing the symbol and the deletion itself.
    if (transaction && transaction->GetHistory() && GetMeasure())
        SetPitchWithUndo(transaction, m_pitch);
    return CMeasureChunk::DeleteWithUndo(transaction, flag);
}
