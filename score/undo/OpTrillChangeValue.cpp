/*
 * Holds a trill's value before and after an edit and applies the new one to the trill found
 * through its path.
 */
#include "score/undo/OpTrillChangeValue.h"

#include "score/spanning/TrillChunkData.h"

COpTrillChangeValue::COpTrillChangeValue(CTrillChunkData* trill, int32_t level)
    : CValueChangeOperation(trill ? trill->GetValue() : 0, level) {
    SetPathFromLongChunkData(trill, OwnPath());
}

COpTrillChangeValue::COpTrillChangeValue(const Path& path, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(oldValue, newValue) {
    OwnPath().ids = path.ids;
}

bool COpTrillChangeValue::Execute() {
    // A target that is missing or is no trill gives null here, and nothing is written.
    auto* trill = dynamic_cast<CTrillChunkData*>(ResolveLongChunkData());
    if (!trill)
        return false;
    trill->SetValue(GetNewValue());
    return true;
}
