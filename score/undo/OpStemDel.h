#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/VerticalEventOperation.h"

// Deletes a chord, tablature chord or rest from its vertical event. It keeps the chunk's slot, tag and note
// value, so that its inverse re-creates a bare chunk of the same kind under the same id in the same slot; the
// chunk's other values come back through the operations the deleting code recorded before this one.
class COpStemDel : public CVerticalEventOperation {
public:
    // From the live chunk.
    explicit COpStemDel(CDurationChunk* chunk);
    // From stored values (the inverse of an insertion): the path holds the event and the chunk.
    COpStemDel(const Path& path, int32_t voice, uint32_t tag, int32_t noteValue);

    // DeleteDurationChunk; false when the chunk is not found.
    bool Execute() override;
    // COpStemIns of the same id, kind, note value and slot.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetVoice() const { return m_voice; }
    uint32_t GetChunkTag() const { return m_tag; }
    int32_t GetNoteValue() const { return m_noteValue; }

private:
    int32_t m_voice;
    uint32_t m_tag;
    int32_t m_noteValue;
};

// Takes the chunk out of its vertical event and destroys it. False for a chunk without event (it belongs to
// whoever holds it).
bool DeleteDurationChunk(CDurationChunk* chunk);
