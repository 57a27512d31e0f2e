/*
 * Finds a jump in two steps: the barline by its id, then the jump by its own id on that barline.
 */
#include "score/undo/JumpOperation.h"

#include "score/model/BarlineChunk.h"
#include "score/model/JumpChunk.h"

void CJumpOperation::SetPathFromJump(CJumpChunk* jump) {
    SetPathFromBarline(jump ? jump->GetBarline() : nullptr);
    OwnPath().ids[PathChild] = jump ? jump->GetId() : 0;
}

CJumpChunk* CJumpOperation::ResolveJump() {
    CBarlineChunk* barline = ResolveBarline();
    return barline ? barline->FindJumpById(GetPath().ids[PathChild]) : nullptr;
}
