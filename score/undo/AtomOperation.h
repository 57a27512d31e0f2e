#pragma once

#include "score/undo/Operation.h"

class CDocumentContext;

// One change of one target in a score or a MIDI sequence.
class CAtomOperation : public COperation {
public:
    using COperation::COperation;

    // Binds the operation to the document whose score or MIDI sequence it changes.
    virtual void SetDocument(CDocumentContext* document) = 0;
    // True when both operations change the same target: here, the same merge key and that key not 0; the
    // path classes also compare their id paths.
    virtual bool IsSameTarget(const COperation& other) const;
};
