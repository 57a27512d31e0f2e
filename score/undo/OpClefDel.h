#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CClefChunk;

// Deletes a clef. It keeps the position and the place among the chunks at it, so that its inverse re-creates
// the clef where it stood with the same id; the deleting code records the clef's kind, visibility and tuning
// first as operations of their own.
class COpClefDel : public CScoreAtomOperation {
public:
    explicit COpClefDel(CClefChunk* clef);
    // From stored values (the inverse of an insertion).
    COpClefDel(const Path& path, int32_t position);

    // Deletes the clef (DeleteClefChunk); false when it is not found.
    bool Execute() override;
    // COpClefIns with the same position and id.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetPosition() const { return m_position; }

private:
    int32_t m_position;
    // Chunks at the position that stood before it (CMeasure::CountEarlierAtPosition); -1 when not known.
    int m_earlier = -1;
};

// Takes the clef out of its measure, destroys it and relinks the clefs of the staff it stood on. False for
// null.
bool DeleteClefChunk(CClefChunk* clef);
