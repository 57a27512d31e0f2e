/*
 * Replaces the count, kind and mode of a key signature as one undoable step. The operation keeps
 * both keys beside a path of ids, and Execute finds the live object again through that path before
 * storing the new key.
 */
#include "score/undo/OpKeySignatureChg.h"

#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

COpKeySignatureChg::COpKeySignatureChg(CKeySignatureChunk* keySignature, int32_t count, uint8_t kind,
                                       uint8_t mode)
    : m_newKey{count, kind, mode} {
    // Without a key signature the old key stays at its zero defaults.
    if (keySignature)
        m_oldKey = {keySignature->GetCount(), keySignature->GetKind(), keySignature->GetMode()};
    SetPathFromKeySignature(keySignature);
}

COpKeySignatureChg::COpKeySignatureChg(const Path& path, const Key& oldKey, const Key& newKey)
    : m_oldKey(oldKey), m_newKey(newKey) {
    OwnPath().ids = path.ids;
}

bool COpKeySignatureChg::Execute() {
    if (!EnsureResolved())
        return false;
    return SetKeySignatureKey(GetTargetKeySignature(), m_newKey.count, m_newKey.kind, m_newKey.mode);
}

std::unique_ptr<COperation> COpKeySignatureChg::CreateInverse() const {
    // A change from 2 to 5 accidentals yields an inverse from 5 to 2.
    auto inverse = std::make_unique<COpKeySignatureChg>(GetPath(), m_newKey, m_oldKey);
    inverse->SetScore(GetScore());
    return inverse;
}

bool SetKeySignatureKey(CKeySignatureChunk* keySignature, int32_t count, uint8_t kind, uint8_t mode) {
    if (!keySignature)
        return false;
    keySignature->SetKey(count, kind, mode);
    CMeasure* first = keySignature->GetFirstMeasure();
    // Without a measure or staff the key is still stored and the result is true; only the
    // relinking is skipped.
    if (CStaff* staff = first ? first->GetStaff() : nullptr)
        staff->LinkKeySignatures();
    return true;
}
