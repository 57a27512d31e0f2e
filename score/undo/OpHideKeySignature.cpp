#include "score/undo/OpHideKeySignature.h"

#include "score/model/KeySignatureChunk.h"

COpHideKeySignature::COpHideKeySignature(CKeySignatureChunk* keySignature, bool hidden)
    : m_oldHidden(keySignature && keySignature->IsHidden()), m_newHidden(hidden) {
    SetPathFromKeySignature(keySignature);
}

COpHideKeySignature::COpHideKeySignature(const Path& path, bool oldHidden, bool newHidden)
    : m_oldHidden(oldHidden), m_newHidden(newHidden) {
    OwnPath().ids = path.ids;
}

bool COpHideKeySignature::Execute() {
    if (!EnsureResolved())
        return false;
    CKeySignatureChunk* keySignature = GetTargetKeySignature();
    if (!keySignature)
        return false;
    keySignature->SetHidden(m_newHidden);
    return true;
}

std::unique_ptr<COperation> COpHideKeySignature::CreateInverse() const {
    auto inverse = std::make_unique<COpHideKeySignature>(GetPath(), m_newHidden, m_oldHidden);
    inverse->SetScore(GetScore());
    return inverse;
}
