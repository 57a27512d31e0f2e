/*
 * Adds an empty row to a part's grid under an id the caller supplies. That id is kept in a field,
 * and CreateInverse writes it into the path for the deletion.
 */
#include "score/undo/OpStaffIns.h"

#include "score/structure/Part.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpStaffDel.h"

COpStaffIns::COpStaffIns(CPart* part, int32_t index, int32_t staffId, int32_t ossiaKind)
    : m_index(index), m_staffId(staffId), m_ossiaKind(ossiaKind) {
    SetPathFromPart(part, OwnPath());
}

COpStaffIns::COpStaffIns(const Path& path, int32_t index, int32_t staffId, int32_t ossiaKind)
    : m_index(index), m_staffId(staffId), m_ossiaKind(ossiaKind) {
    // A path from a deletion also names the staff, which does not exist at this point and could
    // not be resolved.
    OwnPath().ids[PathPart] = path.ids[PathPart];
}

bool COpStaffIns::Execute() {
    if (!EnsureResolved())
        return false;
    CPart* part = GetTargetPart();
    CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
    // Paths find a staff by its id, so a second one with the same id would be ambiguous.
    if (!grid || grid->FindStaffById(m_staffId))
        return false;
    return grid->CreateStaff(m_staffId, m_ossiaKind, m_index) != nullptr;
}

std::unique_ptr<COperation> COpStaffIns::CreateInverse() const {
    Path path = GetPath();
    path.ids[PathStaff] = m_staffId;
    auto inverse = std::make_unique<COpStaffDel>(path, m_index, m_ossiaKind);
    inverse->SetScore(GetScore());
    return inverse;
}
