#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CSystem;

// Changes the number of bars a system stands for as one multi-measure rest (0: an ordinary bar); the part's
// measures are renumbered. The path names the part and the system.
class COpSystemSetMultiRest : public CScoreAtomOperation {
public:
    COpSystemSetMultiRest(CSystem* system, int32_t count);
    COpSystemSetMultiRest(const Path& path, int32_t oldCount, int32_t newCount);

    // CSystem::SetMultiRestCount; false when the path no longer resolves.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int32_t m_oldCount;
    int32_t m_newCount;
};
