// The undoable setters of a staff's own properties.

#include <memory>

#include "score/structure/Staff.h"
#include "score/undo/OpStaffBracketing.h"
#include "score/undo/OpStaffDrumSet.h"
#include "score/undo/OperationTransaction.h"

void CStaff::SetBracketFlags(COperationTransaction* transaction, uint32_t flags) {
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpStaffBracketing>(this, flags));
    else
        SetStaffBracketing(this, flags);
}

void CStaff::SetDrumSet(COperationTransaction* transaction, const CDrumKitTable& table) {
    // The operation is added with or without a history: adding it applies it.
    if (!transaction) {
        m_drumKits = table;
        return;
    }
    transaction->Begin(kTextChangeDrumSet);
    transaction->Add(std::make_unique<COpStaffDrumSet>(this, table));
    transaction->End();
}
