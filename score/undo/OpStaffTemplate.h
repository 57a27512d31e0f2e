#pragma once

#include <cstdint>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CStaff;

// Changes the entry of the score's instrument table a staff uses. The path names the part and the staff.
class COpStaffTemplate : public CValueChangeOperation<CScoreAtomOperation, COpStaffTemplate, int32_t> {
public:
    // From the live staff: the old index is its current one.
    COpStaffTemplate(CStaff* staff, int32_t index);
    // From stored values (the inverse).
    COpStaffTemplate(const Path& path, int32_t oldIndex, int32_t newIndex);

    // SetStaffTemplate with the new index; false when the path no longer resolves.
    bool Execute() override;
};

// The plain setter: CStaff::SetInstrumentIndex, which ignores an index no table can hold. True (false without
// a staff).
bool SetStaffTemplate(CStaff* staff, int32_t index);
