/*
 * Manages an ossia as a stretch between a start and an end marker, turning the marker positions
 * into piece extents and keeping those positions in order. Positions at the very edge of a measure
 * stand for the whole measure, and both the normalizing and the extents rely on this. Creation and
 * marker deletion are left to the shared code for marked long chunks.
 */
#include "score/spanning/OssiaChunkData.h"

#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/OssiaChunk.h"
#include "score/structure/Measure.h"
#include "score/undo/OperationTransaction.h"

COssiaChunkData::COssiaChunkData(int32_t id) : CLongChunkData(kTag, id) {}

COssiaChunkData::~COssiaChunkData() {
    DestroyPieces();
}

void COssiaChunkData::UpdatePieceExtents() {
    if (GetPieceList().empty())
        return;
    const CLongChunkEnd* start = GetStart();
    const CLongChunkEnd* end = GetEnd();
    // An end at a measure edge covers the whole measure column.
    int32_t startX = 0;
    int32_t endX = 0;
    const bool fromStart = start && start->GetPosition() != 0;
    const bool toEnd = end && end->GetPosition() != kWholeMeasureEnd;
    if (fromStart)
        startX = start->GetX();
    if (toEnd)
        endX = end->GetX();
    // A null pointer marks an end without an x of its own, so the 0 left in startX or endX is
    // never passed as a coordinate.
    SetPieceExtents(fromStart ? &startX : nullptr, toEnd ? &endX : nullptr);
}

void COssiaChunkData::NormalizeEnds(COperationTransaction* transaction) {
    for (CLongChunkEnd* marker : {GetStart(), GetEnd()}) {
        if (!marker)
            continue;
        if (marker->GetPosition() < kSnapStartBelow)
            marker->SetPositionWithUndo(transaction, 0);
        else if (marker->GetPosition() > kSnapEndAbove)
            marker->SetPositionWithUndo(transaction, kWholeMeasureEnd);
    }
    CLongChunkEnd* start = GetStart();
    CLongChunkEnd* end = GetEnd();
    if (!start || !end || !start->GetMeasure() || start->GetMeasure() != end->GetMeasure())
        return;
    // Both positions are read before either is written, because each marker is placed from the
    // other's old position. A start at 3000 and an end at 1000, if not snapped above, become 999
    // and 3001; equal positions are spread one unit to each side.
    const int32_t startPosition = start->GetPosition();
    const int32_t endPosition = end->GetPosition();
    if (endPosition > startPosition)
        return;
    start->SetPositionWithUndo(transaction, endPosition - 1);
    end->SetPositionWithUndo(transaction, startPosition + 1);
}

bool COssiaChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    // The group is opened here, before the markers go, so that their deletion and that of the
    // ossia fall into one undo step.
    if (transaction)
        transaction->Begin(0);
    DeleteMarkersWithUndo(transaction);
    return DeleteSelfAndEndGroup(transaction);
}

std::unique_ptr<CLongChunk> COssiaChunkData::CreatePiece(int32_t id) {
    return std::make_unique<COssiaChunk>(id, this);
}

COssiaChunkData* CreateOssia(COperationTransaction* transaction, CMeasure* startMeasure,
                             int32_t startPosition, CMeasure* endMeasure, int32_t endPosition) {
    // The cast passes a null result through, so the caller must check for null.
    return dynamic_cast<COssiaChunkData*>(CreateMarkedLongChunk(
        transaction, COssiaChunkData::kTag, startMeasure, startPosition, endMeasure, endPosition));
}
