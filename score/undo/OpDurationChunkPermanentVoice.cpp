#include "score/undo/OpDurationChunkPermanentVoice.h"

#include "score/model/DurationChunk.h"

COpDurationChunkPermanentVoice::COpDurationChunkPermanentVoice(CDurationChunk* chunk, int32_t voice)
    : m_oldValue(chunk ? chunk->GetPermanentVoice() : int32_t{}), m_newValue(voice) {
    SetPathFromVoiceChunk(chunk);
}

COpDurationChunkPermanentVoice::COpDurationChunkPermanentVoice(const Path& path, int32_t oldValue,
                                                               int32_t newValue)
    : m_oldValue(oldValue), m_newValue(newValue) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpDurationChunkPermanentVoice::Execute() {
    if (!EnsureResolved())
        return false;
    CDurationChunk* chunk = GetTargetVoiceChunk();
    if (!chunk)
        return false;
    chunk->SetPermanentVoice(m_newValue);
    return true;
}

std::unique_ptr<COperation> COpDurationChunkPermanentVoice::CreateInverse() const {
    auto inverse = std::make_unique<COpDurationChunkPermanentVoice>(GetPath(), m_newValue, m_oldValue);
    inverse->SetScore(GetScore());
    return inverse;
}
