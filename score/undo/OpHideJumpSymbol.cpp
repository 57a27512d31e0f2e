/*
 * Shows or hides a jump symbol: Execute resolves the jump from the path and stores the new flag,
 * or fails when there is none.
 */
#include "score/undo/OpHideJumpSymbol.h"

#include "score/model/JumpChunk.h"

COpHideJumpSymbol::COpHideJumpSymbol(CJumpChunk* jump, bool hidden)
    : CValueChangeOperation(jump && jump->IsHidden(), hidden) {
    SetPathFromJump(jump);
}

COpHideJumpSymbol::COpHideJumpSymbol(const Path& path, bool oldHidden, bool newHidden)
    : CValueChangeOperation(oldHidden, newHidden) {
    OwnPath().ids = path.ids;
}

bool COpHideJumpSymbol::Execute() {
    CJumpChunk* jump = ResolveJump();
    if (!jump)
        return false;
    jump->SetHidden(GetNewValue());
    return true;
}
