#include "score/undo/OpHideDurationChunk.h"

#include "score/model/DurationChunk.h"

COpHideDurationChunk::COpHideDurationChunk(CDurationChunk* chunk, bool hidden)
    : m_oldValue(chunk ? chunk->IsHidden() : bool{}), m_newValue(hidden) {
    SetPathFromVoiceChunk(chunk);
}

COpHideDurationChunk::COpHideDurationChunk(const Path& path, bool oldValue, bool newValue)
    : m_oldValue(oldValue), m_newValue(newValue) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpHideDurationChunk::Execute() {
    if (!EnsureResolved())
        return false;
    CDurationChunk* chunk = GetTargetVoiceChunk();
    if (!chunk)
        return false;
    chunk->SetHidden(m_newValue);
    return true;
}

std::unique_ptr<COperation> COpHideDurationChunk::CreateInverse() const {
    auto inverse = std::make_unique<COpHideDurationChunk>(GetPath(), m_newValue, m_oldValue);
    inverse->SetScore(GetScore());
    return inverse;
}
