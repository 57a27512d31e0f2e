#pragma once

#include "score/undo/ScoreAtomOperation.h"

class CKeySignatureChunk;

// Base of the operations on a key signature. A key signature is not in any measure's chunk list: the path
// names the first measure that uses it (part, system, staff, measure) and carries its id in the chunk entry,
// and the key signature is found again as that measure's key signature with that id.
class CKeySignatureOperation : public CScoreAtomOperation {
protected:
    CKeySignatureOperation() = default;
    // The path of the key signature's first measure, and its id (null clears the path).
    void SetPathFromKeySignature(CKeySignatureChunk* keySignature);
    // The resolved measure's key signature when its id is the path's; null otherwise or when not resolved.
    CKeySignatureChunk* GetTargetKeySignature() const;
};
