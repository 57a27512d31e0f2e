/*
 * Undoable deletion of a duration chunk. The live constructor notes slot, tag and note value while
 * the chunk still exists, and Execute finds the chunk through the path and detaches it.
 */
#include "score/undo/OpStemDel.h"

#include "score/model/DurationChunk.h"
#include "score/undo/OpStemIns.h"

bool DeleteDurationChunk(CDurationChunk* chunk) {
    if (!chunk || !chunk->GetVerticalEvent())
        return false;
    chunk->DetachFromVerticalEvent();
    return true;
}

COpStemDel::COpStemDel(CDurationChunk* chunk)
    : m_voice(chunk ? chunk->GetVoice() : -1), m_tag(chunk ? chunk->GetTag() : 0),
      m_noteValue(chunk ? chunk->GetNoteValue() : 0) {
    SetPathFromVoiceChunk(chunk);
}

COpStemDel::COpStemDel(const Path& path, int32_t voice, uint32_t tag, int32_t noteValue)
    : m_voice(voice), m_tag(tag), m_noteValue(noteValue) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpStemDel::Execute() {
    if (!EnsureResolved())
        return false;
    return DeleteDurationChunk(GetTargetVoiceChunk());
}

std::unique_ptr<COperation> COpStemDel::CreateInverse() const {
    // The path still carries the deleted chunk's id in its child entry, and the insertion gives
    // that id to the new chunk.
    auto inverse = std::make_unique<COpStemIns>(GetPath(), m_voice, m_tag, m_noteValue);
    inverse->SetScore(GetScore());
    return inverse;
}
