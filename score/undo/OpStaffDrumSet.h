#pragma once

#include "score/model/DrumKitTable.h"
#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CStaff;

// Replaces a staff's drum-kit table. Both tables are kept by value, so undo gives back the kits the staff
// had, not the default ones. The path names the part and the staff.
class COpStaffDrumSet : public CValueChangeOperation<CScoreAtomOperation, COpStaffDrumSet, CDrumKitTable> {
public:
    // From the live staff: the old table is its current one.
    COpStaffDrumSet(CStaff* staff, const CDrumKitTable& table);
    // From stored values (the inverse).
    COpStaffDrumSet(const Path& path, const CDrumKitTable& oldTable, const CDrumKitTable& newTable);

    // Copies the new table into the staff; false when the path no longer resolves.
    bool Execute() override;
};
