/*
 * Sets the base pitch of a spanning symbol and remembers the old value for undo. Both constructors
 * set the same merge key, so live and stored changes fall under the same merging rule.
 */
#include "score/undo/OpLongChunkBasePitchEx.h"

#include "score/spanning/LongChunkData.h"

// A null symbol gives an old value of 0.
COpLongChunkBasePitchEx::COpLongChunkBasePitchEx(CLongChunkData* data, int32_t basePitch)
    : CValueChangeOperation(data ? data->GetBasePitch() : 0, basePitch) {
    SetMergeKey(MergeVerticalPos);
    SetPathFromLongChunkData(data, OwnPath());
}

COpLongChunkBasePitchEx::COpLongChunkBasePitchEx(const Path& path, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(oldValue, newValue) {
    SetMergeKey(MergeVerticalPos);
    OwnPath().ids = path.ids;
}

bool COpLongChunkBasePitchEx::Execute() {
    CLongChunkData* data = ResolveLongChunkData();
    if (!data)
        return false;
    data->SetBasePitch(GetNewValue());
    return true;
}
