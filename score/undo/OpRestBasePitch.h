#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/VerticalEventOperation.h"

class CRestChunk;

// Changes the vertical position word of a rest. Successive changes of one rest in one group (a drag) fold
// into one operation.
class COpRestBasePitch : public CVerticalEventOperation {
public:
    // From the live rest: the old word is its current one.
    COpRestBasePitch(CRestChunk* rest, int32_t word);
    // From stored values (the inverse).
    COpRestBasePitch(const Path& path, int32_t oldWord, int32_t newWord);

    // Stores the new word; false when the rest is not found.
    bool Execute() override;
    // The same change with the words exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;
    // A later change of the same rest that starts where this one ends.
    bool CanAbsorb(const COperation& later) const override;
    bool Absorb(std::unique_ptr<COperation>& later) override;

    int32_t GetOldValue() const { return m_oldWord; }
    int32_t GetNewValue() const { return m_newWord; }

private:
    int32_t m_oldWord;
    int32_t m_newWord;
};
