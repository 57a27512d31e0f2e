/*
 * Removes a key signature found by its path, then relinks the ones left on the staff. The inverse
 * carries the path alone, so it brings back the measure and id but not the key.
 */
#include "score/undo/OpKeySignatureDel.h"

#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpKeySignatureIns.h"

COpKeySignatureDel::COpKeySignatureDel(CKeySignatureChunk* keySignature) {
    SetPathFromKeySignature(keySignature);
}

COpKeySignatureDel::COpKeySignatureDel(const Path& path) {
    OwnPath().ids = path.ids;
}

bool COpKeySignatureDel::Execute() {
    if (!EnsureResolved())
        return false;
    return DeleteKeySignatureChunk(GetTargetKeySignature());
}

std::unique_ptr<COperation> COpKeySignatureDel::CreateInverse() const {
    auto inverse = std::make_unique<COpKeySignatureIns>(GetPath());
    inverse->SetScore(GetScore());
    return inverse;
}

bool DeleteKeySignatureChunk(CKeySignatureChunk* keySignature) {
    if (!keySignature)
        return false;
    // The staff is reached through the key signature, so it must be fetched before the delete.
    CMeasure* first = keySignature->GetFirstMeasure();
    CStaff* staff = first ? first->GetStaff() : nullptr;
    delete keySignature;
    if (staff)
        staff->LinkKeySignatures();
    return true;
}
