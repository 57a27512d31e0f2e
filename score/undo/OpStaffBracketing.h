#pragma once

#include <cstdint>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CStaff;

// Changes a staff's group flags (its barline group, bracket and brace bits). The path names the part and the
// staff.
class COpStaffBracketing : public CValueChangeOperation<CScoreAtomOperation, COpStaffBracketing, uint32_t> {
public:
    // From the live staff: the old flags are its current ones.
    COpStaffBracketing(CStaff* staff, uint32_t flags);
    // From stored values (the inverse).
    COpStaffBracketing(const Path& path, uint32_t oldFlags, uint32_t newFlags);

    // Stores the new flags; false when the path no longer resolves.
    bool Execute() override;
};

// The plain setter: stores the group flags. True (false without a staff).
bool SetStaffBracketing(CStaff* staff, uint32_t flags);
