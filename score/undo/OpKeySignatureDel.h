#pragma once

#include <memory>

#include "score/undo/KeySignatureOperation.h"

class CKeySignatureChunk;

// Deletes a key signature; its measures fall back to the key in force before it. The deleting code records
// the key and the visibility first as operations of their own.
class COpKeySignatureDel : public CKeySignatureOperation {
public:
    explicit COpKeySignatureDel(CKeySignatureChunk* keySignature);
    // From stored values (the inverse of an insertion).
    explicit COpKeySignatureDel(const Path& path);

    // Deletes the key signature (DeleteKeySignatureChunk); false when it is not found.
    bool Execute() override;
    // COpKeySignatureIns at the same measure with the same id.
    std::unique_ptr<COperation> CreateInverse() const override;
};

// Destroys the key signature (its measures lose it) and rechains the key signatures of the staff of its first
// measure, which gives those measures the key in force before them. False for null.
bool DeleteKeySignatureChunk(CKeySignatureChunk* keySignature);
