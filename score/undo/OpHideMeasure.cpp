/*
 * Shows or hides a measure, turning the operation's hidden flag into the measure's visible flag.
 */
#include "score/undo/OpHideMeasure.h"

#include "score/structure/Measure.h"

// A visible measure gives the old value false; hiding it then stores visible as false.
COpHideMeasure::COpHideMeasure(CMeasure* measure, bool hidden)
    : CValueChangeOperation(measure ? !measure->IsVisible() : false, hidden) {
    SetPathFromMeasure(measure, OwnPath());
}

COpHideMeasure::COpHideMeasure(const Path& path, bool oldHidden, bool newHidden)
    : CValueChangeOperation(oldHidden, newHidden) {
    OwnPath().ids = path.ids;
}

bool COpHideMeasure::Execute() {
    if (!EnsureResolved())
        return false;
    // SetMeasureHidden answers false for a null measure.
    return SetMeasureHidden(GetTargetMeasure(), GetNewValue());
}

bool SetMeasureHidden(CMeasure* measure, bool hidden) {
    if (!measure)
        return false;
    measure->SetVisibleDirect(!hidden);
    return true;
}
