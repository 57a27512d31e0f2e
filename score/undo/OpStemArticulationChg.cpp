#include "score/undo/OpStemArticulationChg.h"

#include "score/model/StemChunk.h"

COpStemArticulationChg::COpStemArticulationChg(CStemChunk* chord, const CStemArticulations& articulations)
    : m_old(chord ? chord->GetArticulations() : CStemArticulations()), m_new(articulations) {
    SetPathFromChord(chord);
}

COpStemArticulationChg::COpStemArticulationChg(const Path& path, const CStemArticulations& oldArticulations,
                                               const CStemArticulations& newArticulations)
    : m_old(oldArticulations), m_new(newArticulations) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpStemArticulationChg::Execute() {
    if (!EnsureResolved())
        return false;
    CStemChunk* chord = GetTargetChord();
    if (!chord)
        return false;
    chord->SetArticulations(m_new);
    return true;
}

std::unique_ptr<COperation> COpStemArticulationChg::CreateInverse() const {
    auto inverse = std::make_unique<COpStemArticulationChg>(GetPath(), m_new, m_old);
    inverse->SetScore(GetScore());
    return inverse;
}
