/*
 * Writes a captured flag to a measure found through its path, with the old flag kept beside it for
 * undo.
 */
#include "score/undo/OpMeasureMakeRepeatLast.h"

#include "score/structure/Measure.h"

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(CMeasure* measure, bool on)
    : CValueChangeOperation(measure ? measure->IsRepeatLast() : false, on) {
    SetPathFromMeasure(measure, OwnPath());
}

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(const Path& path, bool oldOn, bool newOn)
    : CValueChangeOperation(oldOn, newOn) {
    // Only the ids are taken over; the measure pointer comes from EnsureResolved when Execute
    // runs.
    OwnPath().ids = path.ids;
}

bool COpMeasureMakeRepeatLast::Execute() {
    if (!EnsureResolved())
        return false;
    CMeasure* measure = GetTargetMeasure();
    if (!measure)
        return false;
    measure->SetRepeatLast(GetNewValue());
    return true;
}
