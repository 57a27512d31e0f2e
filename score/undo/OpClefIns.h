#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;

// Inserts a clef of kind 1 with a given id at a position of a measure; the kind is set afterwards by a kind
// change. The measure is named by its path; the new id travels in the chunk entry.
class COpClefIns : public CScoreAtomOperation {
public:
    COpClefIns(CMeasure* measure, int32_t position, int32_t id);
    // From stored values (the inverse of a deletion): the path names the measure and the clef's id; earlier
    // is the number of chunks at the position the clef goes behind (-1: behind all of them).
    COpClefIns(const Path& path, int32_t position, int earlier = -1);

    // Creates the clef (CreateClefChunk); false when the measure is not found.
    bool Execute() override;
    // COpClefDel of the same clef.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetPosition() const { return m_position; }
    int32_t GetClefId() const { return GetPath().ids[PathChunk]; }

private:
    int32_t m_position;
    int m_earlier = -1;
};

// Makes a kind-1 clef with the id, places it at the position, attaches it to the measure (which owns it from
// then on) and relinks the clefs of the measure's staff. With earlier at 0 or above the clef stands behind
// that many of the chunks at its position (CMeasure::PlaceAtPosition). False without a measure.
bool CreateClefChunk(CMeasure* measure, int32_t position, int32_t id, int earlier = -1);
