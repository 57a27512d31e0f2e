/*
 * Sets the three tempo values straight on the score it was given, with no path to resolve first.
 */
#include "score/undo/OpScoreDefaultTempo.h"

#include "score/structure/Score.h"

COpScoreDefaultTempo::COpScoreDefaultTempo(CScore* score, int32_t unit, int32_t dots, int32_t rate)
    : m_target(score), m_new{unit, dots, rate} {
    if (score)
        score->GetDefaultTempo(m_old[0], m_old[1], m_old[2]);
}

bool COpScoreDefaultTempo::Execute() {
    if (!m_target)
        return false;
    m_target->SetDefaultTempoDirect(m_new[0], m_new[1], m_new[2]);
    return true;
}

std::unique_ptr<COperation> COpScoreDefaultTempo::CreateInverse() const {
    // The inverse reads its own old values from the score now, so these equal m_new only once
    // Execute has run.
    return std::make_unique<COpScoreDefaultTempo>(m_target, m_old[0], m_old[1], m_old[2]);
}
