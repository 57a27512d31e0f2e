#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CBeamChunkData;

// Sets the begin (index 0) or end (index 1) height of a beam. Successive changes of one end (dragging its
// handle) fold into one.
class COpBeamPitchEx : public CValueChangeOperation<CLongChunkOperation, COpBeamPitchEx, int32_t, true> {
public:
    // From the live beam; the old value is the height of that end.
    COpBeamPitchEx(CBeamChunkData* beam, bool begin, int32_t height);
    // From stored values (the inverse).
    COpBeamPitchEx(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // CBeamChunkData::SetBeginHeight or SetEndHeight; false when the beam is not found.
    bool Execute() override;
};
