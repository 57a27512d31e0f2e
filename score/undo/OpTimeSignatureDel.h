#pragma once

#include <memory>

#include "score/undo/TimeSignatureOperation.h"

class CTimeSignatureChunk;

// Deletes a time signature; its systems fall back to the meter in force before them. The deleting code
// records the meter and the visibility first as operations of their own.
class COpTimeSignatureDel : public CTimeSignatureOperation {
public:
    explicit COpTimeSignatureDel(CTimeSignatureChunk* timeSignature);
    // From stored values (the inverse of an insertion).
    explicit COpTimeSignatureDel(const Path& path);

    // Deletes the time signature of the resolved system (DeleteTimeSignatureChunk); false when the system
    // is not found or has none.
    bool Execute() override;
    // COpTimeSignatureIns at the same system with the same id.
    std::unique_ptr<COperation> CreateInverse() const override;
};

// Releases every system of the time signature, which destroys it, and gives them to the time signature of the
// system before its first one; for the part's first system they are left without a time signature. False
// for null.
bool DeleteTimeSignatureChunk(CTimeSignatureChunk* timeSignature);
