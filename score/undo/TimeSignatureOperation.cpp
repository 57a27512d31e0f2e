/*
 * Names a time signature by its first system and, at run time, reads whichever one that system
 * then holds.
 */
#include "score/undo/TimeSignatureOperation.h"

#include "score/model/TimeSignatureChunk.h"
#include "score/structure/System.h"

void CTimeSignatureOperation::SetPathFromTimeSignature(CTimeSignatureChunk* timeSignature) {
    SetPathFromSystemAndId(timeSignature ? timeSignature->GetFirstMeasure() : nullptr,
                           timeSignature ? timeSignature->GetId() : 0);
}

void CTimeSignatureOperation::SetPathFromSystemAndId(CSystem* system, int32_t id) {
    SetPathFromSystem(system, OwnPath(), true);
    // Only the id is written; the object stays null, because the lookup never goes below the
    // system here.
    OwnPath().ids[PathChunk] = id;
}

CTimeSignatureChunk* CTimeSignatureOperation::GetTargetTimeSignature() const {
    const CSystem* system = GetTargetSystem();
    return system ? system->GetTimeSignature() : nullptr;
}
