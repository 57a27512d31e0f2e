/*
 * Ties a key signature to its first measure and accepts it later only under the same id.
 */
#include "score/undo/KeySignatureOperation.h"

#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"

void CKeySignatureOperation::SetPathFromKeySignature(CKeySignatureChunk* keySignature) {
    SetPathFromMeasure(keySignature ? keySignature->GetFirstMeasure() : nullptr, OwnPath());
    OwnPath().ids[PathChunk] = keySignature ? keySignature->GetId() : 0;
}

CKeySignatureChunk* CKeySignatureOperation::GetTargetKeySignature() const {
    const CMeasure* measure = GetTargetMeasure();
    CKeySignatureChunk* keySignature = measure ? measure->GetKeySignature() : nullptr;
    // The measure may by now use another key signature; the id check keeps the operation from
    // changing that one.
    if (!keySignature || keySignature->GetId() != GetPath().ids[PathChunk])
        return nullptr;
    return keySignature;
}
