/*
 * Shows or hides a time signature that Execute reaches through its path.
 */
#include "score/undo/OpHideTimeSignature.h"

#include "score/model/TimeSignatureChunk.h"

COpHideTimeSignature::COpHideTimeSignature(CTimeSignatureChunk* timeSignature, bool hidden)
    : CValueChangeOperation(timeSignature && timeSignature->IsHidden(), hidden) {
    SetPathFromTimeSignature(timeSignature);
}

COpHideTimeSignature::COpHideTimeSignature(const Path& path, bool oldHidden, bool newHidden)
    : CValueChangeOperation(oldHidden, newHidden) {
    OwnPath().ids = path.ids;
}

bool COpHideTimeSignature::Execute() {
    if (!EnsureResolved())
        return false;
    // Resolving the path is not enough: the target may still lack a time signature, and the
    // operation then fails with nothing changed.
    CTimeSignatureChunk* timeSignature = GetTargetTimeSignature();
    if (!timeSignature)
        return false;
    timeSignature->SetHidden(GetNewValue());
    return true;
}
