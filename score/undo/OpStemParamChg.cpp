#include "score/undo/OpStemParamChg.h"

#include "score/model/DurationChunk.h"

bool SetDurationChunkParam(CDurationChunk* chunk, int32_t index, int32_t value) {
    if (!chunk)
        return false;
    chunk->SetParam(index, value);
    return true;
}

COpStemParamChg::COpStemParamChg(CDurationChunk* chunk, int32_t index, int32_t value)
    : m_index(index), m_oldValue(chunk ? chunk->GetParam(index) : 0), m_newValue(value) {
    SetPathFromVoiceChunk(chunk);
}

COpStemParamChg::COpStemParamChg(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : m_index(index), m_oldValue(oldValue), m_newValue(newValue) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpStemParamChg::Execute() {
    if (!EnsureResolved())
        return false;
    return SetDurationChunkParam(GetTargetVoiceChunk(), m_index, m_newValue);
}

std::unique_ptr<COperation> COpStemParamChg::CreateInverse() const {
    auto inverse = std::make_unique<COpStemParamChg>(GetPath(), m_index, m_newValue, m_oldValue);
    inverse->SetScore(GetScore());
    return inverse;
}
