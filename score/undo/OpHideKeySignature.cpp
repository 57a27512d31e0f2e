/*
 * Shows or hides a key signature that Execute reaches through its path.
 */
#include "score/undo/OpHideKeySignature.h"

#include "score/model/KeySignatureChunk.h"

// The old flag is read before anything changes, so the inverse can restore it; a null key
// signature counts as shown.
COpHideKeySignature::COpHideKeySignature(CKeySignatureChunk* keySignature, bool hidden)
    : CValueChangeOperation(keySignature && keySignature->IsHidden(), hidden) {
    SetPathFromKeySignature(keySignature);
}

COpHideKeySignature::COpHideKeySignature(const Path& path, bool oldHidden, bool newHidden)
    : CValueChangeOperation(oldHidden, newHidden) {
    OwnPath().ids = path.ids;
}

bool COpHideKeySignature::Execute() {
    if (!EnsureResolved())
        return false;
    CKeySignatureChunk* keySignature = GetTargetKeySignature();
    if (!keySignature)
        return false;
    keySignature->SetHidden(GetNewValue());
    return true;
}
