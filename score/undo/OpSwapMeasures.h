#pragma once

#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CStaff;
class CSystem;

// Exchanges the measures of two cells of one part's grid. The own path names the first cell (part, system,
// staff), the second path the second cell. Executing it twice leaves both cells as they were, so the inverse
// is the same exchange.
class COpSwapMeasures : public CScoreAtomOperation {
public:
    // From the live cells; the paths count as resolved at once.
    COpSwapMeasures(CStaff* staffA, CSystem* systemA, CStaff* staffB, CSystem* systemB);
    // From stored paths (the inverse).
    COpSwapMeasures(const Path& first, const Path& second);

    // Resolves both paths and exchanges the measures (CSystemManager::SwapMeasures); false when either path
    // fails or the cells lie in two parts.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    void ResetTargets() override;

    const Path& GetSecondPath() const { return m_second; }

private:
    Path m_second;
};
