/*
 * Undoable exchange of the measures of two grid cells. The first cell uses the path of the base
 * class, the second a path that this class has to resolve and reset itself. Execute resolves both
 * and leaves the exchange to the part's CSystemManager.
 */
#include "score/undo/OpSwapMeasures.h"

#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

COpSwapMeasures::COpSwapMeasures(CStaff* staffA, CSystem* systemA, CStaff* staffB, CSystem* systemB) {
    SetPathFromStaff(staffA, OwnPath());
    SetPathFromSystem(systemA, OwnPath(), false);
    SetPathFromStaff(staffB, m_second);
    SetPathFromSystem(systemB, m_second, false);
}

COpSwapMeasures::COpSwapMeasures(const Path& first, const Path& second) {
    OwnPath().ids = first.ids;
    m_second.ids = second.ids;
}

void COpSwapMeasures::ResetTargets() {
    CScoreAtomOperation::ResetTargets();
    // Clears only the resolved objects; the ids stay, so the next Execute can look them up again.
    m_second.objects = {};
}

bool COpSwapMeasures::Execute() {
    if (!EnsureResolved() || !ResolvePath(GetScore(), m_second))
        return false;
    CPart* part = GetTargetPart();
    CStaff* staffA = GetTargetStaff();
    CSystem* systemA = GetTargetSystem();
    auto* staffB = dynamic_cast<CStaff*>(m_second.objects[PathStaff]);
    auto* systemB = dynamic_cast<CSystem*>(m_second.objects[PathSystem]);
    // Both cells must lie in the same part, because the exchange runs inside that part's one grid.
    if (!part || !staffA || !systemA || !staffB || !systemB || m_second.objects[PathPart] != part)
        return false;
    CSystemManager* grid = part->GetSystemManager();
    if (!grid)
        return false;
    const bool swapped =
        grid->SwapMeasures(staffA, grid->IndexOfSystem(systemA), staffB, grid->IndexOfSystem(systemB));
    // Resolved objects are dropped whether or not the swap succeeded, so a later run starts from
    // the ids.
    ResetTargets();
    return swapped;
}

std::unique_ptr<COperation> COpSwapMeasures::CreateInverse() const {
    auto inverse = std::make_unique<COpSwapMeasures>(GetPath(), m_second);
    inverse->SetScore(GetScore());
    return inverse;
}
