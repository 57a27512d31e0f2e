/*
 * Switches a vertical event's grace flag through ChangeGrace, on the event the stored path leads
 * to.
 */
#include "score/undo/OpVeGrace.h"

#include "score/model/VerticalEventChunk.h"

// A null event counts as not grace, since the && stops before IsGrace is called.
COpVeGrace::COpVeGrace(CVerticalEventChunk* event, bool grace)
    : CValueChangeOperation(event && event->IsGrace(), grace) {
    SetDepth(1);
    SetPathFromEvent(event, OwnPath());
}

COpVeGrace::COpVeGrace(const Path& path, bool oldGrace, bool newGrace)
    : CValueChangeOperation(oldGrace, newGrace) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpVeGrace::Execute() {
    if (!EnsureResolved())
        return false;
    CVerticalEventChunk* event = GetTargetEvent();
    if (!event)
        return false;
    event->ChangeGrace(GetNewValue());
    return true;
}
