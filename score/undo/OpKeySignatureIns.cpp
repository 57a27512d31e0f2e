#include "score/undo/OpKeySignatureIns.h"

#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/undo/OpKeySignatureDel.h"

COpKeySignatureIns::COpKeySignatureIns(CMeasure* measure, int32_t id) {
    SetPathFromMeasure(measure, OwnPath());
    OwnPath().ids[PathChunk] = id;
}

COpKeySignatureIns::COpKeySignatureIns(const Path& path) {
    OwnPath().ids = path.ids;
}

bool COpKeySignatureIns::Execute() {
    if (!EnsureResolved())
        return false;
    return CreateKeySignatureChunk(GetTargetMeasure(), GetKeySignatureId());
}

std::unique_ptr<COperation> COpKeySignatureIns::CreateInverse() const {
    auto inverse = std::make_unique<COpKeySignatureDel>(GetPath());
    inverse->SetScore(GetScore());
    return inverse;
}

bool CreateKeySignatureChunk(CMeasure* measure, int32_t id) {
    if (!measure)
        return false;
    // The measures own the key signature from here on. A key signature that the measure leaves without
    // measures dies as the measure changes its link.
    auto* keySignature = new CKeySignatureChunk(id);
    keySignature->AddMeasure(measure);
    if (CStaff* staff = measure->GetStaff())
        staff->LinkKeySignatures();
    return true;
}
