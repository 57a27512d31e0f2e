#pragma once

#include <memory>

#include "score/model/StemArticulations.h"
#include "score/undo/NoteHeadOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTabulatureStemChunk;

// Replaces the whole articulation record of a chord or of a tablature chord.
class COpStemArticulationChg
    : public CValueChangeOperation<CNoteHeadOperation, COpStemArticulationChg, CStemArticulations> {
public:
    // From the live chord: the old record is its current one.
    COpStemArticulationChg(CStemChunk* chord, const CStemArticulations& articulations);
    COpStemArticulationChg(CTabulatureStemChunk* chord, const CStemArticulations& articulations);
    // From stored values (the inverse).
    COpStemArticulationChg(const Path& path, const CStemArticulations& oldArticulations,
                           const CStemArticulations& newArticulations);

    // SetArticulations of the chord (either kind) with the new record; false when the chord is not found.
    bool Execute() override;

    const CStemArticulations& GetOldArticulations() const { return GetOldValue(); }
    const CStemArticulations& GetNewArticulations() const { return GetNewValue(); }
};
