#pragma once

#include "score/undo/JumpOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CJumpChunk;

// Hides or shows a jump symbol (CChunk::SetHidden).
class COpHideJumpSymbol : public CValueChangeOperation<CJumpOperation, COpHideJumpSymbol, bool> {
public:
    // From the live jump; the old flag is its current one.
    COpHideJumpSymbol(CJumpChunk* jump, bool hidden);
    // From stored values (the inverse).
    COpHideJumpSymbol(const Path& path, bool oldHidden, bool newHidden);

    // Stores the new flag; false when the jump is not found.
    bool Execute() override;
};
