/*
 * Points a staff at another entry of the instrument table, keeping the old index for undo.
 */
#include "score/undo/OpStaffTemplate.h"

#include "score/structure/Staff.h"

COpStaffTemplate::COpStaffTemplate(CStaff* staff, int32_t index)
    : CValueChangeOperation(staff ? staff->GetInstrumentIndex() : 0, index) {
    SetPathFromStaff(staff, OwnPath());
}

COpStaffTemplate::COpStaffTemplate(const Path& path, int32_t oldIndex, int32_t newIndex)
    : CValueChangeOperation(oldIndex, newIndex) {
    OwnPath().ids = path.ids;
}

bool COpStaffTemplate::Execute() {
    if (!EnsureResolved())
        return false;
    return SetStaffTemplate(GetTargetStaff(), GetNewValue());
}

bool SetStaffTemplate(CStaff* staff, int32_t index) {
    if (!staff)
        return false;
    staff->SetInstrumentIndex(index);
    // True means only that there was a staff; an index that the setter ignored is reported the
    // same way.
    return true;
}
