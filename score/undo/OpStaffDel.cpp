/*
 * Takes a staff row out of its part's grid and can have it made again, empty, under the same id.
 * The row's contents are not recorded here.
 */
#include "score/undo/OpStaffDel.h"

#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OpStaffIns.h"

COpStaffDel::COpStaffDel(CStaff* staff)
    : m_index(staff ? staff->GetRowIndex() : 0), m_ossiaKind(staff ? staff->GetOssiaKind() : 0) {
    SetPathFromStaff(staff, OwnPath());
}

COpStaffDel::COpStaffDel(const Path& path, int32_t index, int32_t ossiaKind)
    : m_index(index), m_ossiaKind(ossiaKind) {
    OwnPath().ids = path.ids;
}

bool COpStaffDel::Execute() {
    if (!EnsureResolved())
        return false;
    CPart* part = GetTargetPart();
    CStaff* staff = GetTargetStaff();
    CSystemManager* grid = part ? part->GetSystemManager() : nullptr;
    if (!grid || !staff)
        return false;
    grid->RemoveStaff(staff);
    // The resolved targets would otherwise still point at the removed staff.
    ResetTargets();
    return true;
}

std::unique_ptr<COperation> COpStaffDel::CreateInverse() const {
    // The staff id is passed separately because the insertion takes only the part entry from the
    // path.
    auto inverse = std::make_unique<COpStaffIns>(GetPath(), m_index, GetPath().ids[PathStaff], m_ossiaKind);
    inverse->SetScore(GetScore());
    return inverse;
}
