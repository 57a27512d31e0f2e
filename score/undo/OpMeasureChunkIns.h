#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;

// Inserts a new measure chunk of a given tag into a measure, with a given id, at a position fraction. The
// path names the measure and carries the new chunk's id in the chunk entry without resolving it.
class COpMeasureChunkIns : public CScoreAtomOperation {
public:
    // From the live measure.
    COpMeasureChunkIns(CMeasure* measure, uint32_t tag, int32_t id, int32_t position, int32_t subtype);
    // From stored values (the inverse of a deletion): the path holds the measure and the chunk id; earlier is
    // the number of chunks at the position the chunk goes behind (-1: behind all of them).
    COpMeasureChunkIns(const Path& path, uint32_t tag, int32_t position, int32_t subtype, int earlier = -1);

    // CreateMeasureChunk; false when the measure is not found or the tag names no measure chunk.
    bool Execute() override;
    // COpMeasureChunkDel of the same chunk.
    std::unique_ptr<COperation> CreateInverse() const override;

    uint32_t GetChunkTag() const { return m_tag; }
    int32_t GetPosition() const { return m_position; }
    int32_t GetSubtype() const { return m_subtype; }

private:
    uint32_t m_tag;
    int32_t m_position;
    int32_t m_subtype;
    int m_earlier = -1;
};

// Creates the measure chunk of the tag with the class's defaults, the id and (for the MIDI-event chunks that
// have one) the event subtype, sets its position and attaches it to the measure. Every measure-chunk class
// the object factory knows can be created, so the deletion of any measure chunk can be undone; false, with
// nothing created, for a tag that names no measure chunk or when the measure is null. With earlier at 0 or
// above the chunk then stands behind that many of the chunks at its position (CMeasure::PlaceAtPosition).
bool CreateMeasureChunk(uint32_t tag, int32_t id, CMeasure* measure, int32_t position, int32_t subtype,
                        int earlier = -1);
