#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/VerticalEventOperation.h"

// Inserts a new chord ('stem'), tablature chord ('tstm') or rest ('rest') with a given id and note value, and
// no dots, into a voice slot of a vertical event. The path names the event and carries the new chunk's id in
// the child entry without resolving it.
class COpStemIns : public CVerticalEventOperation {
public:
    // From the live event; voice -1 asks for the first free slot.
    COpStemIns(CVerticalEventChunk* event, int32_t voice, uint32_t tag, int32_t noteValue, int32_t id);
    // From stored values (the inverse of a deletion): the path holds the event and the chunk id.
    COpStemIns(const Path& path, int32_t voice, uint32_t tag, int32_t noteValue);

    // InsertDurationChunk; afterwards the voice is the slot the chunk really took. False when the event is
    // not found, the tag names no duration chunk or the event refused the chunk.
    bool Execute() override;
    // COpStemDel of the inserted chunk, in the slot it took.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetVoice() const { return m_voice; }
    uint32_t GetChunkTag() const { return m_tag; }
    int32_t GetNoteValue() const { return m_noteValue; }

private:
    int32_t m_voice;
    uint32_t m_tag;
    int32_t m_noteValue;
};

// Creates the duration chunk of the tag ('stem', 'tstm' or 'rest') with the id, the note value and no dots
// and lets the event take it into the slot (the first free one for -1). The slot it really took is written
// back into voice. False, with nothing created, for another tag, a null event or when the event refuses the
// chunk.
bool InsertDurationChunk(CVerticalEventChunk* event, int32_t& voice, uint32_t tag, int32_t noteValue,
                         int32_t id);
