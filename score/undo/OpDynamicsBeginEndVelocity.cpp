/*
 * Writes the begin and end velocities of a dynamics line as one value, so that a single operation
 * and its inverse cover both.
 */
#include "score/undo/OpDynamicsBeginEndVelocity.h"

#include "score/spanning/DynamicsChunkData.h"

namespace {

// Without a line the old range is 0 to 0.
tagVelocityRange RangeOf(const CDynamicsChunkData* data) {
    return data ? tagVelocityRange{data->GetBeginVelocity(), data->GetEndVelocity()} : tagVelocityRange{};
}

} // namespace

COpDynamicsBeginEndVelocity::COpDynamicsBeginEndVelocity(CDynamicsChunkData* data, int32_t begin, int32_t end)
    : CValueChangeOperation(RangeOf(data), tagVelocityRange{begin, end}) {
    SetPathFromLongChunkData(data, OwnPath());
}

COpDynamicsBeginEndVelocity::COpDynamicsBeginEndVelocity(const Path& path, tagVelocityRange oldValue,
                                                         tagVelocityRange newValue)
    : CValueChangeOperation(oldValue, newValue) {
    OwnPath().ids = path.ids;
}

bool COpDynamicsBeginEndVelocity::Execute() {
    // The resolver answers a general CLongChunkData, so the cast also turns away a spanning symbol
    // of another kind.
    auto* data = dynamic_cast<CDynamicsChunkData*>(ResolveLongChunkData());
    if (!data)
        return false;
    data->SetBeginVelocity(GetNewValue().begin);
    data->SetEndVelocity(GetNewValue().end);
    return true;
}
