#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CPart;

// Changes a part parameter (CPart::GetParam / CPart::SetParamDirect: 0 show title, 1 show composer, 2 title
// offset, 3 composer offset). The part is named by its id (path entry 0).
class COpPartParam : public CScoreAtomOperation {
public:
    // From the live part; the old value is its current one.
    COpPartParam(CPart* part, int32_t index, int32_t value);
    // From stored values (the inverse).
    COpPartParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // Stores the new value; false when the part is not found.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetIndex() const { return m_index; }
    int32_t GetOldValue() const { return m_oldValue; }
    int32_t GetNewValue() const { return m_newValue; }

private:
    int32_t m_index;
    int32_t m_oldValue;
    int32_t m_newValue;
};

// The direct form of COpPartParam; true (false without a part).
bool SetPartParam(CPart* part, int32_t index, int32_t value);
