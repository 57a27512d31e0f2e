/*
 * Undoable insertion of a bare chord, tablature chord or rest. InsertDurationChunk builds the
 * chunk and hands it to the event, and Execute keeps the slot it took. CreateInverse passes that
 * slot on, so for a voice of -1 it knows the real slot only after Execute.
 */
#include "score/undo/OpStemIns.h"

#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/OpStemDel.h"

bool InsertDurationChunk(CVerticalEventChunk* event, int32_t& voice, uint32_t tag, int32_t noteValue,
                         int32_t id) {
    if (!event)
        return false;
    std::unique_ptr<CDurationChunk> chunk;
    if (tag == CStemChunk::kTag)
        chunk = std::make_unique<CStemChunk>(id, noteValue, 0);
    else if (tag == CTabulatureStemChunk::kTag)
        chunk = std::make_unique<CTabulatureStemChunk>(id, noteValue, 0);
    else if (tag == CRestChunk::kTag)
        chunk = std::make_unique<CRestChunk>(id, noteValue, 0);
    else
        return false;
    // The requested slot, -1 included, must be on the chunk before the attach call, which takes no
    // slot argument.
    chunk->SetVoiceIndex(voice);
    // A refused chunk is destroyed with the pointer; an accepted one belongs to the event.
    if (!chunk->AttachToVerticalEvent(event))
        return false;
    // The slot is read back because it can differ from the request: -1 with slot 0 taken and slot
    // 1 free gives 1.
    CDurationChunk* inserted = chunk.release();
    voice = inserted->GetVoice();
    return true;
}

COpStemIns::COpStemIns(CVerticalEventChunk* event, int32_t voice, uint32_t tag, int32_t noteValue, int32_t id)
    : m_voice(voice), m_tag(tag), m_noteValue(noteValue) {
    // Depth 1 resolves only the event, since the chunk named by the child entry does not exist
    // yet.
    SetDepth(1);
    SetPathFromEvent(event, OwnPath());
    OwnPath().ids[PathChild] = id;
}

COpStemIns::COpStemIns(const Path& path, int32_t voice, uint32_t tag, int32_t noteValue)
    : m_voice(voice), m_tag(tag), m_noteValue(noteValue) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpStemIns::Execute() {
    if (!EnsureResolved())
        return false;
    CVerticalEventChunk* event = GetTargetEvent();
    if (!event)
        return false;
    // m_voice goes in by reference, so a redo asks for the slot of the first run instead of -1.
    return InsertDurationChunk(event, m_voice, m_tag, m_noteValue, GetPath().ids[PathChild]);
}

std::unique_ptr<COperation> COpStemIns::CreateInverse() const {
    auto inverse = std::make_unique<COpStemDel>(GetPath(), m_voice, m_tag, m_noteValue);
    inverse->SetScore(GetScore());
    return inverse;
}
