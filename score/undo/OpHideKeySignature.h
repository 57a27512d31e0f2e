#pragma once

#include <memory>

#include "score/undo/KeySignatureOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CKeySignatureChunk;

// Hides or shows a key signature.
class COpHideKeySignature : public CValueChangeOperation<CKeySignatureOperation, COpHideKeySignature, bool> {
public:
    // From the live key signature: the old flag is its own.
    COpHideKeySignature(CKeySignatureChunk* keySignature, bool hidden);
    // From stored values (the inverse).
    COpHideKeySignature(const Path& path, bool oldHidden, bool newHidden);

    // Stores the new flag; false when the key signature is not found.
    bool Execute() override;

    bool GetOldHidden() const { return GetOldValue(); }
    bool GetNewHidden() const { return GetNewValue(); }
};
