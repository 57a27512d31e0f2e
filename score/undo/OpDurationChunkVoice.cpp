#include "score/undo/OpDurationChunkVoice.h"

#include "score/model/DurationChunk.h"
#include "score/model/VerticalEventChunk.h"

bool SetDurationChunkVoice(CDurationChunk* chunk, int32_t voice) {
    CVerticalEventChunk* event = chunk ? chunk->GetVerticalEvent() : nullptr;
    return event && event->PlaceVoiceChunk(chunk, voice, chunk->GetVoice());
}

COpDurationChunkVoice::COpDurationChunkVoice(CDurationChunk* chunk, int32_t voice)
    : m_oldValue(chunk ? chunk->GetVoice() : int32_t{}), m_newValue(voice) {
    SetPathFromVoiceChunk(chunk);
}

COpDurationChunkVoice::COpDurationChunkVoice(const Path& path, int32_t oldValue, int32_t newValue)
    : m_oldValue(oldValue), m_newValue(newValue) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpDurationChunkVoice::Execute() {
    if (!EnsureResolved())
        return false;
    CDurationChunk* chunk = GetTargetVoiceChunk();
    if (!chunk)
        return false;
    return SetDurationChunkVoice(chunk, m_newValue);
}

std::unique_ptr<COperation> COpDurationChunkVoice::CreateInverse() const {
    auto inverse = std::make_unique<COpDurationChunkVoice>(GetPath(), m_newValue, m_oldValue);
    inverse->SetScore(GetScore());
    return inverse;
}
