#pragma once

#include <cstdint>
#include <utility>
#include <vector>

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

    // Around a change that rebuilds the data object's pieces. A rebuild gives new pieces new ids; so the
    // first run notes the pieces that stood before and after it, a later run (the redo) hands the data object
    // the ids it left, and the inverse operation the ids that stood before. Operations that name a piece find
    // it again after an undo or a redo.
    void BeginPieceChange(CLongChunkData* data);
    void EndPieceChange(CLongChunkData* data, bool changed);
    // The inverse gives back the pieces that stood before this operation's first run.
    void PassPiecesToInverse(CLongChunkOperation& inverse) const;

private:
    std::vector<std::pair<int32_t, int32_t>> m_piecesBefore;
    std::vector<std::pair<int32_t, int32_t>> m_piecesAfter;
    bool m_piecesKnown = false;
};
