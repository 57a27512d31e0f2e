#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;

// Changes a format parameter of a measure (CMeasure::GetParam / CMeasure::SetParamDirect). The measure is
// named by its path: part, system, staff and measure.
class COpMeasureParam : public CScoreAtomOperation {
public:
    // From the live measure: the path is taken from it (and is resolved), the old value is the measure's
    // current one.
    COpMeasureParam(CMeasure* measure, int32_t index, int32_t value);
    // From stored values (the inverse); the path is resolved when the operation runs.
    COpMeasureParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // Stores the new value in the measure; false when the path no longer resolves.
    bool Execute() override;
    // The same change with the values exchanged, on the same score.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetIndex() const { return m_index; }
    int32_t GetOldValue() const { return m_oldValue; }
    int32_t GetNewValue() const { return m_newValue; }

private:
    int32_t m_index;
    int32_t m_oldValue;
    int32_t m_newValue;
};
