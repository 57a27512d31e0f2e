#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CClefChunk;

// Deletes a clef. It keeps the position, so that its inverse re-creates the clef there with the same id; the
// deleting code records the clef's kind, visibility and tuning first as operations of their own.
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
};

// Takes the clef out of its measure, destroys it and relinks the clefs of the staff it stood on. False for
// null.
bool DeleteClefChunk(CClefChunk* clef);
