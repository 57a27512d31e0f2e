/*
 * Changes one of a tuplet's bracket heights, keeping the index with the old and new value so that
 * undo reaches the same end.
 */
#include "score/undo/OpTupletParam.h"

#include "score/spanning/TupletChunkData.h"

// The old height is read at the index that Execute writes; without a tuplet it is 0.
COpTupletParam::COpTupletParam(CTupletChunkData* tuplet, int32_t index, int32_t value)
    : CValueChangeOperation(index, tuplet ? tuplet->GetBracketHeight(index) : 0, value) {
    SetPathFromLongChunkData(tuplet, OwnPath());
}

COpTupletParam::COpTupletParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(index, oldValue, newValue) {
    OwnPath().ids = path.ids;
}

bool COpTupletParam::Execute() {
    auto* tuplet = dynamic_cast<CTupletChunkData*>(ResolveLongChunkData());
    if (!tuplet)
        return false;
    tuplet->SetBracketHeight(GetIndex(), GetNewValue());
    return true;
}
