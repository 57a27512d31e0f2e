#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/NoteHeadOperation.h"

// Inserts a new, empty note head with a given id into a chord. The path names the chord and carries the new
// head's id in the grandchild entry without resolving it.
class COpNoteIns : public CNoteHeadOperation {
public:
    // From the live chord.
    COpNoteIns(CStemChunk* chord, int32_t id);
    // From stored values (the inverse of a deletion): the path holds the chord and the head id.
    explicit COpNoteIns(const Path& path);

    // CreateNoteInChord; false when the chord is not found.
    bool Execute() override;
    // COpNoteDel of the inserted head.
    std::unique_ptr<COperation> CreateInverse() const override;
};

// Creates a head with the id (position word 0, no accidental) in the chord. True also when nothing was
// created; false without a chord.
bool CreateNoteInChord(CStemChunk* chord, int32_t id);
