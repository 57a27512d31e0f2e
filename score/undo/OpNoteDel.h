#pragma once

#include <memory>

#include "score/undo/NoteHeadOperation.h"

// Deletes a note head from its chord. Its inverse re-creates a bare head with the same id in the same chord;
// the head's values come back through the operations the deleting code recorded before this one.
class COpNoteDel : public CNoteHeadOperation {
public:
    // From the live head.
    explicit COpNoteDel(CNoteBaseChunk* note);
    // From stored values (the inverse of an insertion): the path holds the chord and the head.
    explicit COpNoteDel(const Path& path);

    // DeleteNoteChunk; false when the head is not found.
    bool Execute() override;
    // COpNoteIns of the same id into the same chord.
    std::unique_ptr<COperation> CreateInverse() const override;
};

// The head leaves its chord and is destroyed; false without a head or when it has no chord.
bool DeleteNoteChunk(CNoteBaseChunk* note);
