/*
 * Writes one indexed value to a measure, after noting at construction what that index held before.
 */
#include "score/undo/OpMeasureParam.h"

#include "score/structure/Measure.h"

// The old value must be read here, before Execute overwrites it; without a measure it counts as 0.
COpMeasureParam::COpMeasureParam(CMeasure* measure, int32_t index, int32_t value)
    : CValueChangeOperation(index, measure ? measure->GetParam(index) : 0, value) {
    SetPathFromMeasure(measure, OwnPath());
}

COpMeasureParam::COpMeasureParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : CValueChangeOperation(index, oldValue, newValue) {
    OwnPath().ids = path.ids;
}

bool COpMeasureParam::Execute() {
    if (!EnsureResolved())
        return false;
    CMeasure* measure = GetTargetMeasure();
    if (!measure)
        return false;
    measure->SetParamDirect(GetIndex(), GetNewValue());
    return true;
}
