#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMeasure;

// Changes a format parameter of a measure (CMeasure::GetParam / CMeasure::SetParamDirect). The measure is
// named by its path: part, system, staff and measure.
class COpMeasureParam : public CValueChangeOperation<CScoreAtomOperation, COpMeasureParam, int32_t, true> {
public:
    // From the live measure: the path is taken from it (and is resolved), the old value is the measure's
    // current one.
    COpMeasureParam(CMeasure* measure, int32_t index, int32_t value);
    // From stored values (the inverse); the path is resolved when the operation runs.
    COpMeasureParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // Stores the new value in the measure; false when the path no longer resolves.
    bool Execute() override;
};
