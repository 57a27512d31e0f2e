#include "score/undo/OpHideMeasure.h"

#include "score/structure/Measure.h"

COpHideMeasure::COpHideMeasure(CMeasure* measure, bool hidden)
    : m_oldHidden(measure ? !measure->IsVisible() : false), m_newHidden(hidden) {
    SetPathFromMeasure(measure, OwnPath());
}

COpHideMeasure::COpHideMeasure(const Path& path, bool oldHidden, bool newHidden)
    : m_oldHidden(oldHidden), m_newHidden(newHidden) {
    OwnPath().ids = path.ids;
}

bool COpHideMeasure::Execute() {
    if (!EnsureResolved())
        return false;
    return SetMeasureHidden(GetTargetMeasure(), m_newHidden);
}

std::unique_ptr<COperation> COpHideMeasure::CreateInverse() const {
    auto inverse = std::make_unique<COpHideMeasure>(GetPath(), m_newHidden, m_oldHidden);
    inverse->SetScore(GetScore());
    return inverse;
}

bool SetMeasureHidden(CMeasure* measure, bool hidden) {
    if (!measure)
        return false;
    measure->SetVisibleDirect(!hidden);
    return true;
}
