/*
 * Exchanges a measure's recognition rectangle for a stored copy, so that undo and redo depend on
 * no caller's rectangle.
 */
#include "score/undo/OpMeasureRecogRect.h"

#include "score/structure/Measure.h"

// The old rectangle is read before any change; without a measure a value-initialised one takes its
// place.
COpMeasureRecogRect::COpMeasureRecogRect(CMeasure* measure, const tagRecogRect& rect)
    : CValueChangeOperation(measure ? measure->GetRecognitionRect() : tagRecogRect{}, rect) {
    SetPathFromMeasure(measure, OwnPath());
}

COpMeasureRecogRect::COpMeasureRecogRect(const Path& path, const tagRecogRect& oldRect,
                                         const tagRecogRect& newRect)
    : CValueChangeOperation(oldRect, newRect) {
    OwnPath().ids = path.ids;
}

bool COpMeasureRecogRect::Execute() {
    if (!EnsureResolved())
        return false;
    CMeasure* measure = GetTargetMeasure();
    if (!measure)
        return false;
    measure->SetRecognitionRectDirect(GetNewValue());
    return true;
}
