/*
 * Writes one indexed property of a spanning symbol, which Execute finds by the stored path. The
 * old value is taken when the operation is built, so it must be created before the property
 * changes.
 */
#include "score/undo/OpLongChunkProperty.h"

#include "score/spanning/LongChunkData.h"

// A null data object gives an old value of 0.
COpLongChunkProperty::COpLongChunkProperty(CLongChunkData* data, int32_t index, int32_t value)
    : CValueChangeOperation(index, data ? data->GetProperty(index) : 0, value) {
    SetMergeKey(MergeLongChunkProp);
    SetPathFromLongChunkData(data, OwnPath());
}

COpLongChunkProperty::COpLongChunkProperty(const Path& path, int32_t index, int32_t oldValue,
                                           int32_t newValue)
    : CValueChangeOperation(index, oldValue, newValue) {
    SetMergeKey(MergeLongChunkProp);
    OwnPath().ids = path.ids;
}

bool COpLongChunkProperty::Execute() {
    CLongChunkData* data = ResolveLongChunkData();
    if (!data)
        return false;
    data->SetProperty(GetIndex(), GetNewValue());
    return true;
}
