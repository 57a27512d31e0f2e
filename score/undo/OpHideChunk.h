#pragma once

#include <memory>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMeasureChunk;

// Hides or shows a measure chunk (CChunk::SetHidden).
class COpHideChunk : public CValueChangeOperation<CScoreAtomOperation, COpHideChunk, bool> {
public:
    // From the live chunk; the old flag is the chunk's current one.
    COpHideChunk(CMeasureChunk* chunk, bool hidden);
    // From stored values (the inverse).
    COpHideChunk(const Path& path, bool oldHidden, bool newHidden);

    // Stores the new flag; false when the chunk is not found.
    bool Execute() override;

    bool GetOldHidden() const { return GetOldValue(); }
    bool GetNewHidden() const { return GetNewValue(); }
};
