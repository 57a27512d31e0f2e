/*
 * Records a system's multi-rest count before and after an edit, so that the change can be run
 * through a stored path and undone by an operation with the two counts exchanged.
 */
#include "score/undo/OpSystemSetMultiRest.h"

#include "score/structure/System.h"

COpSystemSetMultiRest::COpSystemSetMultiRest(CSystem* system, int32_t count)
    : m_oldCount(system ? system->GetMultiRestCount() : 0), m_newCount(count) {
    SetPathFromSystem(system, OwnPath(), true);
}

COpSystemSetMultiRest::COpSystemSetMultiRest(const Path& path, int32_t oldCount, int32_t newCount)
    : m_oldCount(oldCount), m_newCount(newCount) {
    OwnPath().ids = path.ids;
}

bool COpSystemSetMultiRest::Execute() {
    if (!EnsureResolved())
        return false;
    CSystem* system = GetTargetSystem();
    if (!system)
        return false;
    system->SetMultiRestCount(m_newCount);
    return true;
}

std::unique_ptr<COperation> COpSystemSetMultiRest::CreateInverse() const {
    // Changing 0 to 4 gives an inverse with old 4 and new 0, whose Execute stores 0.
    auto inverse = std::make_unique<COpSystemSetMultiRest>(GetPath(), m_newCount, m_oldCount);
    inverse->SetScore(GetScore());
    return inverse;
}
