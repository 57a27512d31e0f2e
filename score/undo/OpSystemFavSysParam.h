#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CSystem;

// Changes one of a system's six properties (spacing, indents, name position, top offset, measure length
// following the time signature). The path names the part and the system.
class COpSystemFavSysParam : public CScoreAtomOperation {
public:
    COpSystemFavSysParam(CSystem* system, int32_t index, int32_t value);
    COpSystemFavSysParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue);

    // SetSystemParam with the new value; false when the path no longer resolves.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int32_t m_index;
    int32_t m_oldValue;
    int32_t m_newValue;
};

// CSystem::SetPropertyValue. False without a system.
bool SetSystemParam(CSystem* system, int32_t index, int32_t value);
