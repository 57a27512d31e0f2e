#include "score/undo/OpRestBasePitch.h"

#include "score/model/RestChunk.h"

COpRestBasePitch::COpRestBasePitch(CRestChunk* rest, int32_t word)
    : m_oldWord(rest ? rest->GetPositionWord() : 0), m_newWord(word) {
    SetMergeKey(MergeVerticalPos);
    SetPathFromVoiceChunk(rest);
}

COpRestBasePitch::COpRestBasePitch(const Path& path, int32_t oldWord, int32_t newWord)
    : m_oldWord(oldWord), m_newWord(newWord) {
    SetMergeKey(MergeVerticalPos);
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpRestBasePitch::Execute() {
    if (!EnsureResolved())
        return false;
    auto* rest = dynamic_cast<CRestChunk*>(GetTargetVoiceChunk());
    if (!rest)
        return false;
    rest->SetPosition(m_newWord);
    return true;
}

std::unique_ptr<COperation> COpRestBasePitch::CreateInverse() const {
    auto inverse = std::make_unique<COpRestBasePitch>(GetPath(), m_newWord, m_oldWord);
    inverse->SetScore(GetScore());
    return inverse;
}

bool COpRestBasePitch::CanAbsorb(const COperation& later) const {
    const auto* move = dynamic_cast<const COpRestBasePitch*>(&later);
    return move && IsSameTarget(later) && move->m_oldWord == m_newWord;
}

bool COpRestBasePitch::Absorb(std::unique_ptr<COperation>& later) {
    m_newWord = static_cast<const COpRestBasePitch&>(*later).m_newWord;
    later.reset();
    return true;
}
