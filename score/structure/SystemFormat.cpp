// The format copy between two columns (CSystem::CopyFormatTo).
#include <algorithm>

#include "score/structure/Measure.h"
#include "score/structure/System.h"

bool CSystem::CopyFormatTo(CSystem* target, COperationTransaction* transaction, bool keepTopOffset,
                           bool withFlags, bool distancesOnly) const {
    if (!target || target == this)
        return false;
    const int slots = std::min(GetMeasureCount(), target->GetMeasureCount());
    for (int slot = 0; slot < slots; ++slot) {
        const CMeasure* from = GetMeasure(slot);
        CMeasure* to = target->GetMeasure(slot);
        // The measure's format copy converts between regular and ossia staves, so both need their staff.
        if (from && to && from->GetStaff() && to->GetStaff())
            from->CopyFormatTo(to, transaction, withFlags, distancesOnly);
    }
    bool done = true;
    const int last = keepTopOffset ? PropertyNamePosition : PropertyTopOffset;
    for (int index = PropertySpacing; index <= last; ++index)
        done = target->SetProperty(transaction, index, GetProperty(index));
    return done;
}
