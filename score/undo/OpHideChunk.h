#pragma once

#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasureChunk;

// Hides or shows a measure chunk (CChunk::SetHidden).
class COpHideChunk : public CScoreAtomOperation {
public:
    // From the live chunk; the old flag is the chunk's current one.
    COpHideChunk(CMeasureChunk* chunk, bool hidden);
    // From stored values (the inverse).
    COpHideChunk(const Path& path, bool oldHidden, bool newHidden);

    // Stores the new flag; false when the chunk is not found.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

    bool GetOldHidden() const { return m_oldHidden; }
    bool GetNewHidden() const { return m_newHidden; }

private:
    bool m_oldHidden;
    bool m_newHidden;
};
