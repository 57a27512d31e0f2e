#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CSimpleMeasureChunk;

// Deletes a positioned symbol. It keeps the tag, kind and position, so that its inverse re-creates the symbol
// with the same id; the deleting code records the symbol's other values first as operations of their own.
class COpSimpleMeasureChunkDel : public CScoreAtomOperation {
public:
    // From the live symbol.
    explicit COpSimpleMeasureChunkDel(CSimpleMeasureChunk* chunk);
    // From stored values (the inverse of an insertion).
    COpSimpleMeasureChunkDel(const Path& path, uint32_t tag, int32_t kind, int32_t position);

    // DeleteSimpleMeasureChunk; false when the symbol is not found.
    bool Execute() override;
    // COpSimpleMeasureChunkIns of the same tag, kind, position and id.
    std::unique_ptr<COperation> CreateInverse() const override;

    uint32_t GetChunkTag() const { return m_tag; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetPosition() const { return m_position; }

private:
    uint32_t m_tag;
    int32_t m_kind;
    int32_t m_position;
    // Chunks at the position that stood before it (CMeasure::CountEarlierAtPosition); -1 when not known.
    int m_earlier = -1;
};

// Takes the symbol out of its measure and destroys it; after a dynamics mark the staff recomputes the
// dynamics in force. False when the symbol has no measure (it is left alone).
bool DeleteSimpleMeasureChunk(CSimpleMeasureChunk* chunk);
