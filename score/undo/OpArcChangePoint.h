#pragma once

#include <cstdint>

#include "score/spanning/ArcChunkData.h"
#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

// Sets one of the four curve points of an arc by index (CArcChunkData::SetPoint), with no other effect.
class COpArcChangePoint
    : public CValueChangeOperation<CLongChunkOperation, COpArcChangePoint, CArcChunkData::SPoint, true> {
public:
    // From the live arc; the old value is the point of that index.
    COpArcChangePoint(CArcChunkData* arc, int32_t index, CArcChunkData::SPoint point);
    // From stored values (the inverse).
    COpArcChangePoint(const Path& path, int32_t index, CArcChunkData::SPoint oldPoint,
                      CArcChunkData::SPoint newPoint);

    // False when the arc is not found.
    bool Execute() override;
};
