#pragma once

#include "score/undo/ScoreAtomOperation.h"

class CSystem;
class CTimeSignatureChunk;

// Base of the operations on a time signature. A time signature belongs to a run of systems: the path names
// the part and the first system of the run (the chunk entry carries the time signature's id for the inverse
// only), and the operations work on the time signature that system points to when they run.
class CTimeSignatureOperation : public CScoreAtomOperation {
protected:
    CTimeSignatureOperation() = default;
    // The part and the time signature's first system, and its id (null clears the path).
    void SetPathFromTimeSignature(CTimeSignatureChunk* timeSignature);
    // The part and the system, and an id for the chunk entry.
    void SetPathFromSystemAndId(CSystem* system, int32_t id);
    // The resolved system's time signature, or null.
    CTimeSignatureChunk* GetTargetTimeSignature() const;
};
