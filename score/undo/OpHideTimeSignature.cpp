#include "score/undo/OpHideTimeSignature.h"

#include "score/model/TimeSignatureChunk.h"

COpHideTimeSignature::COpHideTimeSignature(CTimeSignatureChunk* timeSignature, bool hidden)
    : m_oldHidden(timeSignature && timeSignature->IsHidden()), m_newHidden(hidden) {
    SetPathFromTimeSignature(timeSignature);
}

COpHideTimeSignature::COpHideTimeSignature(const Path& path, bool oldHidden, bool newHidden)
    : m_oldHidden(oldHidden), m_newHidden(newHidden) {
    OwnPath().ids = path.ids;
}

bool COpHideTimeSignature::Execute() {
    if (!EnsureResolved())
        return false;
    CTimeSignatureChunk* timeSignature = GetTargetTimeSignature();
    if (!timeSignature)
        return false;
    timeSignature->SetHidden(m_newHidden);
    return true;
}

std::unique_ptr<COperation> COpHideTimeSignature::CreateInverse() const {
    auto inverse = std::make_unique<COpHideTimeSignature>(GetPath(), m_newHidden, m_oldHidden);
    inverse->SetScore(GetScore());
    return inverse;
}
