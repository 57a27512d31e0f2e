#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;

// Inserts a positioned symbol (breath, dynamics, expression, rehearsal or pedal mark, tempo word) of a tag
// with a kind and a given id at a position fraction of a measure. The path names the measure and carries the
// new id in the chunk entry without resolving it.
class COpSimpleMeasureChunkIns : public CScoreAtomOperation {
public:
    // From the live measure.
    COpSimpleMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t kind, int32_t id, int32_t position);
    // From stored values (the inverse of a deletion): the path holds the measure and the symbol's id.
    // earlier: the number of chunks at the position the symbol goes behind (-1: behind all of them).
    COpSimpleMeasureChunkIns(const Path& path, uint32_t tag, int32_t kind, int32_t position,
                             int earlier = -1);

    // CreateSimpleMeasureChunk; false when the measure is not found or the tag names no such symbol.
    bool Execute() override;
    // COpSimpleMeasureChunkDel of the same symbol.
    std::unique_ptr<COperation> CreateInverse() const override;

    uint32_t GetChunkTag() const { return m_tag; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetPosition() const { return m_position; }

private:
    uint32_t m_tag;
    int32_t m_kind;
    int32_t m_position;
    int m_earlier = -1;
};

// Creates the positioned symbol of the tag with the id and kind (breath marks and expressions take no kind),
// sets its position and attaches it to the measure, which owns it from then on; a dynamics mark then has the
// staff recompute the dynamics in force. False, with nothing created, for another tag or without a measure.
bool CreateSimpleMeasureChunk(CMeasure* measure, uint32_t tag, int32_t kind, int32_t id, int32_t position,
                              int earlier = -1);
