#include "score/undo/OpStemArticulationChg.h"

#include "score/model/StemChunk.h"

COpStemArticulationChg::COpStemArticulationChg(CStemChunk* chord, const CStemArticulations& articulations)
    : CValueChangeOperation(chord ? chord->GetArticulations() : CStemArticulations(), articulations) {
    SetPathFromChord(chord);
}

COpStemArticulationChg::COpStemArticulationChg(const Path& path, const CStemArticulations& oldArticulations,
                                               const CStemArticulations& newArticulations)
    : CValueChangeOperation(oldArticulations, newArticulations) {
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpStemArticulationChg::Execute() {
    if (!EnsureResolved())
        return false;
    CStemChunk* chord = GetTargetChord();
    if (!chord)
        return false;
    chord->SetArticulations(GetNewValue());
    return true;
}
