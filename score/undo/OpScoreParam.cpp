/*
 * Sets one score parameter by index and keeps both values, so the inverse is built without reading
 * the score.
 */
#include "score/undo/OpScoreParam.h"

#include "score/structure/Score.h"

COpScoreParam::COpScoreParam(CScore* score, int32_t index, int32_t value)
    : COpScoreParam(score, index, score ? score->GetParam(index) : 0, value) {}

COpScoreParam::COpScoreParam(CScore* score, int32_t index, int32_t oldValue, int32_t newValue)
    : m_target(score), m_index(index), m_oldValue(oldValue), m_newValue(newValue) {}

bool COpScoreParam::Execute() {
    if (!m_target)
        return false;
    m_target->SetParamDirect(m_index, m_newValue);
    return true;
}

std::unique_ptr<COperation> COpScoreParam::CreateInverse() const {
    // A change from 3 to 5 gives an inverse from 5 to 3.
    return std::make_unique<COpScoreParam>(m_target, m_index, m_newValue, m_oldValue);
}
