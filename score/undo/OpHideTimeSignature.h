#pragma once

#include <memory>

#include "score/undo/TimeSignatureOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTimeSignatureChunk;

// Hides or shows a time signature.
class COpHideTimeSignature
    : public CValueChangeOperation<CTimeSignatureOperation, COpHideTimeSignature, bool> {
public:
    // From the live time signature: the old flag is its own.
    COpHideTimeSignature(CTimeSignatureChunk* timeSignature, bool hidden);
    // From stored values (the inverse).
    COpHideTimeSignature(const Path& path, bool oldHidden, bool newHidden);

    // Stores the new flag on the resolved system's time signature; false when there is none.
    bool Execute() override;

    bool GetOldHidden() const { return GetOldValue(); }
    bool GetNewHidden() const { return GetNewValue(); }
};
