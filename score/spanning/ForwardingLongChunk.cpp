/*
 * Makes a piece act for its whole symbol and carries the mouse editing of its ends. Queries,
 * selection and deletion go to the data object. For editing, AddHitRect stores the indents with
 * the rectangle, PlaceInStaffLine turns them into grab offsets on the handles, and
 * HandleCommonEdit takes the offset off again when a handle is dragged. These steps must agree on
 * which extra holds which indent.
 */
#include "score/spanning/ForwardingLongChunk.h"

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"

bool CForwardingLongChunk::IsSelected() const {
    // The piece's own selection flag counts only while it has no data object.
    return GetData() ? GetData()->IsSelected() : CLongChunk::IsSelected();
}

void CForwardingLongChunk::Select() {
    if (GetData())
        GetData()->Select();
}

void CForwardingLongChunk::Deselect() {
    if (GetData())
        GetData()->Deselect();
}

int32_t CForwardingLongChunk::GetVoice() const {
    return GetData() ? GetData()->GetVoice() : -1;
}

int32_t CForwardingLongChunk::GetBasePitch() const {
    return GetData() ? GetData()->GetBasePitch() : 0;
}

bool CForwardingLongChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t) {
    return GetData() && GetData()->DeleteWithUndo(transaction);
}

void CForwardingLongChunk::AddHitRect(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit, int64_t top,
                                      int64_t bottom, std::vector<int32_t>& hitRects) {
    const int32_t endIndent = GetPieceEndIndent(sizeUnit);
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    // Without a record nothing is added to hitRects, so the list holds only indices that have been
    // filled in.
    if (!record)
        return;
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    // With start 100, end 300, offset 50 and end indent 72, the rectangle runs from 150 to 422.
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset + endIndent);
    record->Set(this, left, ClampToInt32(top), right, ClampToInt32(bottom), left);
    // The end indent goes first and the start indent second; PlaceInStaffLine reads them back as
    // extra 1 and extra 2.
    record->SetExtras(endIndent, GetPieceStartIndent(sizeUnit));
    hitRects.push_back(index);
}

void CForwardingLongChunk::AddHandle(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                     int32_t type, int32_t x, int32_t y, int32_t offset) {
    const int32_t index = pool.Allocate();
    CChunkPlacement* placement = pool.GetRecord(index);
    if (!placement)
        return;
    placement->Set(x, y, kPlacementKind, this, type);
    placement->SetFlags(CChunkPlacement::kFlagLineX);
    placement->SetExtra(offset);
    placements.push_back(index);
}

void CForwardingLongChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                            const CChunkHitRect* item) {
    if (!GetData() || !item)
        return;
    // A symbol with a single piece gets both handles, and a middle piece gets none.
    if (IsFirstPiece())
        AddHandle(pool, placements, kHandleStart, item->GetX1(), GetBasePitch(), item->GetExtra2());
    if (IsLastPiece())
        AddHandle(pool, placements, kHandleEnd, item->GetX2(), GetBasePitch(), item->GetExtra1());
}

void CForwardingLongChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                            COperationTransaction* transaction) {
    // The handle type doubles as the flag word: 5 is 4 + 1, height and start marker; 6 is 4 + 2,
    // height and end marker.
    if (placement)
        HandleCommonEdit(placement, placement->GetPoint(), x, verticalValue, transaction);
}

void CForwardingLongChunk::HandleCommonEdit(CChunkPlacement* placement, int32_t flags, int32_t x,
                                            int32_t verticalValue, COperationTransaction* transaction) {
    CLongChunkData* data = GetData();
    if (!data || !placement)
        return;
    if (flags & kEditHeight)
        data->SetBasePitchWithUndo(transaction, verticalValue);
    // The end flag wins if both marker flags are set, so one drag moves at most one marker.
    CLongChunkEnd* marker = (flags & kEditEnd)     ? data->GetEnd()
                            : (flags & kEditStart) ? data->GetStart()
                                                   : nullptr;
    // The grab offset is removed so that the marker does not jump by the indent. An end handle at
    // 422 with offset 72 stands for a marker at 350, and dragging it to 430 asks for 358.
    if (marker)
        marker->DragTo(ClampToInt32(int64_t(x) - placement->GetExtra()), placement->GetStaffLine(),
                       transaction);
}
