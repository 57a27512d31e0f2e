/*
 * Undoable replacement of a chord's articulation record as a whole. The old record comes from the
 * live chord or from stored values, and Execute finds the duration chunk again through the path
 * and writes the new record to whichever kind of chord it is.
 */
#include "score/undo/OpStemArticulationChg.h"

#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"

COpStemArticulationChg::COpStemArticulationChg(CStemChunk* chord, const CStemArticulations& articulations)
    : CValueChangeOperation(chord ? chord->GetArticulations() : CStemArticulations(), articulations) {
    SetPathFromChord(chord);
}

COpStemArticulationChg::COpStemArticulationChg(CTabulatureStemChunk* chord,
                                               const CStemArticulations& articulations)
    : CValueChangeOperation(chord ? chord->GetArticulations() : CStemArticulations(), articulations) {
    SetPathFromChord(chord);
}

COpStemArticulationChg::COpStemArticulationChg(const Path& path, const CStemArticulations& oldArticulations,
                                               const CStemArticulations& newArticulations)
    : CValueChangeOperation(oldArticulations, newArticulations) {
    // The stored ids cover the event and the chunk below it, hence two levels to resolve.
    SetDepth(2);
    OwnPath().ids = path.ids;
}

bool COpStemArticulationChg::Execute() {
    if (!EnsureResolved())
        return false;
    CDurationChunk* holder = GetTargetHolder();
    if (auto* chord = dynamic_cast<CStemChunk*>(holder)) {
        chord->SetArticulations(GetNewValue());
        return true;
    }
    if (auto* chord = dynamic_cast<CTabulatureStemChunk*>(holder)) {
        chord->SetArticulations(GetNewValue());
        return true;
    }
    // A null holder fails both casts and ends here too, with nothing changed.
    return false;
}
