#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/NoteHeadOperation.h"

// Inserts a new, empty note head with a given id into a chord (a fret number into a tablature chord). The
// path names the chord and carries the new head's id in the grandchild entry without resolving it.
class COpNoteIns : public CNoteHeadOperation {
public:
    // From the live chord.
    COpNoteIns(CDurationChunk* chord, int32_t id);
    // From stored values (the inverse of a deletion): the path holds the chord and the head id.
    explicit COpNoteIns(const Path& path);

    // CreateNoteInChord; false when the chord is not found.
    bool Execute() override;
    // COpNoteDel of the inserted head.
    std::unique_ptr<COperation> CreateInverse() const override;
};

// Creates a head with the id in the chord: a note head (position word 0, no accidental) in a chord, a fret
// number (string 0, fret 0) in a tablature chord. True also when nothing was created; false without a chord
// or for a chunk that holds no heads.
bool CreateNoteInChord(CDurationChunk* chord, int32_t id);
