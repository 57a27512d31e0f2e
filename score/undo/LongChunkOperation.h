#pragma once

#include "score/undo/ScoreAtomOperation.h"

class CLongChunkData;

// Base of the operations on the data object of a spanning symbol. A data object belongs to no measure: a
// data path names its staff and part and carries the data object's id in the chunk entry, which is looked up
// in the staff's list of spanning symbols (never among a measure's chunks).
class CLongChunkOperation : public CScoreAtomOperation {
protected:
    CLongChunkOperation() = default;
    // Writes the data path of the data object into the path (the own path marks the operation resolved).
    void SetPathFromLongChunkData(CLongChunkData* data, Path& path);
    // The data object of the own path, resolving it first; null when the path or the data object is not
    // found.
    CLongChunkData* ResolveLongChunkData();
    // The data object of another data path, resolved in the operation's score; null when not found.
    CLongChunkData* FindLongChunkData(Path& path) const;
};
