#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasureChunk;

// Deletes a measure chunk. It keeps the tag, position, event subtype and place among the chunks at its
// position, so that its inverse re-creates the chunk with the same id where it stood; the deleting code
// records the chunk's other values first as operations of their own.
class COpMeasureChunkDel : public CScoreAtomOperation {
public:
    // From the live chunk.
    explicit COpMeasureChunkDel(CMeasureChunk* chunk);
    // From stored values (the inverse of an insertion).
    COpMeasureChunkDel(const Path& path, uint32_t tag, int32_t position, int32_t subtype);

    // The chunk leaves its measure and is destroyed; false when it is not found.
    bool Execute() override;
    // COpMeasureChunkIns of the same tag, id, position and subtype.
    std::unique_ptr<COperation> CreateInverse() const override;

    uint32_t GetChunkTag() const { return m_tag; }
    int32_t GetPosition() const { return m_position; }
    int32_t GetSubtype() const { return m_subtype; }

private:
    uint32_t m_tag;
    int32_t m_position;
    int32_t m_subtype;
    // Chunks at the position that stood before it (CMeasure::CountEarlierAtPosition); -1 when not known.
    int m_earlier = -1;
};

// Takes the chunk out of its own measure and destroys it: the direct form of COpMeasureChunkDel. False when
// the chunk has no measure (it is left alone).
bool DetachChunkFromMeasure(CMeasureChunk* chunk);
