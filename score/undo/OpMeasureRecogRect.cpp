#include "score/undo/OpMeasureRecogRect.h"

#include "score/structure/Measure.h"

COpMeasureRecogRect::COpMeasureRecogRect(CMeasure* measure, const tagRecogRect& rect)
    : m_oldRect(measure ? measure->GetRecognitionRect() : tagRecogRect{}), m_newRect(rect) {
    SetPathFromMeasure(measure, OwnPath());
}

COpMeasureRecogRect::COpMeasureRecogRect(const Path& path, const tagRecogRect& oldRect,
                                         const tagRecogRect& newRect)
    : m_oldRect(oldRect), m_newRect(newRect) {
    OwnPath().ids = path.ids;
}

bool COpMeasureRecogRect::Execute() {
    if (!EnsureResolved())
        return false;
    CMeasure* measure = GetTargetMeasure();
    if (!measure)
        return false;
    measure->SetRecognitionRectDirect(m_newRect);
    return true;
}

std::unique_ptr<COperation> COpMeasureRecogRect::CreateInverse() const {
    auto inverse = std::make_unique<COpMeasureRecogRect>(GetPath(), m_newRect, m_oldRect);
    inverse->SetScore(GetScore());
    return inverse;
}
