/*
 * Replaces a staff's drum-kit table, holding the old and new tables as copies independent of the
 * staff.
 */
#include "score/undo/OpStaffDrumSet.h"

#include "score/structure/Staff.h"

COpStaffDrumSet::COpStaffDrumSet(CStaff* staff, const CDrumKitTable& table)
    : CValueChangeOperation(staff ? staff->GetDrumKits() : CDrumKitTable(), table) {
    SetPathFromStaff(staff, OwnPath());
}

COpStaffDrumSet::COpStaffDrumSet(const Path& path, const CDrumKitTable& oldTable,
                                 const CDrumKitTable& newTable)
    : CValueChangeOperation(oldTable, newTable) {
    OwnPath().ids = path.ids;
}

bool COpStaffDrumSet::Execute() {
    if (!EnsureResolved())
        return false;
    CStaff* staff = GetTargetStaff();
    if (!staff)
        return false;
    // Assigns through the reference, so the staff keeps its table object and only the contents
    // change.
    staff->GetDrumKits() = GetNewValue();
    return true;
}
