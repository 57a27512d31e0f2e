#pragma once

#include <cstdint>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CDynamicsChunkData;

// The begin and end velocities of a dynamics line, changed together.
struct tagVelocityRange {
    int32_t begin = 0;
    int32_t end = 0;
    bool operator==(const tagVelocityRange&) const = default;
};

// Sets the begin and end velocities of a dynamics line (CDynamicsChunkData::SetBeginVelocity,
// SetEndVelocity).
class COpDynamicsBeginEndVelocity
    : public CValueChangeOperation<CLongChunkOperation, COpDynamicsBeginEndVelocity, tagVelocityRange> {
public:
    // From the live line; the old values are its current ones.
    COpDynamicsBeginEndVelocity(CDynamicsChunkData* data, int32_t begin, int32_t end);
    // From stored values (the inverse).
    COpDynamicsBeginEndVelocity(const Path& path, tagVelocityRange oldValue, tagVelocityRange newValue);

    // False when the line is not found.
    bool Execute() override;
};
