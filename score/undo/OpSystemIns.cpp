/*
 * Undoable insertion of an empty bar column. Execute creates the column or restores it with given
 * sides and ids, then reads back from the grid which side the new barline took and whether the
 * column stands alone. CreateInverse builds on these results, so it describes the real column only
 * after Execute has run.
 */
#include "score/undo/OpSystemIns.h"

#include "score/model/BarlineChunk.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpSystemDel.h"

COpSystemIns::COpSystemIns(CPart* part, int32_t systemId, int32_t barlineId, int32_t index,
                           bool newBarlineOnLeft)
    : m_systemId(systemId), m_barlineId(barlineId), m_index(index), m_newBarlineOnLeft(newBarlineOnLeft),
      m_createdOnLeft(newBarlineOnLeft) {
    SetPathFromPart(part, OwnPath());
}

COpSystemIns::COpSystemIns(const Path& path, int32_t systemId, int32_t barlineId, int32_t index,
                           bool newBarlineOnLeft, bool restoresSide, int32_t otherBarlineId)
    : m_systemId(systemId), m_barlineId(barlineId), m_index(index), m_newBarlineOnLeft(newBarlineOnLeft),
      m_restoresSide(restoresSide), m_otherBarlineId(otherBarlineId), m_createdOnLeft(newBarlineOnLeft) {
    // Only the part entry is copied, since the system does not exist yet and could not be
    // resolved.
    OwnPath().ids[PathPart] = path.ids[PathPart];
}

bool COpSystemIns::Execute() {
    if (!EnsureResolved())
        return false;
    CPart* part = GetTargetPart();
    CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
    // The id must be free in this grid, or the lookup after the insertion and the inverse could
    // hit another system.
    if (!grid || grid->FindSystemById(m_systemId))
        return false;
    // A redo of a column that stood alone in its grid gives its other barline the id of the first run, and
    // the new one the side it took then, so that later operations of the group find both again.
    if (m_restoresSide || m_otherBarlineId != 0) {
        // An explicit restore follows the flag, a redo the recorded side. The two can differ: with
        // the right side asked for at column 0, the first run can record left, and the redo then
        // uses left.
        const bool onLeft = m_restoresSide ? m_newBarlineOnLeft : m_createdOnLeft;
        if (!grid->RestoreSystem(m_systemId, m_barlineId, m_index, onLeft, m_otherBarlineId))
            return false;
    } else if (!CreateSystemInPart(part, m_systemId, m_barlineId, m_index, m_newBarlineOnLeft)) {
        return false;
    }
    const CSystem* system = grid->FindSystemById(m_systemId);
    // Compares ids instead of relying on the flag, since the barline can end up on the other side.
    m_createdOnLeft = system && system->GetLeftBarline() && system->GetLeftBarline()->GetId() == m_barlineId;
    // With a neighbour on either side the id goes back to 0, so a redo uses CreateSystemInPart
    // again unless m_restoresSide is set.
    const CBarlineChunk* other =
        system && !system->GetPrev() && !system->GetNext()
            ? (m_createdOnLeft ? system->GetRightBarline() : system->GetLeftBarline())
            : nullptr;
    m_otherBarlineId = other ? other->GetId() : 0;
    return true;
}

std::unique_ptr<COperation> COpSystemIns::CreateInverse() const {
    Path path = GetPath();
    // The own path names just the part, while the deletion has to find the system too.
    path.ids[PathSystem] = m_systemId;
    auto inverse =
        std::make_unique<COpSystemDel>(path, m_createdOnLeft, m_barlineId, m_index, m_otherBarlineId);
    inverse->SetScore(GetScore());
    return inverse;
}

bool CreateSystemInPart(CPart* part, int32_t systemId, int32_t barlineId, int32_t index,
                        bool newBarlineOnLeft) {
    CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
    if (!grid)
        return false;
    return grid->CreateSystem(systemId, barlineId, index, newBarlineOnLeft) != nullptr;
}
