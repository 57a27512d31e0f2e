#pragma once

#include <memory>

#include "score/model/StemArticulations.h"
#include "score/undo/NoteHeadOperation.h"

// Replaces the whole articulation record of a chord.
class COpStemArticulationChg : public CNoteHeadOperation {
public:
    // From the live chord: the old record is its current one.
    COpStemArticulationChg(CStemChunk* chord, const CStemArticulations& articulations);
    // From stored values (the inverse).
    COpStemArticulationChg(const Path& path, const CStemArticulations& oldArticulations,
                           const CStemArticulations& newArticulations);

    // CStemChunk::SetArticulations with the new record; false when the chord is not found.
    bool Execute() override;
    // The same change with the records exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    const CStemArticulations& GetOldArticulations() const { return m_old; }
    const CStemArticulations& GetNewArticulations() const { return m_new; }

private:
    CStemArticulations m_old;
    CStemArticulations m_new;
};
