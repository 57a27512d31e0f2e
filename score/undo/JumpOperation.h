#pragma once

#include "score/undo/BarlineOperation.h"

class CJumpChunk;

// Base of the operations on a jump symbol: the path of its barline with the jump's id in the child entry. The
// jump is found again in the resolved barline's list.
class CJumpOperation : public CBarlineOperation {
protected:
    CJumpOperation() = default;
    void SetPathFromJump(CJumpChunk* jump);
    // Resolves the barline and finds the jump on it; null when either fails.
    CJumpChunk* ResolveJump();
};
