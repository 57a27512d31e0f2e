/*
 * Sets a vertical event's asked onset to a recorded value, on the event found through the path.
 */
#include "score/undo/OpVeOnset.h"

#include "score/model/VerticalEventChunk.h"

// A null event records -1, the value for no asked time.
COpVeOnset::COpVeOnset(CVerticalEventChunk* event, int32_t onset)
    : CValueChangeOperation(event ? event->GetAskedOnset() : -1, onset) {
    SetDepth(1);
    SetPathFromEvent(event, OwnPath());
}

COpVeOnset::COpVeOnset(const Path& path, int32_t oldOnset, int32_t newOnset)
    : CValueChangeOperation(oldOnset, newOnset) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpVeOnset::Execute() {
    if (!EnsureResolved())
        return false;
    CVerticalEventChunk* event = GetTargetEvent();
    if (!event)
        return false;
    event->SetAskedOnset(GetNewValue());
    return true;
}
