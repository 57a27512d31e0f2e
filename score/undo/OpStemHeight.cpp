#include "score/undo/OpStemHeight.h"

#include "score/model/StemChunk.h"

bool SetStemHeight(CStemChunk* chord, int32_t length) {
    if (!chord)
        return false;
    chord->SetStemLength(length);
    chord->ArrangeNoteHeads();
    return true;
}

COpStemHeight::COpStemHeight(CStemChunk* chord, int32_t length)
    : m_newLength(length), m_oldLength(chord ? chord->GetStemLengthRaw() : 0) {
    SetMergeKey(MergeStemHeight);
    SetPathFromChord(chord);
}

COpStemHeight::COpStemHeight(const Path& path, int32_t oldLength, int32_t newLength)
    : m_newLength(newLength), m_oldLength(oldLength) {
    SetMergeKey(MergeStemHeight);
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpStemHeight::Execute() {
    if (!EnsureResolved())
        return false;
    return SetStemHeight(GetTargetChord(), m_newLength);
}

std::unique_ptr<COperation> COpStemHeight::CreateInverse() const {
    auto inverse = std::make_unique<COpStemHeight>(GetPath(), m_newLength, m_oldLength);
    inverse->SetScore(GetScore());
    return inverse;
}

bool COpStemHeight::CanAbsorb(const COperation& later) const {
    const auto* change = dynamic_cast<const COpStemHeight*>(&later);
    return change && IsSameTarget(later) && change->m_oldLength == m_newLength;
}

bool COpStemHeight::Absorb(std::unique_ptr<COperation>& later) {
    m_newLength = static_cast<const COpStemHeight&>(*later).m_newLength;
    later.reset();
    return true;
}
