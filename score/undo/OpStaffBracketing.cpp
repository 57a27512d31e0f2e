/*
 * Stores a staff's group flags as one value, with the old set kept for undo.
 */
#include "score/undo/OpStaffBracketing.h"

#include "score/structure/Staff.h"

COpStaffBracketing::COpStaffBracketing(CStaff* staff, uint32_t flags)
    : CValueChangeOperation(staff ? staff->GetGroupFlags() : 0u, flags) {
    SetPathFromStaff(staff, OwnPath());
}

COpStaffBracketing::COpStaffBracketing(const Path& path, uint32_t oldFlags, uint32_t newFlags)
    : CValueChangeOperation(oldFlags, newFlags) {
    OwnPath().ids = path.ids;
}

bool COpStaffBracketing::Execute() {
    if (!EnsureResolved())
        return false;
    return SetStaffBracketing(GetTargetStaff(), GetNewValue());
}

bool SetStaffBracketing(CStaff* staff, uint32_t flags) {
    if (!staff)
        return false;
    // The flags are handed over as a whole, so a caller that wants to change one bit has to pass
    // the other bits along too.
    staff->SetGroupFlags(flags);
    return true;
}
