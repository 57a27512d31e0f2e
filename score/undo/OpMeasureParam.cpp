#include "score/undo/OpMeasureParam.h"

#include "score/structure/Measure.h"

COpMeasureParam::COpMeasureParam(CMeasure* measure, int32_t index, int32_t value)
    : m_index(index), m_oldValue(measure ? measure->GetParam(index) : 0), m_newValue(value) {
    SetPathFromMeasure(measure, OwnPath());
}

COpMeasureParam::COpMeasureParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : m_index(index), m_oldValue(oldValue), m_newValue(newValue) {
    OwnPath().ids = path.ids;
}

bool COpMeasureParam::Execute() {
    if (!EnsureResolved())
        return false;
    CMeasure* measure = GetTargetMeasure();
    if (!measure)
        return false;
    measure->SetParamDirect(m_index, m_newValue);
    return true;
}

std::unique_ptr<COperation> COpMeasureParam::CreateInverse() const {
    auto inverse = std::make_unique<COpMeasureParam>(GetPath(), m_index, m_newValue, m_oldValue);
    inverse->SetScore(GetScore());
    return inverse;
}
