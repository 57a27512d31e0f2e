#include "score/undo/OpMeasureMakeRepeatLast.h"

#include "score/structure/Measure.h"

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(CMeasure* measure, bool on)
    : m_oldOn(measure ? measure->IsRepeatLast() : false), m_newOn(on) {
    SetPathFromMeasure(measure, OwnPath());
}

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(const Path& path, bool oldOn, bool newOn)
    : m_oldOn(oldOn), m_newOn(newOn) {
    OwnPath().ids = path.ids;
}

bool COpMeasureMakeRepeatLast::Execute() {
    if (!EnsureResolved())
        return false;
    CMeasure* measure = GetTargetMeasure();
    if (!measure)
        return false;
    measure->SetRepeatLast(m_newOn);
    return true;
}

std::unique_ptr<COperation> COpMeasureMakeRepeatLast::CreateInverse() const {
    auto inverse = std::make_unique<COpMeasureMakeRepeatLast>(GetPath(), m_newOn, m_oldOn);
    inverse->SetScore(GetScore());
    return inverse;
}
