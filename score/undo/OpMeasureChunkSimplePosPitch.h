#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasureSimplePosChunk;

// Changes the vertical position word of a positioned symbol (CMeasureSimplePosChunk::SetPitch). Successive
// changes of one symbol that chain fold into one operation, as a drag does.
class COpMeasureChunkSimplePosPitch : public CScoreAtomOperation {
public:
    // From the live symbol; the old word is its current one.
    COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* chunk, int32_t pitch);
    // From stored values (the inverse).
    COpMeasureChunkSimplePosPitch(const Path& path, int32_t oldPitch, int32_t newPitch);

    // Stores the new word; false when the symbol is not found.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    bool CanAbsorb(const COperation& later) const override;
    bool Absorb(std::unique_ptr<COperation>& later) override;

    int32_t GetOldPitch() const { return m_oldPitch; }
    int32_t GetNewPitch() const { return m_newPitch; }

private:
    int32_t m_oldPitch;
    int32_t m_newPitch;
};
