/*
 * Replaces one curve point of an arc, keeping the index with the old and new points so that the
 * inverse puts back the same one.
 */
#include "score/undo/OpArcChangePoint.h"

COpArcChangePoint::COpArcChangePoint(CArcChunkData* arc, int32_t index, CArcChunkData::SPoint point)
    : CValueChangeOperation(index, arc ? arc->GetPoint(index) : CArcChunkData::SPoint{}, point) {
    SetPathFromLongChunkData(arc, OwnPath());
}

COpArcChangePoint::COpArcChangePoint(const Path& path, int32_t index, CArcChunkData::SPoint oldPoint,
                                     CArcChunkData::SPoint newPoint)
    : CValueChangeOperation(index, oldPoint, newPoint) {
    // Copies ids without object pointers, so the arc is looked up on execution.
    OwnPath().ids = path.ids;
}

bool COpArcChangePoint::Execute() {
    auto* arc = dynamic_cast<CArcChunkData*>(ResolveLongChunkData());
    if (!arc)
        return false;
    arc->SetPoint(GetIndex(), GetNewValue());
    return true;
}
