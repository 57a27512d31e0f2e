#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CScore;

// Changes a score parameter (CScore::GetParam / CScore::SetParamDirect). A score-level operation: it holds
// the score itself and no path.
class COpScoreParam : public CScoreAtomOperation {
public:
    // From the live score: the old value is the score's current one.
    COpScoreParam(CScore* score, int32_t index, int32_t value);
    // From stored values (the inverse).
    COpScoreParam(CScore* score, int32_t index, int32_t oldValue, int32_t newValue);

    // Stores the new value; false without a score.
    bool Execute() override;
    // The same change with the values exchanged, on the same score.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetIndex() const { return m_index; }
    int32_t GetOldValue() const { return m_oldValue; }
    int32_t GetNewValue() const { return m_newValue; }

private:
    CScore* m_target;
    int32_t m_index;
    int32_t m_oldValue;
    int32_t m_newValue;
};
